/*
 * Builds a component's mesh from lists that a subclass fills, and optionally runs a late step each
 * time the timer manager calls it. A rebuild finds the renderer parts, makes the material and mesh
 * if absent, lets OnSetMesh fill the lists, then loads them into the mesh. The lists are static,
 * so one rebuild must end before another starts. The late step is tied to enabling and disabling,
 * through a handle that also tells the callback whether it is still wanted.
 */
#include "grids/CustomMeshRenderBase.h"

#include <exception>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

// Keeps parts already held, then prefers existing ones on the object over adding new ones. Without
// a scene object both stay unset, which is why the rebuild tests them before use.
void CustomMeshRenderBase::FindRenderer() {
    engine::SceneObject* go = sceneObject();
    if (!go) return;
    if (!meshFilter) {
        meshFilter = go->GetComponent<engine::MeshFilter>();
        if (!meshFilter) meshFilter = go->AddComponent<engine::MeshFilter>();
    }
    if (!meshRenderer) {
        meshRenderer = go->GetComponent<engine::MeshRenderer>();
        if (!meshRenderer) meshRenderer = go->AddComponent<engine::MeshRenderer>();
    }
}

// clear() keeps the vectors' capacity, so later rebuilds reuse the memory.
void CustomMeshRenderBase::ClearLists() noexcept {
    points.clear();
    uvs.clear();
    indexs.clear();
    color32s.clear();
}

void CustomMeshRenderBase::UpdateMeshData() {
    FindRenderer();
    if (!material) {
        material = engine::Material::Create(ShaderUtils::DiamondEdgeShader(), "CustomMeshRenderBase");
        if (meshRenderer) meshRenderer->sharedMaterial(material.get());
    }
    // Runs on every rebuild, so a colour set through materialColor lasts only until the next one;
    // change mainColor to keep it.
    if (material) material->color(mainColor);
    if (!mesh) {
        mesh = engine::Mesh::Create("CustomMeshRenderBase");
        mesh->MarkDynamic();
        if (meshFilter) meshFilter->sharedMesh(mesh.get());
    }
    ClearLists();
    try {
        engine::MeshTopology topology = engine::MeshTopology::Triangles;
        OnSetMesh(topology, points, uvs, indexs, color32s);
        engine::Mesh* m = mesh.get();
        // Cleared only after OnSetMesh has returned: if that throws, the old mesh is still intact.
        m->Clear();
        // 16-bit indices reach 65,536 vertices; a larger mesh takes 32 bits.
        m->indexFormat(points.size() > size_t(engine::Mesh::kMaxVertices16) ? engine::IndexFormat::UInt32
                                                                            : engine::IndexFormat::UInt16);
        m->SetVertices(points);
        m->SetColors(color32s);
        m->SetUVs(0, uvs);
        m->SetIndices(indexs, topology, 0, true);
    } catch (...) {
        ClearLists();
        throw;
    }
    ClearLists();
}

engine::Color CustomMeshRenderBase::materialColor() const {
    if (!material) {
        Log::Error("CustomMeshRenderBase.materialColor: no material before the first rebuild");
        return engine::Color(1, 1, 1, 1);
    }
    return material->color();
}

void CustomMeshRenderBase::materialColor(engine::Color c) {
    if (!material) {
        Log::Error("CustomMeshRenderBase.materialColor: no material before the first rebuild");
        return;
    }
    material->color(c);
}

// An override in a subclass must call this one, or the material and mesh are left behind.
void CustomMeshRenderBase::OnDestroy() {
    // What this component made lives as long as it does.
    if (engine::Material* m = material.get()) engine::Object::Destroy(m);
    if (engine::Mesh* m = mesh.get()) engine::Object::Destroy(m);
    material.reset();
    mesh.reset();
}

void CustomMeshRenderBaseAndLateUpdate::OnEnable() {
    Register();
}
void CustomMeshRenderBaseAndLateUpdate::OnDisable() {
    Cancel();
}

void CustomMeshRenderBaseAndLateUpdate::Register() {
    // Dropping an earlier registration first keeps it to one per component.
    Cancel();
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("CustomMeshRenderBaseAndLateUpdate: no TimerMgrObj; the late step is not registered");
        return;
    }
    // The callback holds a handle, not this, because it may be called after the component is gone.
    engine::Handle<CustomMeshRenderBaseAndLateUpdate> self(this);
    lateupdate_frame = mgr->AddLateUpdate(2, [self]() -> bool {
        CustomMeshRenderBaseAndLateUpdate* c = self.get();
        if (!c || !c->lateupdate_frame) return false;
        try {
            c->CustomLateUpdate();
        } catch (...) {
            // The manager logs the failure and drops the predicate; the handle
            // is forgotten here so the next enable registers again and
            // nothing cancels a frame that may serve another callback.
            if (self.get()) c->lateupdate_frame = nullptr;
            throw;
        }
        return true;
    });
}

// Also runs when nothing is registered. Emptying the handle makes a callback that still arrives
// return false without calling CustomLateUpdate.
void CustomMeshRenderBaseAndLateUpdate::Cancel() {
    lateupdate_frame.Cannel();
    lateupdate_frame = nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCustomMeshRenderBase) {
    engine::ComponentClass<BF::CustomMeshRenderBase>(m, "BF.CustomMeshRenderBase")
        .Base<engine::Behaviour>()
        .Field("mainColor", &BF::CustomMeshRenderBase::mainColor)
        .Method("UpdateMeshData", &BF::CustomMeshRenderBase::UpdateMeshData);
    // LateUpdateNow is the public way to run the protected CustomLateUpdate outside its turn.
    engine::ComponentClass<BF::CustomMeshRenderBaseAndLateUpdate>(m, "BF.CustomMeshRenderBaseAndLateUpdate")
        .Base<BF::CustomMeshRenderBase>()
        .Method("LateUpdateNow", &BF::CustomMeshRenderBaseAndLateUpdate::LateUpdateNow);
}
