/*
 * Poses the animators under a root, bakes its skinned meshes and rebuilds them as plain mesh
 * children of this component. Refresh clears the previous bake and then runs GetSkeletonMesh,
 * which hands each baked mesh to Add through a callback before the next one is baked. The
 * component tracks meshes and children by handle, so entries destroyed elsewhere are skipped
 * during cleanup.
 */
#include "scene/GetSkeletonAnimMesh.h"

#include "core/log/Log.h"
#include "engine/animation/Animator.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Renderer.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void GetSkeletonAnimMesh::Refresh(engine::Transform* root, const std::string& animName, float time) {
    for (const engine::Handle<engine::SceneObject>& c : childs)
        if (engine::SceneObject* go = c.get()) engine::Object::Destroy(go);
    childs.clear();
    DestroyMesh();
    // The old bake is dropped and this object hidden before the root is checked, so a null root
    // leaves no children shown, just a logged error.
    if (engine::SceneObject* hide = disableRoot.get()) hide->SetActive(false);
    // The callback holds a handle instead of a raw pointer, because the component could be
    // destroyed during the bake. A mesh that then has no owner is destroyed on the spot.
    engine::Handle<GetSkeletonAnimMesh> self(this);
    GetSkeletonMesh(root, animName, time, [self](engine::SkinnedMeshRenderer* r, engine::Mesh* mesh) {
        if (GetSkeletonAnimMesh* g = self.get())
            g->Add(r, mesh);
        else
            engine::Object::DestroyImmediate(mesh);
    });
}

void GetSkeletonAnimMesh::GetSkeletonMesh(
    engine::Transform* root, const std::string& name, float time,
    const std::function<void(engine::SkinnedMeshRenderer*, engine::Mesh*)>& onMesh) {
    if (!root) {
        Log::Error("GetSkeletonAnimMesh.GetSkeletonMesh: no root to bake");
        return;
    }
    std::vector<engine::Animator*> animators;
    root->sceneObject()->GetComponentsInChildren(animators, true);
    // Only animators that were enabled are remembered. Those already off are posed as well, but
    // stay off afterwards.
    std::vector<engine::Handle<engine::Animator>> paused;
    for (engine::Animator* a : animators) {
        if (a->enabled()) {
            a->enabled(false);
            paused.emplace_back(a);
        }
        // Rebound first: a rebind goes back to the default state, so after
        // the play it would bake that state instead of `name`.
        a->Rebind();
        a->Play(name);
        a->Step(time);
    }
    // Renderers are gathered after the posing and held by handle, since a callback may destroy
    // some of them while the loop runs.
    std::vector<engine::SkinnedMeshRenderer*> renderers;
    root->sceneObject()->GetComponentsInChildren(renderers, true);
    std::vector<engine::Handle<engine::SkinnedMeshRenderer>> live(renderers.begin(), renderers.end());
    for (const engine::Handle<engine::SkinnedMeshRenderer>& h : live) {
        engine::SkinnedMeshRenderer* r = h.get();
        if (!r) continue;  // a callback destroyed it
        engine::Mesh* mesh = engine::Mesh::Create(r->name());
        if (!r->BakeMesh(mesh)) {
            engine::Object::DestroyImmediate(mesh);
            continue;
        }
        if (onMesh) {
            try {
                onMesh(r, mesh);
            } catch (const std::exception& e) {
                // A standard exception costs just this one callback: the remaining renderers are
                // still baked and the paused animators are still switched on below.
                Log::Error("GetSkeletonAnimMesh: a mesh callback failed: {0}", e.what());
            }
        }
    }
    for (const engine::Handle<engine::Animator>& h : paused)
        if (engine::Animator* a = h.get()) a->enabled(true);
}

void GetSkeletonAnimMesh::Add(engine::SkinnedMeshRenderer* renderer, engine::Mesh* mesh) {
    if (!renderer || !mesh) return;
    // The mesh is recorded before the child is built, so DestroyMesh can reach it from here on.
    meshs.emplace_back(mesh);
    engine::SceneObject* go = engine::SceneObject::Create(renderer->sceneObject()->name());
    go->transform()->SetParent(transform(), false);
    go->transform()->localPosition(renderer->transform()->localPosition());
    go->transform()->localRotation(renderer->transform()->localRotation());
    go->transform()->localScale(engine::Vector3::one());
    go->AddComponent<engine::MeshFilter>()->sharedMesh(mesh);
    go->AddComponent<engine::MeshRenderer>()->sharedMaterial(material.get());
    go->SetActive(true);
    childs.emplace_back(go);
}

void GetSkeletonAnimMesh::DestroyMesh() {
    for (const engine::Handle<engine::Mesh>& h : meshs)
        if (engine::Mesh* m = h.get()) engine::Object::DestroyImmediate(m);
    meshs.clear();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGetSkeletonAnimMesh) {
    using BF::GetSkeletonAnimMesh;
    // The registered Refresh takes a handle and a string by value and unwraps them; a handle to a
    // destroyed root arrives as null and ends in the logged error.
    engine::ComponentClass<GetSkeletonAnimMesh>(m, "BF.GetSkeletonAnimMesh")
        .Base<engine::Behaviour>()
        .Field("material", &GetSkeletonAnimMesh::material)
        .Field("disableRoot", &GetSkeletonAnimMesh::disableRoot)
        .Method(
            "Refresh", +[](GetSkeletonAnimMesh& g, engine::Handle<engine::Transform> root, std::string name,
                           float time) { g.Refresh(root.get(), name, time); })
        .Method("DestroyMesh", &GetSkeletonAnimMesh::DestroyMesh);
}
