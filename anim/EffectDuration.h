#pragma once
// Effect lifetimes on the framework's real time (TimeReal):
// - EffectDuration switches its object off `Duration` seconds after it was
//   switched on (never while `Loop`), then calls its end handler, which stays
//   set for the next activation.
// - DisableDelay does the same after `time` seconds with a one-shot callback
//   that is forgotten whenever the object is switched off.
// Each enable starts the clock anew. Main thread only.
#include <functional>

#include "core/timers/CustomMonoUpdate.h"

namespace BF {

class EffectDuration final : public CustomMonoUpdate {
public:
    bool Loop = false;
    float Duration = 1.0f;
    float enableTime = 0.0f;
    std::function<void()> onDisable;

    void AddEndHandler(std::function<void()> handler) { onDisable = std::move(handler); }
    static float realtimeSinceStartup();

protected:
    void OnEnable() override;
    void CustomUpdate() override;
};

class DisableDelay final : public CustomMonoUpdate {
public:
    float time = 0.0f;
    float enableTime = 0.0f;
    std::function<void()> onDisable;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void CustomUpdate() override;
};

}  // namespace BF
