#pragma once
// BF::EventAgentMono: a component base with an event agent and a timer
// facade, both made on first use and released when the component is
// disabled or destroyed. A deriving component that overrides OnDisable or
// OnDestroy calls the base. Main thread only.
#include "core/events/EventAgent.h"
#include "core/timers/ITimerMgr.h"
#include "core/timers/SimpleTimer.h"
#include "engine/objects/Component.h"

namespace BF {

class EventAgentMono : public engine::Behaviour {
protected:
    // The agent, taken from its pool on first read.
    EventAgent* Event();
    // The timer facade over the application's main timer, made on first
    // read; null (logged) while there is no App main timer.
    ITimerMgr* Timer();
    void ReleaseAgent();
    void ReleaseTimer();
    void ReleaseAll() {
        ReleaseAgent();
        ReleaseTimer();
    }

    void OnDisable() override { ReleaseAll(); }
    void OnDestroy() override { ReleaseAll(); }

    EventAgent::Ptr agent;
    SimpleTimer::Ptr timer;
};

}  // namespace BF
