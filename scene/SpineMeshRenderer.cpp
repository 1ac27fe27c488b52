/*
 * Swaps the frame an object displays by trading one shared record for another. SetSpineName lets
 * go of the old record, makes sure the mesh parts exist, takes a counted record and wires its mesh
 * and material in. Start replays the stored name, and OnDestroy gives the record back.
 */
#include "scene/SpineMeshRenderer.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void SpineMeshRenderer::Awake() {
    MakeSureOfParts();
}

// Also called from SetSpineName, so a name can be set before Awake has run; parts already assigned
// are kept.
void SpineMeshRenderer::MakeSureOfParts() {
    engine::SceneObject* go = sceneObject();
    if (!meshRenderer) {
        meshRenderer = go->GetComponent<engine::MeshRenderer>();
        if (!meshRenderer) meshRenderer = go->AddComponent<engine::MeshRenderer>();
    }
    if (!meshFilter) {
        meshFilter = go->GetComponent<engine::MeshFilter>();
        if (!meshFilter) meshFilter = go->AddComponent<engine::MeshFilter>();
    }
}

void SpineMeshRenderer::ReleaseData() {
    // currentData is emptied before SubRef, so each counted use is given back once and a repeated
    // call does nothing.
    rt::Ref<SpineFrameCombine::Data> held = std::move(currentData);
    currentData = nullptr;
    if (held) held->SubRef();
}

void SpineMeshRenderer::SetSpineName(const std::string& name) {
    // Releasing first means that a sole user setting the same name again has its frame baked anew.
    ReleaseData();
    MakeSureOfParts();
    spineName = name;
    rt::Ref<SpineFrameCombine::Data> d;
    if (!name.empty()) d = SpineFrameCombine::GetOrCreate(skeletonDataAsset.get(), name);
    if (!d) {
        sceneObject()->SetActive(false);
        return;
    }
    currentData = d;
    sharedMaterial = d->material;
    if (engine::MeshFilter* f = meshFilter.get()) f->sharedMesh(d->mesh.get());
    if (engine::MeshRenderer* r = meshRenderer.get()) r->sharedMaterial(d->material.get());
    sceneObject()->SetActive(true);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpineMeshRenderer) {
    using BF::SpineMeshRenderer;
    engine::ComponentClass<SpineMeshRenderer>(m, "BF.SpineMeshRenderer")
        .Base<engine::Behaviour>()
        .Field("meshRenderer", &SpineMeshRenderer::meshRenderer)
        .Field("meshFilter", &SpineMeshRenderer::meshFilter)
        .Field("skeletonDataAsset", &SpineMeshRenderer::skeletonDataAsset)
        .Field("sharedMaterial", &SpineMeshRenderer::sharedMaterial)
        .Field("spineName", &SpineMeshRenderer::spineName)
        .Method("SetSpineName", &SpineMeshRenderer::SetSpineName)
        .Method("ReleaseData", &SpineMeshRenderer::ReleaseData);
}
