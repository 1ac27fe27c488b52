/*
 * Gives each scene object its own task list by way of a companion component. The begin functions
 * add that component on first use, while the end functions only look it up, so ending tasks
 * creates nothing.
 */
#include "core/tasks/CoroutineClassExtension.h"

#include "app/host/App.h"
#include "core/log/Log.h"
#include "core/util/UtilityObjects.h"

namespace BF {

void CoroutineClassExtension::Behaviour::EndAll() {
    if (!App::isQuit()) coroutines.EndAllCoroutine();
}

CoroutineClassExtension::Behaviour* CoroutineClassExtension::GetOrCreate(engine::SceneObject* go) {
    if (!engine::IsAlive(go)) {
        Log::Error("CoroutineClassExtension: no scene object");
        return nullptr;
    }
    Behaviour* b = go->GetComponent<Behaviour>();
    return b ? b : go->AddComponent<Behaviour>();
}

bool CoroutineClassExtension::TryGetValue(engine::SceneObject* go, Behaviour*& behaviour) {
    // Sets the output in both cases, to null for a dead object, and logs nothing, unlike
    // GetOrCreate.
    behaviour = engine::IsAlive(go) ? go->GetComponent<Behaviour>() : nullptr;
    return behaviour != nullptr;
}

rt::Ref<IC> CoroutineClassExtension::Begin(Behaviour* b, engine::SceneObject* go, rt::Routine routine) {
    // The routine was moved in, so a refused one is destroyed on return.
    if (!go->activeInHierarchy()) {
        Log::Error("gameObject:{0} not active!", Utility::GetPath(nullptr, go));
        return nullptr;
    }
    return b->coroutines.BeginCoroutine(std::move(routine));
}

rt::Ref<IC> CoroutineClassExtension::BeginCoroutine(engine::SceneObject* go, rt::Routine routine) {
    Behaviour* b = GetOrCreate(go);
    return b ? Begin(b, go, std::move(routine)) : nullptr;
}

rt::Ref<IC> CoroutineClassExtension::EndAllAndBeginCoroutine(engine::SceneObject* go, rt::Routine routine) {
    Behaviour* b = GetOrCreate(go);
    if (!b) return nullptr;
    // Comes before the active check in Begin: on an inactive object the old tasks end and the new
    // one does not start.
    b->coroutines.EndAllCoroutine();
    return Begin(b, go, std::move(routine));
}

void CoroutineClassExtension::EndAllCoroutine(engine::SceneObject* go) {
    Behaviour* b = nullptr;
    if (TryGetValue(go, b)) b->coroutines.EndAllCoroutine();
}

void CoroutineClassExtension::EndCoroutine(engine::SceneObject* go, const rt::Routine& routine) {
    Behaviour* b = nullptr;
    if (TryGetValue(go, b)) b->coroutines.EndCoroutine(routine);
}

}  // namespace BF
