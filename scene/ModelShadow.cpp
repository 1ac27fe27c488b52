/*
 * Keeps a model's materials registered with ShadowUpdate for as long as the component is enabled.
 * Awake prepares what registration needs, the plane transform and the material list; OnEnable then
 * registers them and OnDisable takes them out. The animation methods stand apart from this and
 * work on the animators found below the model at the time of the call.
 */
#include "scene/ModelShadow.h"

#include "core/uitools/UITools.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

// New fixes each array's length, so one more default needs a larger length as well as its Set.
ModelShadow::ModelShadow() {
    exportAnimNames = rt::ArrayOf<std::string>::New(2);
    exportAnimNames.Set(0, "Run");
    exportAnimNames.Set(1, "Idle01");
    angles = rt::ArrayOf<float>::New(3);
    angles.Set(0, 45.0f);
    angles.Set(1, 135.0f);
    angles.Set(2, 180.0f);
}

void ModelShadow::Awake() {
    ShadowUpdate::Init();
    // A transform assigned beforehand is kept as the plane, and no child is made.
    if (!shadow) {
        // The child's local x-y plane is the model's ground plane.
        engine::SceneObject* child = UITools::AddChild(sceneObject());
        child->name("shadow");
        engine::Transform* t = child->transform();
        t->localPosition(engine::Vector3(0, 0, 0));
        t->localScale(engine::Vector3(1, 1, 1));
        // 90 degrees about x turns the child's x-y plane into the model's x-z plane.
        t->localRotation(engine::Quaternion::Euler(engine::Vector3(90, 0, 0)));
        shadow = t;
    }
    if (!materials) materials = rt::ListOf<engine::Handle<engine::Material>>::New();
    // A list filled beforehand wins; the renderers are searched only when it is empty.
    if (materials.Count() > 0) return;
    std::vector<engine::SkinnedMeshRenderer*> renderers;
    GetComponentsInChildren(renderers);
    for (engine::SkinnedMeshRenderer* r : renderers)
        for (engine::Material* m : r->materials()) materials.Add(m);
}

std::vector<engine::Material*> ModelShadow::MaterialList() const {
    std::vector<engine::Material*> out;
    out.reserve(materials.Count());
    for (size_t i = 0; i < materials.Count(); ++i) out.push_back(materials[i].get());
    return out;
}

// The list is read afresh at each enable, so a change to `materials` made while enabled is passed
// on at the next one.
void ModelShadow::OnEnable() {
    Play(animName);
    ShadowUpdate::Add(this, MaterialList());
}

void ModelShadow::OnDisable() {
    ShadowUpdate::Remove(this);
}

void ModelShadow::Play(const std::string& name) {
    if (name.empty()) return;
    std::vector<engine::Animator*> animators;
    GetComponentsInChildren(animators);
    for (engine::Animator* a : animators) a->Play(name);
}

// Matches clip names, whereas Play takes a state name. A missing animator, controller or clip
// gives 0.
float ModelShadow::GetAnimTime(const std::string& name) const {
    auto* a = GetComponentInChildren<engine::Animator>();
    engine::AnimatorController* controller = a ? a->runtimeAnimatorController() : nullptr;
    if (!controller) return 0;
    for (const engine::AnimationClip& clip : controller->animationClips())
        if (clip.name == name) return clip.length;
    return 0;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterModelShadow) {
    using BF::ModelShadow;
    engine::ComponentClass<ModelShadow>(m, "BF.ModelShadow")
        .Base<engine::Behaviour>()
        .Field("shadow", &ModelShadow::shadow)
        .Field("materials", &ModelShadow::materials)
        .Field("animName", &ModelShadow::animName)
        .Field("exportAnimNames", &ModelShadow::exportAnimNames)
        .Field("angles", &ModelShadow::angles)
        .Method("Play", &ModelShadow::Play)
        .Method("GetAnimTime", &ModelShadow::GetAnimTime);
}
