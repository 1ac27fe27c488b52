// Registration of the render components and the UI data components.
// Stored fields keep the engine's own field names; shared assets
// (materials, meshes, sprites, textures) are stored as {"asset": path}.
#include "engine/content/EngineTypes.h"
#include "engine/render/BloomEffect.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "runtime/Registry.h"

namespace engine {

// Binds Camera to the registry. The quoted names stand apart from the C++ ones: "m_Depth" is bound
// to depth_, so a member can be renamed without touching the name that stored data uses.
struct CameraRegistration {
    static void Add(rt::ModuleBuilder& m) {
        // Each entry pairs a name with its enumerator rather than a bare number, so the registered
        // values follow the C++ enum if its numbers change. A new enumerator needs its own line
        // here.
        rt::Enum<CameraClearFlags>(m, "OrrinEngine.CameraClearFlags")
            .Value("Skybox", CameraClearFlags::Skybox)
            .Value("SolidColor", CameraClearFlags::SolidColor)
            .Value("Depth", CameraClearFlags::Depth)
            .Value("Nothing", CameraClearFlags::Nothing);
        // Fields are bound as member pointers and reach the data directly, while the get_ and set_
        // entries go through Camera's accessors. Each accessor is wrapped in a lambda because one
        // C++ name, such as depth, serves for both reading and writing; the leading + turns the
        // lambda into a plain function pointer. Cameras and textures cross this boundary as
        // handles: getters wrap the raw pointer, and set_targetTexture unwraps its argument with
        // get(). pixelWidth and pixelHeight are registered with getters only.
        ComponentClass<Camera>(m, "OrrinEngine.Camera")
            .Base<Behaviour>()
            .Field("allowHDR", &Camera::allowHDR)
            .Field("allowMSAA", &Camera::allowMSAA)
            .Field("m_Orthographic", &Camera::orthographic_).NonPublic().Attr<SerializeField>()
            .Field("m_OrthographicSize", &Camera::orthographicSize_).NonPublic().Attr<SerializeField>()
            .Field("m_FieldOfView", &Camera::fieldOfView_).NonPublic().Attr<SerializeField>()
            .Field("m_NearClipPlane", &Camera::nearClipPlane_).NonPublic().Attr<SerializeField>()
            .Field("m_FarClipPlane", &Camera::farClipPlane_).NonPublic().Attr<SerializeField>()
            .Field("m_Rect", &Camera::rect_).NonPublic().Attr<SerializeField>()
            .Field("m_Depth", &Camera::depth_).NonPublic().Attr<SerializeField>()
            .Field("m_CullingMask", &Camera::cullingMask_).NonPublic().Attr<SerializeField>()
            .Field("m_ClearFlags", &Camera::clearFlags_).NonPublic().Attr<SerializeField>()
            .Field("m_BackgroundColor", &Camera::backgroundColor_).NonPublic().Attr<SerializeField>()
            .Field("m_TargetTexture", &Camera::target_).NonPublic().Attr<SerializeField>()
            .StaticMethod("get_main", +[]() { return Handle<Camera>(Camera::main()); })
            .StaticMethod("get_current", +[]() { return Handle<Camera>(Camera::current()); })
            .Method("get_depth", +[](Camera& c) { return c.depth(); })
            .Method("set_depth", +[](Camera& c, float v) { c.depth(v); })
            .Method("get_cullingMask", +[](Camera& c) { return c.cullingMask(); })
            .Method("set_cullingMask", +[](Camera& c, int32_t v) { c.cullingMask(v); })
            .Method("get_orthographic", +[](Camera& c) { return c.orthographic(); })
            .Method("set_orthographic", +[](Camera& c, bool v) { c.orthographic(v); })
            .Method("get_orthographicSize", +[](Camera& c) { return c.orthographicSize(); })
            .Method("set_orthographicSize", +[](Camera& c, float v) { c.orthographicSize(v); })
            .Method("get_rect", +[](Camera& c) { return c.rect(); })
            .Method("set_rect", +[](Camera& c, Rect r) { c.rect(r); })
            .Method("get_pixelWidth", +[](Camera& c) { return c.pixelWidth(); })
            .Method("get_pixelHeight", +[](Camera& c) { return c.pixelHeight(); })
            .Method("get_targetTexture", +[](Camera& c) { return Handle<RenderTexture>(c.targetTexture()); })
            .Method("set_targetTexture", +[](Camera& c, Handle<RenderTexture> t) { c.targetTexture(t.get()); })
            .Method("Render", +[](Camera& c) { c.Render(); })
            .Method("RenderDontRestore", +[](Camera& c) { c.RenderDontRestore(); })
            .Method("WorldToScreenPoint", +[](Camera& c, Vector3 p) { return c.WorldToScreenPoint(p); })
            .Method("ScreenToWorldPoint", +[](Camera& c, Vector3 p) { return c.ScreenToWorldPoint(p); })
            .Method("ScreenPointToRay", +[](Camera& c, Vector3 p) { return c.ScreenPointToRay(p); });
    }
};

// This has to be a named struct because Renderer, MeshFilter and SpriteRenderer declare it a
// friend. Pointers such as &MeshFilter::mesh_ name private members, so moving those Field lines to
// a function outside this struct would not compile.
struct RendererRegistration {
    static void Add(rt::ModuleBuilder& m) {
        // "m_Materials" is bound to storedMaterials_, not to the working list materials_.
        // OnBeforeStore fills that array and OnAfterRestore empties it again, so code that wants
        // the current materials has to use the accessors. The setters keep their rules:
        // set_sortingOrder clamps and set_sortingLayerID refuses an unknown id. Note that
        // get_material is not a plain read, since it can make a copy and put it in the first slot,
        // whereas get_sharedMaterial changes nothing.
        ComponentClass<Renderer>(m, "OrrinEngine.Renderer")
            .Base<Behaviour>()
            .Abstract()
            .Field("m_Materials", &Renderer::storedMaterials_).NonPublic().Attr<SerializeField>()
            .Field("m_SortingLayerID", &Renderer::sortingLayerID_).NonPublic().Attr<SerializeField>()
            .Field("m_SortingOrder", &Renderer::sortingOrder_).NonPublic().Attr<SerializeField>()
            .Field("rendererPriority", &Renderer::rendererPriority)
            .Method("get_sortingOrder", +[](Renderer& r) { return r.sortingOrder(); })
            .Method("set_sortingOrder", +[](Renderer& r, int32_t v) { r.sortingOrder(v); })
            .Method("get_sortingLayerID", +[](Renderer& r) { return r.sortingLayerID(); })
            .Method("set_sortingLayerID", +[](Renderer& r, int32_t v) { r.sortingLayerID(v); })
            .Method("get_sharedMaterial", +[](Renderer& r) { return Handle<Material>(r.sharedMaterial()); })
            .Method("set_sharedMaterial", +[](Renderer& r, Handle<Material> m) { r.sharedMaterial(m.get()); })
            .Method("get_material", +[](Renderer& r) { return Handle<Material>(r.material()); });
        // Has no fields of its own: the materials and sorting values come from Renderer, and the
        // mesh from the MeshFilter on the same object.
        ComponentClass<MeshRenderer>(m, "OrrinEngine.MeshRenderer").Base<Renderer>();
        // Only the mesh in use is registered. made_, which remembers the copy this filter owns, is
        // left out, so ownership of a copy is not part of the registered data.
        ComponentClass<MeshFilter>(m, "OrrinEngine.MeshFilter")
            .Base<Behaviour>()
            .Field("m_Mesh", &MeshFilter::mesh_).NonPublic().Attr<SerializeField>();
        // The enum's numbers are fixed in Renderer.h as 0, 1 and 2.
        rt::Enum<SpriteDrawMode>(m, "OrrinEngine.SpriteDrawMode")
            .Value("Simple", SpriteDrawMode::Simple)
            .Value("Sliced", SpriteDrawMode::Sliced)
            .Value("Tiled", SpriteDrawMode::Tiled);
        // color, flipX and flipY are public members in C++ but are registered as non-public fields
        // under m_ names; scripts reach the colour through get_color and set_color. set_sprite
        // goes through the accessor, which in Simple mode also updates size_. "m_Size" matters for
        // Sliced and Tiled, because Simple works its size out from the sprite.
        ComponentClass<SpriteRenderer>(m, "OrrinEngine.SpriteRenderer")
            .Base<Renderer>()
            .Field("m_Sprite", &SpriteRenderer::sprite_).NonPublic().Attr<SerializeField>()
            .Field("m_Color", &SpriteRenderer::color).NonPublic().Attr<SerializeField>()
            .Field("m_FlipX", &SpriteRenderer::flipX).NonPublic().Attr<SerializeField>()
            .Field("m_FlipY", &SpriteRenderer::flipY).NonPublic().Attr<SerializeField>()
            .Field("m_DrawMode", &SpriteRenderer::drawMode_).NonPublic().Attr<SerializeField>()
            .Field("m_Size", &SpriteRenderer::size_).NonPublic().Attr<SerializeField>()
            .Method("get_sprite", +[](SpriteRenderer& r) { return Handle<Sprite>(r.sprite()); })
            .Method("set_sprite", +[](SpriteRenderer& r, Handle<Sprite> s) { r.sprite(s.get()); })
            .Method("get_color", +[](SpriteRenderer& r) { return r.color; })
            .Method("set_color", +[](SpriteRenderer& r, Color c) { r.color = c; });
    }
};

// The macro supplies the module builder m that the body uses. A new render component is registered
// either here or in one of the two structs, and needs a friend struct when its fields are private.
DURU_REGISTER_TYPES(RegisterRenderTypes) {
    CameraRegistration::Add(m);
    RendererRegistration::Add(m);
    // These fields are bound without NonPublic or SerializeField, unlike the m_ fields above, and
    // no methods are registered for the effect.
    ComponentClass<BloomEffect>(m, "OrrinEngine.BloomEffect")
        .Base<Behaviour>()
        .Field("onlyBlurMask", &BloomEffect::onlyBlurMask)
        .Field("threshold", &BloomEffect::threshold)
        .Field("intensity", &BloomEffect::intensity)
        .Field("radius", &BloomEffect::radius)
        .Field("blurMask", &BloomEffect::blurMask);
}

}  // namespace engine
