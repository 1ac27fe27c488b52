// The tween driver and the animator sets as the application starts, steps
// and releases them.
#include "anim/UpdateFactory.h"
#include "app/startup/app/AppNeighbours.h"
#include "core/timers/TimeReal.h"
#include "engine/animation/Skeleton.h"
#include "engine/loop/Time.h"
#include "engine/tween/Tween.h"

namespace BF {

namespace {

// The slots pass the driver as a plain component. One of another type gives null here, and the
// three tween steps then do nothing.
engine::TweenDriver* Driver(engine::Component& c) {
    return dynamic_cast<engine::TweenDriver*>(&c);
}

}  // namespace

// Manual mode is set before the instance is requested, so a driver created by that request is
// already under manual stepping.
engine::Handle<engine::Component> AnimationServices::CreateTweenDriver() {
    engine::TweenDriver::SetManualUpdate(true);
    return engine::Handle<engine::Component>(engine::TweenDriver::Instance());
}

// The two steps come from different clocks: the first from TimeReal, the second from the engine's
// unscaled time.
void AnimationServices::TweenUpdate(engine::Component& c) {
    if (engine::TweenDriver* d = Driver(c))
        d->ManualUpdate(TimeReal::deltaTime(), engine::Time::unscaledDeltaTime());
}

void AnimationServices::TweenLateUpdate(engine::Component& c) {
    if (engine::TweenDriver* d = Driver(c))
        d->ManualLateUpdate(TimeReal::deltaTime(), engine::Time::unscaledDeltaTime());
}

// Both arguments are the engine's fixed step, so the two clocks cannot differ here as they can in
// the per-frame calls.
void AnimationServices::TweenFixedUpdate(engine::Component& c) {
    if (engine::TweenDriver* d = Driver(c))
        d->ManualFixedUpdate(engine::Time::fixedDeltaTime(), engine::Time::fixedDeltaTime());
}

void AnimationServices::AnimatorSetManual() {
    zel::Animator::UpdateFactory::SetManualUpdate();
}
// The caller supplies the step here and in the skeleton updates, whereas the tween calls read the
// clocks themselves.
void AnimationServices::AnimatorSetUpdateNow(float dt) {
    zel::Animator::UpdateFactory::UpdateNow(dt);
}
void AnimationServices::AnimatorSetDestroyAll() {
    zel::Animator::UpdateFactory::DestroyAll();
}

// Switching to manual leaves any requested spacing alone; among the skeleton calls here, only
// SkeletonDestroyAll resets it.
void AnimationServices::SkeletonManual() {
    engine::Skeletons::SetManual(true);
}
void AnimationServices::SkeletonUpdate(float dt) {
    engine::Skeletons::Update(dt);
}
void AnimationServices::SkeletonLateUpdate(float dt) {
    engine::Skeletons::LateUpdate(dt);
}
void AnimationServices::SkeletonDestroyAll() {
    engine::Skeletons::DestroyAll();
    // Whoever asked for spacing goes with the App (the panel manager does
    // not withdraw a request it made while a panel was still loading).
    engine::Skeletons::ResetSpacing();
}

// Overwrites all eleven slots whatever they hold, so a replacement installed by a test is lost. It
// only assigns functions: no driver is created and nothing becomes manual until the slots are
// called.
void AppNeighbours::UseAnimation() {
    createTweenDriver = &AnimationServices::CreateTweenDriver;
    tweenUpdate = &AnimationServices::TweenUpdate;
    tweenLateUpdate = &AnimationServices::TweenLateUpdate;
    tweenFixedUpdate = &AnimationServices::TweenFixedUpdate;
    animatorSetManual = &AnimationServices::AnimatorSetManual;
    animatorSetUpdateNow = &AnimationServices::AnimatorSetUpdateNow;
    animatorSetDestroyAll = &AnimationServices::AnimatorSetDestroyAll;
    skeletonManual = &AnimationServices::SkeletonManual;
    skeletonUpdate = &AnimationServices::SkeletonUpdate;
    skeletonLateUpdate = &AnimationServices::SkeletonLateUpdate;
    skeletonDestroyAll = &AnimationServices::SkeletonDestroyAll;
}

}  // namespace BF
