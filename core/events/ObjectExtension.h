#pragma once
// BF::ObjectExtension: small operations on scene objects and components:
// the components that host hot instances, finding or adding a component,
// and attaching callbacks to the engine's UI events (engine::Event) and to
// the entries of an event trigger: replace, add, or add for a limited number
// of calls. Main thread only.
#include <memory>
#include <vector>

#include "app/host/ILScriptor.h"
#include "core/log/Log.h"
#include "engine/objects/Event.h"
#include "engine/objects/EventTrigger.h"
#include "engine/objects/SceneObject.h"

namespace BF {

class ObjectExtension {
public:
    using TriggerEvent = engine::EventTrigger::TriggerEvent;

    // ---- hosts of hot instances (a destroyed or null object gives none)
    static std::vector<zel::ILScriptor*> GetILScriptors(const engine::SceneObject* go);
    static std::vector<zel::ILScriptor*> GetILScriptors(const engine::Component* go);
    static void GetILScriptors(const engine::SceneObject* go, std::vector<zel::ILScriptor*>& ils);
    static void GetILScriptors(const engine::Component* go, std::vector<zel::ILScriptor*>& ils);
    static std::vector<zel::ILScriptor*> GetILScriptorsInChildren(const engine::SceneObject* go, bool includeInactive);
    static std::vector<zel::ILScriptor*> GetILScriptorsInChildren(const engine::Component* go, bool includeInactive);
    static void GetILScriptorsInChildren(const engine::SceneObject* go, bool includeInactive,
                                         std::vector<zel::ILScriptor*>& ils);
    static void GetILScriptorsInChildren(const engine::Component* go, bool includeInactive,
                                         std::vector<zel::ILScriptor*>& ils);

    // The object's component of type T, else a new one; null (logged) for a
    // destroyed or null object.
    template <class T>
    static T* GetOrAddComponent(engine::SceneObject* go) {
        if (!engine::IsAlive(go)) {
            Log::Error("ObjectExtension.GetOrAddComponent: no scene object");
            return nullptr;
        }
        T* c = go->GetComponent<T>();
        return c ? c : go->AddComponent<T>();
    }
    template <class T>
    static T* GetOrAddComponent(engine::Component* go) {
        return GetOrAddComponent<T>(engine::IsAlive(go) ? go->sceneObject() : nullptr);
    }

    // ---- event triggers (a destroyed or null trigger logs and gives null)
    // The first entry of type `ett`; one is appended when there is none.
    static engine::EventTrigger::Entry* GetEntry(engine::EventTrigger* trigger, engine::EventTriggerType ett);
    static TriggerEvent::Listener AddListener(engine::EventTrigger* trigger, engine::EventTriggerType ett,
                                              TriggerEvent::Function call);
    static TriggerEvent::Listener AddListener(engine::EventTrigger* trigger, engine::EventTriggerType ett,
                                              TriggerEvent::Function call, int count);
    // The entry's run-time listeners are replaced by `call`.
    static TriggerEvent::Listener SetListener(engine::EventTrigger* trigger, engine::EventTriggerType ett,
                                              TriggerEvent::Function call);
    static TriggerEvent::Listener SetListener(engine::EventTrigger* trigger, engine::EventTriggerType ett,
                                              TriggerEvent::Function call, int count);

    // ---- UI events
    // Removes every run-time listener, switches every persistent one off and adds `call`.
    static engine::Event<>::Listener SetListener(engine::Event<>& f, engine::Event<>::Function call);
    // Removes every run-time listener and adds `call`; persistent ones stay as they are.
    template <class T>
    static typename engine::Event<T>::Listener SetListener(engine::Event<T>& f,
                                                           typename engine::Event<T>::Function call) {
        f.RemoveAllListeners();
        return f.AddListener(std::move(call));
    }
    // Adds `fun` for `count` calls (0 or less: for good) and returns the
    // listener actually added, for the caller to remove early. A null `fun`
    // adds nothing and gives the shared do-nothing listener.
    static engine::Event<>::Listener AddListener(engine::Event<>& f, engine::Event<>::Function fun, int count) {
        return Counted(f, std::move(fun), count);
    }
    template <class T>
    static typename engine::Event<T>::Listener AddListener(engine::Event<T>& f,
                                                           typename engine::Event<T>::Function fun, int count) {
        return Counted(f, std::move(fun), count);
    }

    // The shared do-nothing listener of an event type.
    template <class... A>
    static const typename engine::Event<A...>::Listener& Nothing() {
        static const typename engine::Event<A...>::Listener none =
            std::make_shared<const typename engine::Event<A...>::Function>([](A...) {});
        return none;
    }

private:
    template <class... A>
    static typename engine::Event<A...>::Listener Counted(engine::Event<A...>& f,
                                                          typename engine::Event<A...>::Function fun, int count) {
        using E = engine::Event<A...>;
        if (!fun) return Nothing<A...>();
        if (count <= 0) return f.AddListener(std::move(fun));
        struct State {
            typename E::Function fun;
            int count;
            std::weak_ptr<const typename E::Function> self;
        };
        auto state = std::make_shared<State>(State{std::move(fun), count, {}});
        // The count goes down before the call, so `fun` runs `count` times
        // even when it raises the event again. The wrapper leaves the event
        // that called it, wherever that event now lives.
        auto wrapper = std::make_shared<const typename E::Function>([state](A... a) {
            if (state->count <= 0) return;
            if (--state->count <= 0) {
                if (E* e = E::Invoking())
                    if (auto self = state->self.lock()) e->RemoveListener(self);
            }
            typename E::Function f = state->fun;  // alive even if the wrapper goes
            f(a...);
        });
        state->self = wrapper;
        f.AddListener(wrapper);
        return wrapper;
    }
};

}  // namespace BF
