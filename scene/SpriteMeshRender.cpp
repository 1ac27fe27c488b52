/*
 * Fills a dynamic mesh from a cut-out record and shows it through a material made for this
 * component. Refresh runs Init itself, so either may be called first, and Init stops early once a
 * mesh filter is known. The mesh is made on the first Refresh, refilled by later ones and
 * destroyed with the component.
 */
#include "scene/SpriteMeshRender.h"

#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

void SpriteMeshRender::Init() {
    if (meshFilter) return;
    meshFilter = texmesh::GetOrAddFilter(sceneObject());
    meshRenderer = texmesh::GetOrAddRenderer(sceneObject());
    meshCollider = GetComponent<engine::MeshCollider>();
    if (engine::Material* m =
            texmesh::MakeMaterial("SpriteMeshRender", "Unlit/TransparentEx", {1, 1, 1, 1})) {
        sharedMaterial = m;
        if (meshRenderer) meshRenderer->sharedMaterial(m);
    }
    // Nothing is drawn until Refresh finds a texture and enables the renderer.
    texmesh::Hide(meshRenderer);
}

void SpriteMeshRender::Refresh() {
    Init();
    if (!mesh) {
        engine::Mesh* me = engine::Mesh::Create("SpriteMeshRender");
        me->MarkDynamic();
        mesh = me;
        if (meshFilter) meshFilter->sharedMesh(me);
    }
    if (spriteMesh.isSet()) spriteMesh.UpdateMesh(mesh.get());
    engine::Texture* t = texture.get();
    if (engine::MeshRenderer* r = meshRenderer.get()) r->enabled(t != nullptr);
    if (engine::Material* m = sharedMaterial.get()) m->mainTexture(t);
    if (engine::MeshCollider* c = meshCollider.get()) {
        // Comes after the fill, so the collider is handed the mesh with its new shape.
        c->sharedMesh(mesh.get());
        c->convex(false);
    }
}

void SpriteMeshRender::OnDestroy() {
    UITools::Destroy(mesh.get());
    // With the handle cleared, the test in Refresh sees no mesh instead of the destroyed one.
    mesh.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpriteMeshRender) {
    using BF::SpriteMeshRender;
    auto c = engine::ComponentClass<SpriteMeshRender>(m, "BF.SpriteMeshRender");
    c.Base<BF::DiamondChildren>()
        .Field("texture", &SpriteMeshRender::texture)
        .Field("spriteMesh", &SpriteMeshRender::spriteMesh)
        .Method(
            "get_SharedMaterial",
            +[](SpriteMeshRender& r) { return engine::Handle<engine::Material>(r.SharedMaterial()); })
        .Method("Init", &SpriteMeshRender::Init)
        .Method("Refresh", &SpriteMeshRender::Refresh);
}
