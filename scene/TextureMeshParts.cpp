/*
 * Builds what the texture mesh renderers share. A component first calls InitParts, which finds or
 * adds the filter and renderer, makes the material and an empty dynamic mesh and leaves the
 * renderer hidden; each RefreshParts then settles the size, shows the renderer and refills that
 * same mesh through AppendRect. The free helpers keep no state of their own, so renderers that do
 * not derive from TextureRectParts use them as well.
 */
#include "scene/TextureMeshParts.h"

#include <cmath>

#include "core/log/Log.h"
#include "resources/assets/ShaderLoad.h"

namespace BF {

namespace texmesh {

void AppendRect(std::vector<engine::Vector3>& vertices, std::vector<engine::Vector2>& uvs,
                std::vector<int32_t>& triangles, engine::Vector3 s, float w, float h, bool flipX) {
    // Read before the vertices are pushed, so the indices point at this rectangle's own corners.
    // With 4 vertices already present the triangles become 4, 6, 7 and 4, 7, 5, both clockwise
    // with x to the right and y up.
    const int32_t n = int32_t(vertices.size());
    vertices.push_back(s);
    vertices.push_back({s.x + w, s.y, s.z});
    vertices.push_back({s.x, s.y + h, s.z});
    vertices.push_back({s.x + w, s.y + h, s.z});
    if (flipX) {
        uvs.insert(uvs.end(), {{1, 0}, {0, 0}, {1, 1}, {0, 1}});
    } else {
        uvs.insert(uvs.end(), {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    }
    triangles.insert(triangles.end(), {n, n + 2, n + 3, n, n + 3, n + 1});
}

bool GoodSize(const char* who, const engine::Object& owner, float w, float h) {
    // The finite test is needed beside the comparison with 0: infinity would pass the latter.
    if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) return true;
    Log::Error("{0} '{1}': a size of {2} x {3} units makes no mesh; nothing is drawn", who, owner.name(), w,
               h);
    return false;
}

engine::MeshFilter* GetOrAddFilter(engine::SceneObject* go) {
    if (!go) return nullptr;
    auto* f = go->GetComponent<engine::MeshFilter>();
    return f ? f : go->AddComponent<engine::MeshFilter>();
}

engine::MeshRenderer* GetOrAddRenderer(engine::SceneObject* go) {
    if (!go) return nullptr;
    auto* r = go->GetComponent<engine::MeshRenderer>();
    return r ? r : go->AddComponent<engine::MeshRenderer>();
}

engine::Material* MakeMaterial(const char* who, const std::string& shaderName, engine::Color color) {
    engine::Shader* shader = ShaderLoad::Find(shaderName);
    if (!shader) {
        Log::Error("{0}: no shader \"{1}\"; the renderer gets no material and draws nothing", who,
                   shaderName);
        return nullptr;
    }
    engine::Material* m = engine::Material::Create(shader, who);
    m->color(color);
    return m;
}

void Hide(const engine::Handle<engine::MeshRenderer>& renderer) {
    if (engine::MeshRenderer* r = renderer.get()) r->enabled(false);
}

}  // namespace texmesh

void TextureRectParts::InitParts(engine::SceneObject* go, const char* who, const char* shaderName,
                                 engine::Color color) {
    // Makes repeated calls cheap: Refresh runs Init each time, and without this test each refresh
    // would make another material and mesh.
    if (meshFilter) return;
    meshFilter = texmesh::GetOrAddFilter(go);
    meshRenderer = texmesh::GetOrAddRenderer(go);
    if (engine::Material* m = texmesh::MakeMaterial(who, shaderName, color)) {
        sharedMaterial = m;
        if (meshRenderer) meshRenderer->sharedMaterial(m);
    }
    texmesh::Hide(meshRenderer);
    engine::Mesh* me = engine::Mesh::Create(who);
    me->MarkDynamic();
    mesh = me;
    if (meshFilter) meshFilter->sharedMesh(me);
}

bool TextureRectParts::RefreshParts(const engine::Object& owner, const char* who) {
    engine::Texture* t = texture.get();
    if (!t) {
        texmesh::Hide(meshRenderer);
        return false;
    }
    engine::Material* m = sharedMaterial.get();
    if (!m) return false;
    // The settled size is stored back, so a later texture of another size keeps these measures
    // until the field is set to 0 or less. A 256 x 128 texture gives 2.56 x 1.28 units.
    if (width <= 0) width = t->width();
    if (height <= 0) height = t->height();
    const float w = float(width) * 0.01f, h = float(height) * 0.01f;
    if (!texmesh::GoodSize(who, owner, w, h)) {
        texmesh::Hide(meshRenderer);
        if (mesh) mesh->Clear();
        return false;
    }
    if (show && meshRenderer) meshRenderer->enabled(true);
    m->mainTexture(t);
    if (engine::Mesh* me = mesh.get()) {
        std::vector<engine::Vector3> v;
        std::vector<engine::Vector2> uv;
        std::vector<int32_t> tri;
        texmesh::AppendRect(v, uv, tri, {0, 0, 0}, w, h);
        // The old rectangle goes first; the indices come last because they refer to the vertices
        // just set.
        me->Clear();
        me->SetVertices(v);
        me->SetUVs(0, uv);
        me->SetIndices(tri, engine::MeshTopology::Triangles, 0, true);
        if (meshFilter) meshFilter->sharedMesh(me);
    }
    return true;
}

}  // namespace BF
