// The header and bottom bars, the blur controller and the small panel
// components in the type registry: stored fields (the UI root and panel
// assets are templates) and what the hot code calls by name.
#include "anim/AnimatorSet.h"
#include "engine/content/EngineTypes.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RawImage.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Builder.h"
#include "ui/panels/BlurMaskTexture.h"
#include "ui/panels/HeaderPart.h"
#include "ui/panels/OpenPanel.h"
#include "ui/panels/ScalableBlur.h"
#include "ui/panels/UIBlurControl.h"
#include "ui/panels/UIHotHeadPart.h"
#include "ui/panels/UIPanelBottom.h"
#include "ui/panels/UIPanelHeader.h"
#include "ui/panels/UIRuntimeInspectorPanel.h"
#include "ui/panels/UISamplePanelButton.h"
#include "ui/panels/UISystem.h"
#include "ui/states/StateRoot.h"

// Ties the classes of the two bars, the blur and the small panel pieces to the names by which
// assets and by-name callers reach them. Each entry pairs a string with a C++ member, so the
// member can be renamed freely, while a changed string cuts off whatever still uses the old one. A
// class names its base, and HeaderPart is entered ahead of UIHotHeadPart, which builds on it.
// Lambdas step in where a member doesn't suit a by-name call as it stands: an entry that may be
// null, a raw pointer result, a plain field read through a getter name.
DURU_REGISTER_TYPES(RegisterPanelBars) {
    using namespace BF;

    // currentState is given a getter and no setter, so by-name code can read the state but moves
    // it only through calls such as Show, Hide and Release.
    engine::ComponentClass<HeaderPart>(m, "BF.HeaderPart")
        .Base<RedAndModuleMono>()
        .Field("type", &HeaderPart::type)
        .Field("animatorSet", &HeaderPart::animatorSet)
        .Property("currentState", &HeaderPart::currentState)
        .Method(
            "Show",
            +[](HeaderPart& p, rt::Ref<PanelHeaderEntry> e) {
                // HeaderPart::Show takes a reference, so a null entry has to stop here; the part
                // then keeps its state and position.
                if (e) p.Show(*e);
            })
        .Method(
            "Refresh",
            +[](HeaderPart& p, rt::Ref<PanelHeaderEntry> e) {
                // Same null rule as Show. Refresh goes straight to OnRefresh and neither checks
                // the state nor brings a hidden part back into view.
                if (e) p.Refresh(*e);
            })
        .Method("Hide", &HeaderPart::Hide)
        .Method("Release", &HeaderPart::Release)
        .Method("ShowZ", &HeaderPart::ShowZ);
    // Show, Hide, Refresh and the stored type and animatorSet come from the HeaderPart base, so
    // only this class's additions are listed.
    engine::ComponentClass<UIHotHeadPart>(m, "BF.UIHotHeadPart")
        .Base<HeaderPart>()
        .Field("customizeData", &UIHotHeadPart::customizeData)
        .Field("PanelType", &UIHotHeadPart::PanelType)
        .Property("refType", &UIHotHeadPart::refType)
        .Method("OnEvent", &UIHotHeadPart::OnEvent)
        .Method("OnFunction", &UIHotHeadPart::OnFunction);

    // panelType and m_State are plain members, hence the lambdas that return them under get_
    // names. currentPanel and FindPart results are wrapped in a Handle, so by-name callers hold a
    // handle instead of a bare pointer.
    engine::ComponentClass<UIPanelHeader>(m, "BF.UIPanelHeader")
        .Base<engine::Behaviour>()
        .Field("canvas", &UIPanelHeader::canvas)
        .Field("panelName", &UIPanelHeader::panelName)
        .Method(
            "get_panel_type", +[](UIPanelHeader& h) { return h.panelType; })
        .Method(
            "get_state", +[](UIPanelHeader& h) { return h.m_State; })
        .Method(
            "get_currentPanel",
            +[](UIPanelHeader& h) { return engine::Handle<UIPanelBase>(h.currentPanel()); })
        .Method("isLinkPanel", &UIPanelHeader::isLinkPanel)
        .Method(
            "Find",
            +[](UIPanelHeader& h, std::string n) { return engine::Handle<HeaderPart>(h.FindPart(n)); })
        .Method("Hide", &UIPanelHeader::Hide)
        .Method("Restore", &UIPanelHeader::Restore)
        .Method("OnClosePanel", &UIPanelHeader::OnClosePanel)
        .Method("OnEscapeKey", &UIPanelHeader::OnEscapeKey);
    // Mirrors the header's entries for state, linking, hiding and closing, but has no Find,
    // get_currentPanel or OnEscapeKey, so code that treats both bars alike by name can't count on
    // those three.
    engine::ComponentClass<UIPanelBottom>(m, "BF.UIPanelBottom")
        .Base<engine::Behaviour>()
        .Field("canvas", &UIPanelBottom::canvas)
        .Field("stateRoot", &UIPanelBottom::stateRoot)
        .Method(
            "get_panel_type", +[](UIPanelBottom& b) { return b.panelType; })
        .Method(
            "get_state", +[](UIPanelBottom& b) { return b.m_State; })
        .Method("isLinkPanel", &UIPanelBottom::isLinkPanel)
        .Method("Hide", &UIPanelBottom::Hide)
        .Method("Restore", &UIPanelBottom::Restore)
        .Method("OnClosePanel", &UIPanelBottom::OnClosePanel);

    using B = UIBlurControl;
    // The enum and NormalCamera are entered before UIBlurControl, whose fields and properties use
    // them. Nested types are named outer+inner, and that whole string is the key.
    rt::Enum<B::RenderModel>(m, "BF.UIBlurControl+RenderModel")
        .Value("ManualRender", B::RenderModel::ManualRender)
        .Value("AutoRender", B::RenderModel::AutoRender);
    rt::Class<B::NormalCamera>(m, "BF.UIBlurControl+NormalCamera")
        .Serializable()
        .Field("cameras", &B::NormalCamera::cameras);
    // Getter and setter share one C++ name for isBlur, active and model, so a bare member address
    // would be ambiguous: Overload<> picks the one without arguments and Overload<bool> or
    // Overload<RenderModel> the setter. The field mainCamera keeps its name without the underscore
    // of the member behind it. SpineSpace, SetRender and SetRenderDontRestore are static and need
    // no instance.
    engine::ComponentClass<B>(m, "BF.UIBlurControl")
        .Base<engine::Behaviour>()
        .Field("uiSystem", &B::uiSystem)
        .Field("normalCamera", &B::normalCamera)
        .Field("mainCamera", &B::mainCamera_)
        .Field("blurBG", &B::blurBG)
        .Field("blurMat", &B::blurMat)
        .Field("hsvMat", &B::hsvMat)
        .Field("blurIteration", &B::blurIteration)
        .Field("blurRadius", &B::blurRadius)
        .Field("scale", &B::scale)
        .Field("updateCount", &B::updateCount)
        .Field("renderModel", &B::renderModel)
        .Field("isActive", &B::isActive)
        .Property("isBlur", rt::Overload<>(&B::isBlur), rt::Overload<bool>(&B::isBlur))
        .Property("active", rt::Overload<>(&B::active), rt::Overload<bool>(&B::active))
        .Property("model", rt::Overload<>(&B::model), rt::Overload<B::RenderModel>(&B::model))
        .Method("SetBlurStrength", &B::SetBlurStrength)
        .Method("SetUpdateRTNow", &B::SetUpdateRTNow)
        .Method("RefreshModel", &B::RefreshModel)
        .StaticField("SpineSpace", &B::SpineSpace)
        .StaticMethod("SetRender", &B::SetRender)
        .StaticMethod("SetRenderDontRestore", &B::SetRenderDontRestore);
    // Only the scaling helper is reachable by name; BlurMaskTexture calls ScalableBlur::Blur
    // directly from C++.
    rt::Class<ScalableBlur>(m, "BF.ScalableBlur")
        .StaticMethod("ScaleWithResolution", &ScalableBlur::ScaleWithResolution);
    // These five values are all that RenderImage reads from the component. The onEnable callback
    // is left out, since it is hooked up at run time.
    engine::ComponentClass<BlurMaskTexture>(m, "BF.BlurMaskTexture")
        .Base<engine::Behaviour>()
        .Field("maskMaterial", &BlurMaskTexture::maskMaterial)
        .Field("blurMaterial", &BlurMaskTexture::blurMaterial)
        .Field("iteration", &BlurMaskTexture::iteration)
        .Field("radius", &BlurMaskTexture::radius)
        .Field("scale", &BlurMaskTexture::scale);

    engine::ComponentClass<OpenPanel>(m, "BF.OpenPanel")
        .Base<engine::Behaviour>()
        .Field("panelName", &OpenPanel::panelName)
        .Field("conditionId", &OpenPanel::conditionId)
        .Field("isPop", &OpenPanel::isPop);
    // Derives from engine::Button rather than Behaviour, so the button's own entries come with the
    // base.
    engine::ComponentClass<UISamplePanelButton>(m, "BF.UISamplePanelButton")
        .Base<engine::Button>()
        .Field("btnName", &UISamplePanelButton::btnName)
        .Method("UpdateText", &UISamplePanelButton::UpdateText);
    engine::ComponentClass<UIRuntimeInspectorPanel>(m, "BF.UIRuntimeInspectorPanel")
        .Base<UIPanelBase>()
        .Field("hierarchy", &UIRuntimeInspectorPanel::hierarchy)
        .Field("inspector", &UIRuntimeInspectorPanel::inspector)
        .Field("colorPicker", &UIRuntimeInspectorPanel::colorPicker)
        .Field("objectReferencePicker", &UIRuntimeInspectorPanel::objectReferencePicker);
}
