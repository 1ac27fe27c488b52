/*
 * Creates a component's event agent and timer facade on demand and gives them up on release.
 */
#include "core/events/EventAgentMono.h"

#include "app/host/App.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"

namespace BF {

EventAgent* EventAgentMono::Event() {
    if (!agent) agent = EventAgent::Create();
    return agent.get();
}

ITimerMgr* EventAgentMono::Timer() {
    if (!timer) {
        App* app = App::my();
        if (!app || !app->mainTimer()) {
            // Nothing is cached on this path, so a later call tries again.
            Log::Error("EventAgentMono.Timer: no App main timer");
            return nullptr;
        }
        timer = SimpleTimer::Create(app->mainTimer());
    }
    return timer.get();
}

void EventAgentMono::ReleaseAgent() {
    // Recycle leaves agent null, so a later Event() call takes an agent from the pool again.
    if (agent) EventAgent::Recycle(agent);
}

void EventAgentMono::ReleaseTimer() { SimpleTimer::Release(timer); }

}  // namespace BF

DURU_REGISTER_TYPES(RegisterEventAgentMono) {
    engine::ComponentClass<BF::EventAgentMono>(m, "BF.EventAgentMono").Base<engine::Behaviour>();
}
