/*
 * Builds a row of equal textured rectangles into one dynamic mesh and draws it with a material of
 * its own. Init creates the material and mesh once; Refresh picks the shader, checks size, count
 * and offsets, then rebuilds the geometry from nothing. Input that fails a check ends with an
 * empty mesh and a disabled renderer. The vertex, UV and index lists are static, so each build has
 * to leave them empty for the next strip.
 */
#include "scene/TMRenderer.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/render/Shader.h"
#include "grids/QuadRenderer.h"
#include "runtime/Registry.h"
#include "scene/TextureMeshParts.h"

namespace BF {

// Finds or adds the renderer on first use, so Refresh can hide a strip that has no texture before
// Init has run.
engine::MeshRenderer* TMRenderer::meshRenderer() {
    if (!meshRenderer_) meshRenderer_ = texmesh::GetOrAddRenderer(sceneObject());
    return meshRenderer_.get();
}

void TMRenderer::Init() {
    if (isInit) return;
    isInit = true;
    engine::Material* m = engine::Material::Create(engine::Shader::Find("Unlit/Texture"), "TMRenderer");
    m->renderQueue(kRenderQueue);
    m->mainTexture(t2d.get());
    material = m;
    if (engine::MeshRenderer* r = meshRenderer()) r->sharedMaterial(m);
    engine::Mesh* me = engine::Mesh::Create("TMRenderer");
    me->MarkDynamic();
    mesh = me;
    meshFilter_ = texmesh::GetOrAddFilter(sceneObject());
    if (meshFilter_) meshFilter_->sharedMesh(me);
}

void TMRenderer::mainTexture(engine::Texture* texture) {
    if (t2d.get() == texture) return;
    Init();
    t2d = texture;
    // Refresh returns early on a null texture without touching the material, so this line is what
    // takes the old texture off it.
    if (engine::Material* m = material.get()) m->mainTexture(texture);
    Refresh();
}

bool TMRenderer::GetTextureSize(int32_t& w, int32_t& h) const {
    const engine::Texture* t = t2d.get();
    if (!t) {
        w = h = 0;
        return false;
    }
    // Each side falls back on its own: a src_width of 64 and src_height of 0 on a 256 × 128
    // texture give 64 × 128.
    w = src_width > 0 ? src_width : t->width();
    h = src_height > 0 ? src_height : t->height();
    return true;
}

void TMRenderer::AddRect(std::vector<engine::Vector3>& vertexs, std::vector<engine::Vector2>& uvs,
                         std::vector<int32_t>& indexs, float x, float y, float width, float height,
                         bool isFlipX, bool isFlipY) {
    // Indices count from the vertices already in the list, so calls can be chained: the second
    // rectangle has n = 4 and adds 4, 7, 5, 5, 7, 6.
    const int32_t n = int32_t(vertexs.size());
    const float hw = width / 2, hh = height / 2;
    vertexs.insert(vertexs.end(),
                   {{x - hw, y - hh, 0}, {x + hw, y - hh, 0}, {x + hw, y + hh, 0}, {x - hw, y + hh, 0}});
    // A flip swaps the texture coordinates and leaves the corners in place, so the winding of the
    // triangles stays the same.
    const float l = isFlipX ? 1.0f : 0.0f, r = 1 - l, b = isFlipY ? 1.0f : 0.0f, t = 1 - b;
    uvs.insert(uvs.end(), {{l, b}, {r, b}, {r, t}, {l, t}});
    indexs.insert(indexs.end(), {n, n + 3, n + 1, n + 1, n + 3, n + 2});
}

void TMRenderer::Refresh() {
    engine::Texture* t = t2d.get();
    if (!t) {
        if (engine::MeshRenderer* r = meshRenderer()) r->enabled(false);
        return;
    }
    Init();
    engine::Material* m = material.get();
    engine::Mesh* me = mesh.get();
    if (!m || !me) return;
    engine::Shader* shader =
        QuadRenderer::IsHasAlpha(t) ? QuadRenderer::Unlit_Transparent() : QuadRenderer::Unlit_Texture();
    if (m->shader() != shader) {
        // The engine puts the queue back to the shader's with a new shader.
        m->shader(shader);
        m->renderQueue(kRenderQueue);
    }
    m->mainTexture(t);
    int32_t pw = 0, ph = 0;
    GetTextureSize(pw, ph);
    const float w = float(pw) * 0.01f, h = float(ph) * 0.01f;
    bool good = texmesh::GoodSize("TMRenderer", *this, w, h);
    // A count of 0 is valid and makes an empty strip without an error. The upper limit keeps the
    // vertex indices within 16 bits.
    if (good && (count < 0 || count > kMaxCount)) {
        Log::Error("TMRenderer '{0}': a count of {1} is outside 0..{2}; nothing is drawn", name(), count,
                   kMaxCount);
        good = false;
    }
    // The last copy's centre: offsets that are no numbers, or that step past
    // the float range, make no strip.
    const float lastX = float(count > 0 ? count - 1 : 0) * offsetX;
    // The last copy lies furthest out, so testing it covers those before it. With a single copy
    // the factor is 0, yet 0 times an infinite offset is not a number, so such an offset is
    // refused even then.
    const float lastY = float(count > 0 ? count - 1 : 0) * offsetY;
    if (good && (!std::isfinite(lastX) || !std::isfinite(lastY))) {
        Log::Error("TMRenderer '{0}': an offset of ({1}, {2}) over {3} copies places none; nothing is drawn",
                   name(), offsetX, offsetY, count);
        good = false;
    }
    // Cleared before the result of the checks is used, so a refused strip does not keep its old
    // geometry.
    me->Clear();
    if (!good) {
        if (engine::MeshRenderer* r = meshRenderer()) r->enabled(false);
        return;
    }
    try {
        for (int32_t i = 0; i < count; ++i)
            AddRect(Vertexs, Uvs, Indexs, float(i) * offsetX, float(i) * offsetY, w, h, false, false);
        if (!me->SetVertices(Vertexs) || !me->SetUVs(0, Uvs) ||
            !me->SetIndices(Indexs, engine::MeshTopology::Triangles, 0, true)) {
            Log::Error("TMRenderer '{0}': the mesh refused the strip of {1} copies; nothing is drawn", name(),
                       count);
            // One of the three calls may have succeeded before another failed, so the half-filled
            // mesh is emptied.
            me->Clear();
            good = false;
        }
    } catch (...) {
        // A failed allocation would otherwise leave this strip's vertices in the shared lists, and
        // the next strip built would include them.
        Vertexs.clear(), Uvs.clear(), Indexs.clear();
        throw;
    }
    // Clearing keeps the vectors' capacity, so later builds can reuse the memory.
    Vertexs.clear(), Uvs.clear(), Indexs.clear();
    if (engine::MeshRenderer* r = meshRenderer()) r->enabled(good);
}

void TMRenderer::Start() {
    // Refresh skips Init while there is no texture; calling it here makes the material and mesh in
    // that case too.
    Init();
    Refresh();
}

void TMRenderer::OnDestroy() {
    // Init created this material for this component, so it is destroyed along with it.
    engine::Object::DestroyImmediate(material.get());
    material.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTMRenderer) {
    using BF::TMRenderer;
    auto c = engine::ComponentClass<TMRenderer>(m, "BF.TMRenderer");
    c.Base<engine::Behaviour>()
        .Field("t2d", &TMRenderer::t2d)
        .Field("offsetX", &TMRenderer::offsetX)
        .Field("offsetY", &TMRenderer::offsetY)
        .Field("count", &TMRenderer::count)
        .Field("src_width", &TMRenderer::src_width)
        .Field("src_height", &TMRenderer::src_height)
        .Method(
            "get_mainTexture",
            +[](TMRenderer& r) { return engine::Handle<engine::Texture>(r.mainTexture()); })
        .Method(
            "set_mainTexture",
            +[](TMRenderer& r, engine::Handle<engine::Texture> t) { r.mainTexture(t.get()); })
        .Method(
            "get_meshRenderer",
            +[](TMRenderer& r) { return engine::Handle<engine::MeshRenderer>(r.meshRenderer()); })
        .Method("Init", &TMRenderer::Init)
        .Method("Refresh", &TMRenderer::Refresh);
}
