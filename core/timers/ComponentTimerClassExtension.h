#pragma once
// Per-object timers on the application's main timer that end when the object
// (or its companion component) is disabled. Functions take a scene object or
// a component, which stands for its scene object. They need the App and its
// main timer; without them they log an error and give null.
#include "core/timers/SimpleTimer.h"
#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"

namespace BF {

class ComponentTimerClassExtension {
public:
    class Behaviour final : public engine::Behaviour {
    public:
        SimpleTimer::Ptr timer;  // made on first use

    protected:
        void OnDisable() override { SimpleTimer::Release(timer); }
    };

    // The object's facade; every timer on it is cancelled when the object is
    // disabled, after which a new facade is made.
    static SimpleTimer* GetTimer(engine::SceneObject* go);
    static SimpleTimer* GetTimer(engine::Component* c) { return GetTimer(c ? c->sceneObject() : nullptr); }
    static Behaviour* GetOrCreate(engine::SceneObject* go);
    static Behaviour* GetOrCreate(engine::Component* c) {
        return GetOrCreate(c ? c->sceneObject() : nullptr);
    }
    static bool TryGetValue(engine::SceneObject* go, Behaviour*& behaviour);
    static bool TryGetValue(engine::Component* c, Behaviour*& behaviour) {
        return TryGetValue(c ? c->sceneObject() : nullptr, behaviour);
    }
};

class ComponentSingleTimerClassExtension {
public:
    class Behaviour final : public engine::Behaviour {
    public:
        SingleTimer::Ptr timer;  // made on first use
        void Release() { SingleTimer::Release(timer); }

    protected:
        void OnDisable() override { Release(); }
    };

    static SingleTimer* GetSingleTimer(engine::SceneObject* go);
    static SingleTimer* GetSingleTimer(engine::Component* c) {
        return GetSingleTimer(c ? c->sceneObject() : nullptr);
    }
    // Releases the object's single timer when it has one.
    static void ReleaseSingleTimer(engine::Component* c);
    static Behaviour* GetOrCreate(engine::SceneObject* go);
    static Behaviour* GetOrCreate(engine::Component* c) {
        return GetOrCreate(c ? c->sceneObject() : nullptr);
    }
    static bool TryGetValue(engine::SceneObject* go, Behaviour*& behaviour);
    static bool TryGetValue(engine::Component* c, Behaviour*& behaviour) {
        return TryGetValue(c ? c->sceneObject() : nullptr, behaviour);
    }
};

}  // namespace BF
