/*
 * Collects rectangles of one texture and draws them as a single mesh that also serves the
 * collider. Add and Clear only change the list and raise the dirty flag; the picture changes when
 * Refresh runs. Refresh makes sure Init has run, settles the one size that all entries share, has
 * UpdateMesh rebuild everything from the list, and then hands the mesh to the filter and collider.
 */
#include "scene/TexturesMeshRender.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

void TexturesMeshRender::Init() {
    if (meshFilter) return;
    meshFilter = texmesh::GetOrAddFilter(sceneObject());
    meshRenderer = texmesh::GetOrAddRenderer(sceneObject());
    meshCollider = GetComponent<engine::MeshCollider>();
    // The flag belongs to the component, so the message comes once even if Init gets this far
    // again. A missing collider does not stop the setup, and Refresh looks for one again.
    if (!meshCollider && !reportedNoCollider_) {
        reportedNoCollider_ = true;
        Log::Error(
            "TexturesMeshRender '{0}': no MeshCollider on its object; it draws, but nothing can be hit",
            name());
    }
    if (engine::Material* m =
            texmesh::MakeMaterial("TexturesMeshRender", "Unlit/TransparentEx", {1, 1, 1, 1})) {
        sharedMaterial = m;
        if (meshRenderer) meshRenderer->sharedMaterial(m);
    }
    texmesh::Hide(meshRenderer);
    // The mesh stays with the component for now; Refresh gives it to the filter once there is
    // something to draw.
    engine::Mesh* me = engine::Mesh::Create("TexturesMeshRender");
    me->MarkDynamic();
    mesh = me;
}

void TexturesMeshRender::Add(engine::Vector3 start, bool isFlipX) {
    shows.push_back({start, isFlipX});
    isDirty = true;
}

void TexturesMeshRender::Clear() {
    shows.clear();
    isDirty = true;
}

void TexturesMeshRender::Refresh() {
    // Lowered before the early returns, so a refresh that ends up hiding the renderer also counts
    // as having dealt with the changes.
    isDirty = false;
    Init();
    engine::Texture* t = texture.get();
    // No entries is a normal state, so the renderer is hidden without a log line.
    if (!t || shows.empty()) {
        texmesh::Hide(meshRenderer);
        return;
    }
    if (width <= 0) width = t->width();
    if (height <= 0) height = t->height();
    // Checked once for all entries, since width and height are common to them; only start and
    // mirroring differ.
    if (!texmesh::GoodSize("TexturesMeshRender", *this, float(width) * 0.01f, float(height) * 0.01f)) {
        texmesh::Hide(meshRenderer);
        if (mesh) mesh->Clear();
        return;
    }
    if (show && meshRenderer) meshRenderer->enabled(true);
    if (engine::Material* m = sharedMaterial.get()) m->mainTexture(t);
    UpdateMesh();
    if (meshFilter) meshFilter->sharedMesh(mesh.get());
    if (!meshCollider) meshCollider = GetComponent<engine::MeshCollider>();  // added since
    // Comes after UpdateMesh, so the collider is given the mesh with the current entries in it.
    if (engine::MeshCollider* c = meshCollider.get()) c->sharedMesh(mesh.get());
}

void TexturesMeshRender::AddRect(const Data& data, std::vector<engine::Vector3>& vertices,
                                 std::vector<engine::Vector2>& uvs, std::vector<int32_t>& triangles) const {
    // The entry's start is the lower left corner, and its z is kept for all four corners.
    texmesh::AppendRect(vertices, uvs, triangles, data.start, float(width) * 0.01f, float(height) * 0.01f,
                        data.isFlipX);
}

void TexturesMeshRender::UpdateMesh() {
    engine::Mesh* me = mesh.get();
    if (!me) return;
    me->Clear();
    if (shows.empty()) return;
    // 4 vertices an entry; past 16-bit reach the mesh takes 32-bit indices.
    const size_t vertices = shows.size() * 4;
    // The format is chosen before any data is set, because the indices have to reach the last
    // vertex. Three entries need 12 vertices and 18 indices; the largest index is then 11.
    me->indexFormat(vertices > size_t(engine::Mesh::kMaxVertices16) ? engine::IndexFormat::UInt32
                                                                    : engine::IndexFormat::UInt16);
    std::vector<engine::Vector3> v;
    std::vector<engine::Vector2> uv;
    std::vector<int32_t> tri;
    v.reserve(vertices);
    uv.reserve(vertices);
    tri.reserve(shows.size() * 6);
    // AppendRect numbers its indices from the vertices already in the list, so all entries can
    // share these three lists, in the order they were added.
    for (const Data& d : shows) AddRect(d, v, uv, tri);
    // The calls stop at the first refusal. Clearing afterwards keeps a half-filled mesh, such as
    // vertices without indices, from staying in use.
    if (!me->SetVertices(v) || !me->SetUVs(0, uv) ||
        !me->SetIndices(tri, engine::MeshTopology::Triangles, 0, true)) {
        Log::Error("TexturesMeshRender '{0}': the mesh refused the {1} entries; nothing is drawn", name(),
                   shows.size());
        me->Clear();
    }
}

void TexturesMeshRender::Awake() {
    Init();
    Refresh();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTexturesMeshRender) {
    using BF::TexturesMeshRender;
    auto c = engine::ComponentClass<TexturesMeshRender>(m, "BF.TexturesMeshRender");
    // The list itself is not registered; scripts change it through Add and Clear, which also raise
    // the dirty flag.
    c.Base<BF::DiamondChildren>()
        .Field("texture", &TexturesMeshRender::texture)
        .Field("width", &TexturesMeshRender::width)
        .Field("height", &TexturesMeshRender::height)
        .Field("show", &TexturesMeshRender::show)
        .Field("isDirty", &TexturesMeshRender::isDirty)
        .Method(
            "get_SharedMaterial",
            +[](TexturesMeshRender& r) { return engine::Handle<engine::Material>(r.SharedMaterial()); })
        .Method("Init", &TexturesMeshRender::Init)
        .Method("Refresh", &TexturesMeshRender::Refresh)
        .Method("Add", &TexturesMeshRender::Add)
        .Method("Clear", &TexturesMeshRender::Clear)
        .Method("UpdateMesh", &TexturesMeshRender::UpdateMesh);
}
