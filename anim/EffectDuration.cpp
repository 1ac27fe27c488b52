/*
 * Two timers that switch their own object off after a span of real time. OnEnable notes the start,
 * and CustomUpdate compares the time passed since then with the limit, so switching the object on
 * again restarts the count. The registration wraps script delegates as the end callbacks.
 */
#include "anim/EffectDuration.h"

#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace BF {

float EffectDuration::realtimeSinceStartup() {
    return TimeReal::realtimeSinceStartup();
}

void EffectDuration::OnEnable() {
    CustomMonoUpdate::OnEnable();
    enableTime = TimeReal::realtimeSinceStartup();
}

void EffectDuration::CustomUpdate() {
    // With enableTime 10 and Duration 1, an update at 10.9 goes on and one at 11 ends the effect.
    // A Duration of 0 or less ends it at the first update.
    if (Loop || Duration > TimeReal::realtimeSinceStartup() - enableTime) return;
    sceneObject()->SetActive(false);
    if (onDisable) {
        auto end = onDisable;  // kept for the next activation
        end();
    }
}

void DisableDelay::OnEnable() {
    CustomMonoUpdate::OnEnable();
    enableTime = TimeReal::realtimeSinceStartup();
}

void DisableDelay::OnDisable() {
    CustomMonoUpdate::OnDisable();
    onDisable = nullptr;
}

void DisableDelay::CustomUpdate() {
    if (time > TimeReal::realtimeSinceStartup() - enableTime) return;
    // Taken out before SetActive, because switching the object off runs OnDisable, which clears
    // onDisable; read afterwards, the callback would be lost.
    std::function<void()> call = std::move(onDisable);
    onDisable = nullptr;
    sceneObject()->SetActive(false);
    if (call) call();
}

}  // namespace BF

namespace {
// A null delegate gives an empty function, which clears the handler. Otherwise the captured
// reference keeps the delegate alive as long as the handler is set.
std::function<void()> FromDelegate(rt::Ref<rt::Delegate> d) {
    if (!d) return nullptr;
    return [d] { d->Call(); };
}
}  // namespace

DURU_REGISTER_TYPES(RegisterEffectDuration) {
    using namespace BF;
    engine::ComponentClass<EffectDuration>(m, "BF.EffectDuration")
        .Base<engine::Behaviour>()
        .Field("Loop", &EffectDuration::Loop)
        .Field("Duration", &EffectDuration::Duration)
        .Method(
            "AddEndHandler",
            +[](EffectDuration& e, rt::Ref<rt::Delegate> d) { e.AddEndHandler(FromDelegate(std::move(d))); })
        .StaticProperty("realtimeSinceStartup", &EffectDuration::realtimeSinceStartup);
    engine::ComponentClass<DisableDelay>(m, "BF.DisableDelay")
        .Base<engine::Behaviour>()
        .Field("time", &DisableDelay::time)
        .Method(
            "set_onDisable",
            +[](DisableDelay& e, rt::Ref<rt::Delegate> d) { e.onDisable = FromDelegate(std::move(d)); });
}
