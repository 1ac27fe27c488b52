#pragma once
// Resumable tasks tied to a scene object: they end when the object (or the
// companion component that keeps them) is disabled or destroyed, except while
// the application is quitting. Functions take a scene object or a component,
// which stands for its scene object.
#include "core/tasks/Coroutines.h"
#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"

namespace BF {

class CoroutineClassExtension {
public:
    class Behaviour final : public engine::Behaviour {
    public:
        Coroutines coroutines;

    protected:
        void OnDisable() override { EndAll(); }
        void OnDestroy() override { EndAll(); }

    private:
        void EndAll();
    };

    // Starts the routine when the object is active in the hierarchy; else logs
    // an error naming the object's path and starts nothing. The handle's
    // enumerator() is the key for EndCoroutine; null when nothing runs on.
    static rt::Ref<IC> BeginCoroutine(engine::SceneObject* go, rt::Routine routine);
    static rt::Ref<IC> BeginCoroutine(engine::Component* c, rt::Routine routine) {
        return BeginCoroutine(c ? c->sceneObject() : nullptr, std::move(routine));
    }
    static rt::Ref<IC> EndAllAndBeginCoroutine(engine::SceneObject* go, rt::Routine routine);
    static rt::Ref<IC> EndAllAndBeginCoroutine(engine::Component* c, rt::Routine routine) {
        return EndAllAndBeginCoroutine(c ? c->sceneObject() : nullptr, std::move(routine));
    }
    static void EndAllCoroutine(engine::SceneObject* go);
    static void EndAllCoroutine(engine::Component* c) { EndAllCoroutine(c ? c->sceneObject() : nullptr); }
    static void EndCoroutine(engine::SceneObject* go, const rt::Routine& routine);
    static void EndCoroutine(engine::Component* c, const rt::Routine& routine) {
        EndCoroutine(c ? c->sceneObject() : nullptr, routine);
    }

    static Behaviour* GetOrCreate(engine::SceneObject* go);
    static Behaviour* GetOrCreate(engine::Component* c) {
        return GetOrCreate(c ? c->sceneObject() : nullptr);
    }
    static bool TryGetValue(engine::SceneObject* go, Behaviour*& behaviour);
    static bool TryGetValue(engine::Component* c, Behaviour*& behaviour) {
        return TryGetValue(c ? c->sceneObject() : nullptr, behaviour);
    }

private:
    static rt::Ref<IC> Begin(Behaviour* b, engine::SceneObject* go, rt::Routine routine);
};

}  // namespace BF
