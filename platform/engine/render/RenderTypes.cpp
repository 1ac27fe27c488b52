// Registration of the render components and the UI text data component.
// Stored fields keep the engine's own field names; shared assets
// (materials, meshes, sprites, textures) are stored as {"asset": path}.
#include "engine/content/EngineTypes.h"
#include "engine/render/BloomEffect.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Text.h"
#include "runtime/Registry.h"

namespace engine {

struct CameraRegistration {
    static void Add(rt::ModuleBuilder& m) {
        rt::Enum<CameraClearFlags>(m, "OrrinEngine.CameraClearFlags")
            .Value("Skybox", CameraClearFlags::Skybox)
            .Value("SolidColor", CameraClearFlags::SolidColor)
            .Value("Depth", CameraClearFlags::Depth)
            .Value("Nothing", CameraClearFlags::Nothing);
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
            .Field("m_TargetTexture", &Camera::target_).NonPublic().Attr<SerializeField>();
    }
};

struct RendererRegistration {
    static void Add(rt::ModuleBuilder& m) {
        ComponentClass<Renderer>(m, "OrrinEngine.Renderer")
            .Base<Behaviour>()
            .Abstract()
            .Field("m_Materials", &Renderer::storedMaterials_).NonPublic().Attr<SerializeField>()
            .Field("m_SortingLayerID", &Renderer::sortingLayerID_).NonPublic().Attr<SerializeField>()
            .Field("m_SortingOrder", &Renderer::sortingOrder_).NonPublic().Attr<SerializeField>()
            .Field("rendererPriority", &Renderer::rendererPriority);
        ComponentClass<MeshRenderer>(m, "OrrinEngine.MeshRenderer").Base<Renderer>();
        ComponentClass<MeshFilter>(m, "OrrinEngine.MeshFilter")
            .Base<Behaviour>()
            .Field("m_Mesh", &MeshFilter::mesh_).NonPublic().Attr<SerializeField>();
        rt::Enum<SpriteDrawMode>(m, "OrrinEngine.SpriteDrawMode")
            .Value("Simple", SpriteDrawMode::Simple)
            .Value("Sliced", SpriteDrawMode::Sliced)
            .Value("Tiled", SpriteDrawMode::Tiled);
        ComponentClass<SpriteRenderer>(m, "OrrinEngine.SpriteRenderer")
            .Base<Renderer>()
            .Field("m_Sprite", &SpriteRenderer::sprite_).NonPublic().Attr<SerializeField>()
            .Field("m_Color", &SpriteRenderer::color).NonPublic().Attr<SerializeField>()
            .Field("m_FlipX", &SpriteRenderer::flipX).NonPublic().Attr<SerializeField>()
            .Field("m_FlipY", &SpriteRenderer::flipY).NonPublic().Attr<SerializeField>()
            .Field("m_DrawMode", &SpriteRenderer::drawMode_).NonPublic().Attr<SerializeField>()
            .Field("m_Size", &SpriteRenderer::size_).NonPublic().Attr<SerializeField>();
    }
};

DURU_REGISTER_TYPES(RegisterRenderTypes) {
    CameraRegistration::Add(m);
    RendererRegistration::Add(m);
    ComponentClass<BloomEffect>(m, "OrrinEngine.BloomEffect")
        .Base<Behaviour>()
        .Field("onlyBlurMask", &BloomEffect::onlyBlurMask)
        .Field("threshold", &BloomEffect::threshold)
        .Field("intensity", &BloomEffect::intensity)
        .Field("radius", &BloomEffect::radius)
        .Field("blurMask", &BloomEffect::blurMask);
    ComponentClass<Text>(m, "OrrinEngine.UI.Text").Base<Behaviour>().Field("text", &Text::text);
}

}  // namespace engine
