/*
 * Gives the base class's wandering target the look of a fish: leaps during which its material
 * turns opaque, and a depth order among siblings. OnRestDue chooses between a rest and a leap, and
 * StepJumpState follows the leap through enter_state_time and fades it in and out. YuZRoot is
 * separate: Collect gathers the fish below it, and Place spreads them in z by their y position.
 */
#include "pathfinding/YuTarget.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "runtime/Builder.h"

namespace BF {

YuTarget::YuTarget() {
    RunMinSpeed = 0.1f;
    RunMaxSpeed = 0.5f;
    AnimSpeedRun = 0.1f;
    MoveMinTime = 2;
    MoveMaxTime = 5;
    rotMaxSpeed = 270;
    JumpAnim = "Idle02";
    readyJump = 0.15f;
    endJump = 0.8f;
}

void YuTarget::Init() {
    if (initedFish_) return;
    initedFish_ = true;
    if (!skinnedMesh) skinnedMesh = GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
    engine::SkinnedMeshRenderer* mesh = skinnedMesh.get();
    // Read before any leap can set the alpha to 1, because this is the value each leap restores.
    if (engine::Material* m = mesh ? mesh->material() : nullptr) sourceAlpha = m->color().a;
    SongShuTarget::Init();
}

void YuTarget::CustomUpdate() {
    Step(TimeReal::deltaTime());
}

void YuTarget::Step(float dt) {
    Init();
    SongShuTarget::Step(dt);
}

void YuTarget::SetAlpha(float alpha) {
    engine::SkinnedMeshRenderer* mesh = skinnedMesh.get();
    engine::Material* material = mesh ? mesh->material() : nullptr;
    if (!material) {
        if (!loggedMesh_) Log::Error("YuTarget: {0} has no skinned mesh with a material", name());
        loggedMesh_ = true;
        return;
    }
    engine::Color c = material->color();
    c.a = alpha;
    material->color(c);
}

void YuTarget::OnRestDue() {
    if (engine::Random::Range(0, 100) >= jump) {
        GoIdle();
        return;
    }
    // The clip is stretched to fill the leap: a clip of 2 s and a drawn factor of 1.5 give T = 3
    // and a play speed of 2/3.
    const float T = jumpAnimTime * engine::Random::Range(JumpMinTime, JumpMaxTime);
    // T is a divisor below and again in StepJumpState, so zero, negative and NaN values must stop
    // here.
    if (!(T > 0) || !std::isfinite(T)) {
        GoIdle();  // an animation of no length: a plain rest
        return;
    }
    state = kJump;
    enter_state_time = 0;
    currentLeapTime = T;
    opaque_ = restored_ = false;
    PlayAnim(JumpAnim, jumpAnimTime / T);
}

// Works on the fraction of the leap that has passed. With T = 2 and the constructor's 0.15 and
// 0.8, the fish turns opaque at 0.3 s, gets its own alpha back at 1.6 s and rests at 2 s. The
// checks are not exclusive, so one long frame can pass all three in order and still end with the
// alpha restored.
void YuTarget::StepJumpState() {
    const float f = enter_state_time / currentLeapTime;
    if (!opaque_ && f >= readyJump) {
        opaque_ = true;
        SetAlpha(1);
    }
    if (!restored_ && f >= endJump) {
        restored_ = true;
        SetAlpha(sourceAlpha);
    }
    if (f >= 1) GoIdle();
}

// ---- YuZRoot

void YuZRoot::Collect() {
    std::vector<YuTarget*> found;
    GetComponentsInChildren(found, true);
    targets.assign(found.begin(), found.end());
    // With no fish below it there is nothing to sort, so the component switches itself off.
    if (targets.empty()) enabled(false);
}

void YuZRoot::Place() {
    // Refilled on each call because it holds raw pointers; handles whose fish is gone give null
    // and are skipped.
    scratch_.clear();
    for (const auto& h : targets)
        if (YuTarget* t = h.get()) scratch_.push_back(t);
    // Stable, so fish at equal y keep their order in targets and do not swap depths between calls.
    std::stable_sort(scratch_.begin(), scratch_.end(), [](const YuTarget* a, const YuTarget* b) {
        return a->currentPosition.y < b->currentPosition.y;
    });
    for (size_t i = 0; i < scratch_.size(); ++i) {
        const engine::Vector2 p = scratch_[i]->currentPosition;
        // The lowest y gets startZ: with startZ 10 and interval 2, the third fish lies at 14.
        scratch_[i]->transform()->position({p.x, p.y, startZ + float(i) * interval});
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterYuTarget) {
    using namespace BF;
    engine::ComponentClass<YuTarget>(m, "BF.YuTarget")
        .Base<SongShuTarget>()
        .Field("jump", &YuTarget::jump)
        .Field("JumpMinTime", &YuTarget::JumpMinTime)
        .Field("JumpMaxTime", &YuTarget::JumpMaxTime)
        .Field("skinnedMesh", &YuTarget::skinnedMesh);
    engine::ComponentClass<YuZRoot>(m, "BF.YuZRoot")
        .Base<engine::Behaviour>()
        .Field("startZ", &YuZRoot::startZ)
        .Field("interval", &YuZRoot::interval)
        .Method("Place", &YuZRoot::Place);
}
