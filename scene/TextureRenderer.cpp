/*
 * Draws one texture on a rectangle whose shader follows the texture's alpha. Refresh is the way
 * in: it runs Init for the filter, renderer and mesh, picks the shader, makes or adapts the
 * material, settles the size and lets UpdateMesh build the rectangle before mesh and material go
 * to the components. The two shader handles are shared by all instances, while mesh and material
 * are held by each one.
 */
#include "scene/TextureRenderer.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "grids/QuadRenderer.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
// Cached while the shader object lives; a failed lookup is tried again.
engine::Shader* Cached(engine::Handle<engine::Shader>& slot, const char* name) {
    if (engine::Shader* s = slot.get()) return s;
    slot = ShaderLoad::Find(name);
    return slot.get();
}
// Shared by every TextureRenderer, so the table is asked again only when a slot is empty or its
// shader has gone.
engine::Handle<engine::Shader> g_texture, g_transparent;
}  // namespace

engine::Shader* TextureRenderer::Unlit_Texture() {
    return Cached(g_texture, "Unlit/TextureEx");
}
engine::Shader* TextureRenderer::Unlit_Transparent() {
    return Cached(g_transparent, "Unlit/TransparentEx");
}

xRect TextureRenderer::rect() const {
    const engine::Vector3 p = transform()->position();
    // At world position (3, 2) with 200 x 100 pixels this gives x 3, y 2, width 2, height 1.
    // Before a refresh has settled a size of 0, the rectangle has no area.
    return xRect(p.x, p.y, float(width) * 0.01f, float(height) * 0.01f);
}

void TextureRenderer::Init() {
    // Tests the filter's mesh as well, so a filter that has lost its mesh is set up anew. No
    // material is made here, since the shader depends on the texture, which Refresh looks at.
    if (meshFilter && meshFilter->sharedMesh()) return;
    meshFilter = texmesh::GetOrAddFilter(sceneObject());
    meshRenderer = texmesh::GetOrAddRenderer(sceneObject());
    texmesh::Hide(meshRenderer);
    engine::Mesh* me = engine::Mesh::Create("TextureRenderer");
    me->MarkDynamic();
    mesh = me;
    if (meshFilter) meshFilter->sharedMesh(me);
}

void TextureRenderer::Refresh() {
    Init();
    engine::Texture* t = texture.get();
    if (!t) {
        texmesh::Hide(meshRenderer);
        return;
    }
    // The forced flag is tested first, so the texture's format is not examined when it is set.
    const bool opaque = isFourceRGB || !QuadRenderer::IsHasAlpha(t);
    engine::Shader* shader = opaque ? Unlit_Texture() : Unlit_Transparent();
    if (!shader) {
        Log::Error("TextureRenderer '{0}': no shader \"{1}\"; nothing is drawn", name(),
                   opaque ? "Unlit/TextureEx" : "Unlit/TransparentEx");
        texmesh::Hide(meshRenderer);
        return;
    }
    engine::Material* m = sharedMaterial.get();
    if (!m) {
        m = engine::Material::Create(shader, "TextureRenderer");
        m->color({1, 1, 1, 1});
        sharedMaterial = m;
        // Tells OnDestroy that this material was made here and has to be destroyed with the
        // component.
        isOwnerMaterial = true;
        if (meshRenderer) meshRenderer->sharedMaterial(m);
    } else if (m->shader() != shader) {
        // This also changes a material given from outside, so anything else that uses the same
        // material gets the new shader too.
        m->shader(shader);
    }
    if (width <= 0) width = t->width();
    if (height <= 0) height = t->height();
    // Has to come before UpdateMesh, which hides the renderer again when the scaled size is
    // unusable; the other way round an empty mesh would stay switched on.
    if (show && meshRenderer) meshRenderer->enabled(true);
    m->mainTexture(t);
    m->renderQueue(renderQueue > 0 ? renderQueue : -1);
    UpdateMesh();
    if (meshFilter) meshFilter->sharedMesh(mesh.get());
    // Set on every refresh, because a material given from outside has not passed through the
    // branch that makes one.
    if (meshRenderer) meshRenderer->sharedMaterial(m);
}

void TextureRenderer::UpdateMesh() {
    engine::Mesh* me = mesh.get();
    if (!me) return;
    // Emptied before the size check, so an unusable size leaves no old rectangle behind.
    me->Clear();
    const float w = scale * float(width) * 0.01f, h = scale * float(height) * 0.01f;
    if (!texmesh::GoodSize("TextureRenderer", *this, w, h)) {
        texmesh::Hide(meshRenderer);
        return;
    }
    // With scale 2 and 100 x 50 pixels, w is 2 and h is 1; centred, the rectangle starts at (-1,
    // -0.5) and ends at (1, 0.5).
    const engine::Vector3 start = isCenter ? engine::Vector3(-w / 2, -h / 2, 0) : engine::Vector3(0, 0, 0);
    std::vector<engine::Vector3> v;
    std::vector<engine::Vector2> uv;
    std::vector<int32_t> tri;
    texmesh::AppendRect(v, uv, tri, start, w, h);
    me->SetVertices(v);
    me->SetUVs(0, uv);
    me->SetIndices(tri, engine::MeshTopology::Triangles, 0, true);
}

void TextureRenderer::Awake() {
    Init();
    Refresh();
}

void TextureRenderer::OnDestroy() {
    if (isOwnerMaterial) engine::Object::DestroyImmediate(sharedMaterial.get());
    engine::Object::DestroyImmediate(mesh.get());
    sharedMaterial.reset();
    mesh.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTextureRenderer) {
    using BF::TextureRenderer;
    auto c = engine::ComponentClass<TextureRenderer>(m, "BF.TextureRenderer");
    // The material is open as a field, so scripts can supply their own; the filter, the renderer,
    // the mesh and the ownership flag are not registered.
    c.Base<engine::Behaviour>()
        .Field("texture", &TextureRenderer::texture)
        .Field("width", &TextureRenderer::width)
        .Field("height", &TextureRenderer::height)
        .Field("renderQueue", &TextureRenderer::renderQueue)
        .Field("isFourceRGB", &TextureRenderer::isFourceRGB)
        .Field("scale", &TextureRenderer::scale)
        .Field("isCenter", &TextureRenderer::isCenter)
        .Field("show", &TextureRenderer::show)
        .Field("sharedMaterial", &TextureRenderer::sharedMaterial)
        .Method(
            "get_SharedMaterial",
            +[](TextureRenderer& r) { return engine::Handle<engine::Material>(r.SharedMaterial()); })
        .Method("get_rect", &TextureRenderer::rect)
        .Method("Init", &TextureRenderer::Init)
        .Method("Refresh", &TextureRenderer::Refresh)
        .Method("UpdateMesh", &TextureRenderer::UpdateMesh);
}
