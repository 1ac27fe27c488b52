/*
 * Gives a scene object a timer facade that is held by a companion component on that object. A
 * request finds or adds the component, then builds the facade over the application's main timer if
 * the component holds none, so repeated calls share one facade. Failures come back as null. The
 * plain and the single timer follow the same path with separate component types.
 */
#include "core/timers/ComponentTimerClassExtension.h"

#include "app/host/App.h"
#include "core/log/Log.h"

namespace BF {

namespace {
std::shared_ptr<ITimerMgr> AppMainTimer(const char* what) {
    App* app = App::my();
    if (!app || !app->mainTimer()) {
        Log::Error("{0}: no App main timer", what);
        return nullptr;
    }
    return app->mainTimer();
}

template <class B>
B* Find(engine::SceneObject* go) {
    return engine::IsAlive(go) ? go->GetComponent<B>() : nullptr;
}

// Unlike Find, this logs when the object is not alive and attaches a component when none is there.
template <class B>
B* FindOrAdd(engine::SceneObject* go, const char* what) {
    if (!engine::IsAlive(go)) {
        Log::Error("{0}: no scene object", what);
        return nullptr;
    }
    B* b = go->GetComponent<B>();
    return b ? b : go->AddComponent<B>();
}
}  // namespace

SimpleTimer* ComponentTimerClassExtension::GetTimer(engine::SceneObject* go) {
    Behaviour* b = GetOrCreate(go);
    if (!b) return nullptr;
    if (!b->timer) {
        auto mgr = AppMainTimer("ComponentTimerClassExtension.GetTimer");
        // The component stays attached with an empty timer, so a later call tries again once the
        // main timer exists.
        if (!mgr) return nullptr;
        b->timer = SimpleTimer::Create(std::move(mgr));
    }
    return b->timer.get();
}

ComponentTimerClassExtension::Behaviour* ComponentTimerClassExtension::GetOrCreate(engine::SceneObject* go) {
    return FindOrAdd<Behaviour>(go, "ComponentTimerClassExtension.GetOrCreate");
}

bool ComponentTimerClassExtension::TryGetValue(engine::SceneObject* go, Behaviour*& behaviour) {
    behaviour = Find<Behaviour>(go);
    return behaviour != nullptr;
}

SingleTimer* ComponentSingleTimerClassExtension::GetSingleTimer(engine::SceneObject* go) {
    Behaviour* b = GetOrCreate(go);
    if (!b) return nullptr;
    if (!b->timer) {
        auto mgr = AppMainTimer("ComponentSingleTimerClassExtension.GetSingleTimer");
        if (!mgr) return nullptr;
        b->timer = SingleTimer::Create(std::move(mgr));
    }
    return b->timer.get();
}

void ComponentSingleTimerClassExtension::ReleaseSingleTimer(engine::Component* c) {
    Behaviour* b = nullptr;
    // TryGetValue adds nothing, so releasing on an object without the component leaves it without
    // one.
    if (c && TryGetValue(c->sceneObject(), b)) b->Release();
}

ComponentSingleTimerClassExtension::Behaviour* ComponentSingleTimerClassExtension::GetOrCreate(
    engine::SceneObject* go) {
    return FindOrAdd<Behaviour>(go, "ComponentSingleTimerClassExtension.GetOrCreate");
}

bool ComponentSingleTimerClassExtension::TryGetValue(engine::SceneObject* go, Behaviour*& behaviour) {
    behaviour = Find<Behaviour>(go);
    return behaviour != nullptr;
}

}  // namespace BF
