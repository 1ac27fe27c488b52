/*
 * Makes one object mirror another skeleton's mesh by listening to its rebuilds instead of
 * animating anything itself. Enabling subscribes, each rebuild hands over the source's current
 * mesh, and disabling unsubscribes. The material copy is made once and outlives disabling;
 * OnDestroy frees it, while the mesh stays the source's.
 */
#include "scene/SpineCopy.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void SpineCopy::OnEnable() {
    engine::SkeletonAnimation* s = skeletonAnimation.get();
    if (!s) {
        Log::Error("SpineCopy: {0} has no skeleton to copy", sceneObject()->name());
        return;
    }
    // The listener holds a handle, not a bare pointer, so a rebuild arriving after this copy is
    // destroyed finds null and does nothing.
    engine::Handle<SpineCopy> self(this);
    listener_ = s->AddRebuildListener([self](engine::SkeletonAnimation& source) {
        if (SpineCopy* c = self.get()) c->OnRebuild(source);
    });
    // Remembers the skeleton actually subscribed to: the public skeletonAnimation may point
    // elsewhere by the time OnDisable removes the listener.
    listened_ = s;
}

void SpineCopy::OnDisable() {
    if (engine::SkeletonAnimation* s = listened_.get()) s->RemoveRebuildListener(listener_);
    listener_ = nullptr;
    listened_.reset();
}

void SpineCopy::OnDestroy() {
    if (engine::Material* m = sharedMaterial.get()) engine::Object::DestroyImmediate(m);
    sharedMaterial.reset();
}

void SpineCopy::OnRebuild(engine::SkeletonAnimation& source) {
    if (!meshRenderer) meshRenderer = sceneObject()->GetComponent<engine::MeshRenderer>();
    if (!meshFilter) meshFilter = sceneObject()->GetComponent<engine::MeshFilter>();
    if (!meshRenderer || !meshFilter) {
        // Logged once per copy, since this runs on every rebuild.
        if (!reported_)
            Log::Error("SpineCopy: {0} has no mesh renderer or mesh filter", sceneObject()->name());
        reported_ = true;
        return;
    }
    // A source without a material leaves this unset, so the next rebuild tries again.
    if (!sharedMaterial) {
        const engine::MeshRenderer* from = source.meshRenderer();
        if (const engine::Material* src = from ? from->sharedMaterial() : nullptr) {
            engine::Material* copy = engine::Material::Create(src);
            if (engine::Shader* shader = ShaderLoad::Find("Spine/SkeletonEx"))
                copy->shader(shader);
            else
                Log::Error("SpineCopy: no shader \"Spine/SkeletonEx\"; the copy keeps its source's shader");
            copy->renderQueue(3500);
            engine::Color c = copy->color();
            c.a = 0.65f;
            copy->color(c);
            sharedMaterial = copy;
            meshRenderer->sharedMaterial(copy);
        }
    }
    meshFilter->sharedMesh(source.currentMesh());
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSpineCopy) {
    using BF::SpineCopy;
    engine::ComponentClass<SpineCopy>(m, "BF.SpineCopy")
        .Base<engine::Behaviour>()
        .Field("meshRenderer", &SpineCopy::meshRenderer)
        .Field("meshFilter", &SpineCopy::meshFilter)
        .Field("skeletonAnimation", &SpineCopy::skeletonAnimation);
}
