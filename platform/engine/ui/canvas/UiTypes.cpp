// Registration of the UI canvas classes. Stored fields keep the engine's own
// field names; sprites, materials and textures are stored as {"asset": path}.
#include "engine/content/EngineTypes.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/CanvasScaler.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/Mask.h"
#include "engine/ui/canvas/RawImage.h"
#include "engine/ui/canvas/RectMask2D.h"
#include "runtime/Registry.h"

namespace engine {

// Each chain ties a C++ type to its registered name, then adds its base, fields and methods. The
// strings are the stored names, so a C++ member can be renamed freely while its string has to
// stay. UI bases come ahead of the classes that name them: Graphic, then MaskableGraphic, then
// Image and RawImage; BaseMeshEffect, then Shadow, then Outline. Fields are bound to the members
// themselves, whereas the set_ methods go through the C++ setters with their checks and dirty
// marks.
DURU_REGISTER_TYPES(RegisterUiTypes) {
    // Sits ahead of Canvas, whose m_RenderMode field and renderMode methods use it. The numbers
    // come from the C++ enum and are not repeated here.
    rt::Enum<RenderMode>(m, "OrrinEngine.RenderMode")
        .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
        .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
        .Value("WorldSpace", RenderMode::WorldSpace);
    // Getter and setter share one name in C++, so each is wrapped in a lambda that picks the
    // overload; the unary plus turns the lambda into a plain function pointer. Cameras and
    // canvases cross as handles, while the C++ side takes raw pointers, hence the wrapping and the
    // get() calls. The root canvas and the render order can be read but have no setter here. Plane
    // distance, pixel perfect, sorting layer and target display are registered as fields alone.
    ComponentClass<Canvas>(m, "OrrinEngine.Canvas")
        .Base<Behaviour>()
        .Field("m_RenderMode", &Canvas::m_RenderMode).NonPublic().Attr<SerializeField>()
        .Field("m_Camera", &Canvas::m_Camera).NonPublic().Attr<SerializeField>()
        .Field("m_PlaneDistance", &Canvas::m_PlaneDistance).NonPublic().Attr<SerializeField>()
        .Field("m_PixelPerfect", &Canvas::m_PixelPerfect).NonPublic().Attr<SerializeField>()
        .Field("m_ScaleFactor", &Canvas::m_ScaleFactor).NonPublic().Attr<SerializeField>()
        .Field("m_ReferencePixelsPerUnit", &Canvas::m_ReferencePixelsPerUnit).NonPublic().Attr<SerializeField>()
        .Field("m_OverrideSorting", &Canvas::m_OverrideSorting).NonPublic().Attr<SerializeField>()
        .Field("m_SortingOrder", &Canvas::m_SortingOrder).NonPublic().Attr<SerializeField>()
        .Field("m_SortingLayerID", &Canvas::m_SortingLayerID).NonPublic().Attr<SerializeField>()
        .Field("m_TargetDisplay", &Canvas::m_TargetDisplay).NonPublic().Attr<SerializeField>()
        .Method("get_renderMode", +[](Canvas& c) { return c.renderMode(); })
        .Method("set_renderMode", +[](Canvas& c, RenderMode v) { c.renderMode(v); })
        .Method("get_worldCamera", +[](Canvas& c) { return Handle<Camera>(c.worldCamera()); })
        .Method("set_worldCamera", +[](Canvas& c, Handle<Camera> v) { c.worldCamera(v.get()); })
        .Method("get_sortingOrder", +[](Canvas& c) { return c.sortingOrder(); })
        .Method("set_sortingOrder", +[](Canvas& c, int32_t v) { c.sortingOrder(v); })
        .Method("get_overrideSorting", +[](Canvas& c) { return c.overrideSorting(); })
        .Method("set_overrideSorting", +[](Canvas& c, bool v) { c.overrideSorting(v); })
        .Method("get_scaleFactor", +[](Canvas& c) { return c.scaleFactor(); })
        .Method("set_scaleFactor", +[](Canvas& c, float v) { c.scaleFactor(v); })
        .Method("get_isRootCanvas", +[](Canvas& c) { return c.isRootCanvas(); })
        .Method("get_rootCanvas", +[](Canvas& c) { return Handle<Canvas>(c.rootCanvas()); })
        .Method("get_renderOrder", +[](Canvas& c) { return c.renderOrder(); })
        .StaticMethod("ForceUpdateCanvases", +[]() { Canvas::ForceUpdateCanvases(); });
    // The plus sign in the name marks a type nested in another, as in .NET type names; the nested
    // enums of Image follow the same form.
    rt::Enum<CanvasScaler::ScaleMode>(m, "OrrinEngine.UI.CanvasScaler+ScaleMode")
        .Value("ConstantPixelSize", CanvasScaler::ScaleMode::ConstantPixelSize)
        .Value("ScaleWithScreenSize", CanvasScaler::ScaleMode::ScaleWithScreenSize)
        .Value("ConstantPhysicalSize", CanvasScaler::ScaleMode::ConstantPhysicalSize);
    // Serves the m_ScreenMatchMode field of CanvasScaler, as ScaleMode serves m_UiScaleMode.
    rt::Enum<CanvasScaler::ScreenMatchMode>(m, "OrrinEngine.UI.CanvasScaler+ScreenMatchMode")
        .Value("MatchWidthOrHeight", CanvasScaler::ScreenMatchMode::MatchWidthOrHeight)
        .Value("Expand", CanvasScaler::ScreenMatchMode::Expand)
        .Value("Shrink", CanvasScaler::ScreenMatchMode::Shrink);
    // Registered with fields and no methods. m_ScaleFactor and m_ReferencePixelsPerUnit also
    // appear on Canvas, but they are separate members: a field name belongs to its class, so the
    // two pairs do not clash.
    ComponentClass<CanvasScaler>(m, "OrrinEngine.UI.CanvasScaler")
        .Base<Behaviour>()
        .Field("m_UiScaleMode", &CanvasScaler::m_UiScaleMode).NonPublic().Attr<SerializeField>()
        .Field("m_ReferencePixelsPerUnit", &CanvasScaler::m_ReferencePixelsPerUnit).NonPublic().Attr<SerializeField>()
        .Field("m_ScaleFactor", &CanvasScaler::m_ScaleFactor).NonPublic().Attr<SerializeField>()
        .Field("m_ReferenceResolution", &CanvasScaler::m_ReferenceResolution).NonPublic().Attr<SerializeField>()
        .Field("m_ScreenMatchMode", &CanvasScaler::m_ScreenMatchMode).NonPublic().Attr<SerializeField>()
        .Field("m_MatchWidthOrHeight", &CanvasScaler::m_MatchWidthOrHeight).NonPublic().Attr<SerializeField>();
    // Alpha, interactable and blocksRaycasts have both a stored field and a pair of methods.
    // m_IgnoreParentGroups is a field alone.
    ComponentClass<CanvasGroup>(m, "OrrinEngine.CanvasGroup")
        .Base<Behaviour>()
        .Field("m_Alpha", &CanvasGroup::m_Alpha).NonPublic().Attr<SerializeField>()
        .Field("m_Interactable", &CanvasGroup::m_Interactable).NonPublic().Attr<SerializeField>()
        .Field("m_BlocksRaycasts", &CanvasGroup::m_BlocksRaycasts).NonPublic().Attr<SerializeField>()
        .Field("m_IgnoreParentGroups", &CanvasGroup::m_IgnoreParentGroups).NonPublic().Attr<SerializeField>()
        .Method("get_alpha", +[](CanvasGroup& g) { return g.alpha(); })
        .Method("set_alpha", +[](CanvasGroup& g, float v) { g.alpha(v); })
        .Method("get_interactable", +[](CanvasGroup& g) { return g.interactable(); })
        .Method("set_interactable", +[](CanvasGroup& g, bool v) { g.interactable(v); })
        .Method("get_blocksRaycasts", +[](CanvasGroup& g) { return g.blocksRaycasts(); })
        .Method("set_blocksRaycasts", +[](CanvasGroup& g, bool v) { g.blocksRaycasts(v); });
    // Based on Component directly, where the other components here reach it through Behaviour. It
    // registers no fields, so it adds nothing of its own to stored data.
    ComponentClass<CanvasRenderer>(m, "OrrinEngine.CanvasRenderer").Base<Component>();
    // The abstract base that holds what drawn elements share, so colour, material and raycast
    // target are registered once and not again on Image or RawImage. SetNativeSize is virtual in
    // C++, so this single entry reaches the override of the actual object. get_material asks the
    // material() getter, which is a different thing from reading the m_Material field. The depth
    // is read only.
    ComponentClass<Graphic>(m, "OrrinEngine.UI.Graphic")
        .Base<Behaviour>()
        .Abstract()
        .Field("m_Material", &Graphic::m_Material).NonPublic().Attr<SerializeField>()
        .Field("m_Color", &Graphic::m_Color).NonPublic().Attr<SerializeField>()
        .Field("m_RaycastTarget", &Graphic::m_RaycastTarget).NonPublic().Attr<SerializeField>()
        .Method("get_color", +[](Graphic& g) { return g.color(); })
        .Method("set_color", +[](Graphic& g, Color c) { g.color(c); })
        .Method("get_material", +[](Graphic& g) { return Handle<Material>(g.material()); })
        .Method("set_material", +[](Graphic& g, Handle<Material> v) { g.material(v.get()); })
        .Method("get_raycastTarget", +[](Graphic& g) { return g.raycastTarget(); })
        .Method("set_raycastTarget", +[](Graphic& g, bool v) { g.raycastTarget(v); })
        .Method("get_depth", +[](Graphic& g) { return g.depth(); })
        .Method("SetAllDirty", +[](Graphic& g) { g.SetAllDirty(); })
        .Method("SetVerticesDirty", +[](Graphic& g) { g.SetVerticesDirty(); })
        .Method("SetMaterialDirty", +[](Graphic& g) { g.SetMaterialDirty(); })
        .Method("SetLayoutDirty", +[](Graphic& g) { g.SetLayoutDirty(); })
        .Method("SetNativeSize", +[](Graphic& g) { g.SetNativeSize(); });
    // Adds the maskable flag to Graphic and nothing else. Image and RawImage name this class as
    // their base, so both get the flag from here.
    ComponentClass<MaskableGraphic>(m, "OrrinEngine.UI.MaskableGraphic")
        .Base<Graphic>()
        .Abstract()
        .Field("m_Maskable", &MaskableGraphic::m_Maskable).NonPublic().Attr<SerializeField>();
    // Used by the m_Type field and by get_type and set_type below. A new Image starts as Simple.
    rt::Enum<Image::Type>(m, "OrrinEngine.UI.Image+Type")
        .Value("Simple", Image::Type::Simple)
        .Value("Sliced", Image::Type::Sliced)
        .Value("Tiled", Image::Type::Tiled)
        .Value("Filled", Image::Type::Filled);
    // A new Image starts with Radial360, the last entry, and not with Horizontal, whose number is
    // 0. Code that counts on a zero default would pick the wrong method.
    rt::Enum<Image::FillMethod>(m, "OrrinEngine.UI.Image+FillMethod")
        .Value("Horizontal", Image::FillMethod::Horizontal)
        .Value("Vertical", Image::FillMethod::Vertical)
        .Value("Radial90", Image::FillMethod::Radial90)
        .Value("Radial180", Image::FillMethod::Radial180)
        .Value("Radial360", Image::FillMethod::Radial360);
    // get_overrideSprite returns the sprite being drawn: with sprite A and no override it gives A,
    // not null, while get_sprite gives A whether or not an override is set. m_OverrideSprite is
    // the one non-public field here without SerializeField, which keeps it apart from the stored
    // settings. set_fillAmount goes through the setter, and the m_FillAmount field does not. The
    // fill method, origin and direction are fields alone.
    ComponentClass<Image>(m, "OrrinEngine.UI.Image")
        .Base<MaskableGraphic>()
        .Field("sprite", &Image::sprite)
        .Field("m_OverrideSprite", &Image::m_OverrideSprite).NonPublic()
        .Field("m_Type", &Image::m_Type).NonPublic().Attr<SerializeField>()
        .Field("m_PreserveAspect", &Image::m_PreserveAspect).NonPublic().Attr<SerializeField>()
        .Field("m_FillCenter", &Image::m_FillCenter).NonPublic().Attr<SerializeField>()
        .Field("m_FillMethod", &Image::m_FillMethod).NonPublic().Attr<SerializeField>()
        .Field("m_FillAmount", &Image::m_FillAmount).NonPublic().Attr<SerializeField>()
        .Field("m_FillClockwise", &Image::m_FillClockwise).NonPublic().Attr<SerializeField>()
        .Field("m_FillOrigin", &Image::m_FillOrigin).NonPublic().Attr<SerializeField>()
        .Field("m_PixelsPerUnitMultiplier", &Image::m_PixelsPerUnitMultiplier).NonPublic().Attr<SerializeField>()
        .Field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold)
        .Method("get_sprite", +[](Image& i) { return Handle<Sprite>(i.GetSprite()); })
        .Method("set_sprite", +[](Image& i, Handle<Sprite> s) { i.SetSprite(s.get()); })
        .Method("get_overrideSprite", +[](Image& i) { return Handle<Sprite>(i.activeSprite()); })
        .Method("set_overrideSprite", +[](Image& i, Handle<Sprite> s) { i.overrideSprite(s.get()); })
        .Method("get_fillAmount", +[](Image& i) { return i.fillAmount(); })
        .Method("set_fillAmount", +[](Image& i, float v) { i.fillAmount(v); })
        .Method("get_type", +[](Image& i) { return i.type(); })
        .Method("set_type", +[](Image& i, Image::Type v) { i.type(v); });
    // The texture field is public and carries its plain name, like sprite on Image. set_texture
    // and set_uvRect mark the graphic dirty, and set_uvRect also refuses a rect that is not
    // finite; a write to the fields does neither.
    ComponentClass<RawImage>(m, "OrrinEngine.UI.RawImage")
        .Base<MaskableGraphic>()
        .Field("texture", &RawImage::texture)
        .Field("m_UVRect", &RawImage::m_UVRect).NonPublic().Attr<SerializeField>()
        .Method("get_texture", +[](RawImage& i) { return Handle<Texture>(i.GetTexture()); })
        .Method("set_texture", +[](RawImage& i, Handle<Texture> t) { i.SetTexture(t.get()); })
        .Method("get_uvRect", +[](RawImage& i) { return i.uvRect(); })
        .Method("set_uvRect", +[](RawImage& i, Rect r) { i.uvRect(r); });
    // Only the component base is named. The raycast filter that Mask implements in C++ is not
    // registered, and the same holds for Image and RectMask2D.
    ComponentClass<Mask>(m, "OrrinEngine.UI.Mask")
        .Base<Behaviour>()
        .Field("m_ShowMaskGraphic", &Mask::m_ShowMaskGraphic).NonPublic().Attr<SerializeField>()
        .Method("get_showMaskGraphic", +[](Mask& k) { return k.showMaskGraphic(); })
        .Method("set_showMaskGraphic", +[](Mask& k, bool v) { k.showMaskGraphic(v); });
    // The padding is four numbers in one vector, in the order left, bottom, right, top, and is
    // registered as a field alone.
    ComponentClass<RectMask2D>(m, "OrrinEngine.UI.RectMask2D")
        .Base<Behaviour>()
        .Field("m_Padding", &RectMask2D::m_Padding).NonPublic().Attr<SerializeField>();
    // An abstract base without fields or methods of its own; it gives Shadow, and Outline through
    // it, a common type.
    ComponentClass<BaseMeshEffect>(m, "OrrinEngine.UI.BaseMeshEffect").Base<Behaviour>().Abstract();
    // Colour and distance have methods that go through the C++ setters. m_UseGraphicAlpha is a
    // field alone.
    ComponentClass<Shadow>(m, "OrrinEngine.UI.Shadow")
        .Base<BaseMeshEffect>()
        .Field("m_EffectColor", &Shadow::m_EffectColor).NonPublic().Attr<SerializeField>()
        .Field("m_EffectDistance", &Shadow::m_EffectDistance).NonPublic().Attr<SerializeField>()
        .Field("m_UseGraphicAlpha", &Shadow::m_UseGraphicAlpha).NonPublic().Attr<SerializeField>()
        .Method("get_effectColor", +[](Shadow& s) { return s.effectColor(); })
        .Method("set_effectColor", +[](Shadow& s, Color c) { s.effectColor(c); })
        .Method("get_effectDistance", +[](Shadow& s) { return s.effectDistance(); })
        .Method("set_effectDistance", +[](Shadow& s, Vector2 d) { s.effectDistance(d); });
    // Adds no entries: its colour, distance and alpha settings are those registered on Shadow, so
    // a field added there belongs to Outline as well.
    ComponentClass<Outline>(m, "OrrinEngine.UI.Outline").Base<Shadow>();
}

}  // namespace engine
