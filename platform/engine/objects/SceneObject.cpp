/*
 * Gives scene objects and components their public calls, while the World does the work behind
 * creation, activation, adding components, message dispatch and coroutines. Searches by name and
 * tag are done here, walking the World's roots depth first and passing over inactive objects.
 * Components hold no name or layer of their own: they read these from their scene object and send
 * messages through it.
 */
#include "engine/objects/SceneObject.h"

#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {

SceneObject* SceneObject::Create(std::string name) { return detail::World::Get().NewSceneObject(std::move(name), false); }
SceneObject* SceneObject::CreateUI(std::string name) {
    return detail::World::Get().NewSceneObject(std::move(name), true);
}

namespace {
SceneObject* FindActiveByName(Transform* t, std::string_view name) {
    SceneObject* go = t->sceneObject();
    // An inactive object ends the search of its whole subtree, not just of itself.
    if (!go->activeInHierarchy()) return nullptr;
    if (go->name() == name) return go;
    for (Transform* c : t->children())
        if (SceneObject* f = FindActiveByName(c, name)) return f;
    return nullptr;
}
}  // namespace

SceneObject* SceneObject::Find(std::string_view nameOrPath) {
    const auto& roots = detail::World::Get().roots();
    // A plain name is looked for at any depth, while a name with a slash is a path from a root.
    // "A/B/C" needs a root named "A", whose transform then looks for "B/C". A leading slash makes
    // the first part empty, so only a root with an empty name can match.
    size_t slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        for (Transform* r : roots)
            if (SceneObject* f = FindActiveByName(r, nameOrPath)) return f;
        return nullptr;
    }
    std::string_view first = nameOrPath.substr(0, slash);
    for (Transform* r : roots) {
        if (r->name() != first) continue;
        Transform* t = r->Find(nameOrPath.substr(slash + 1));
        // An inactive match does not end the search, as a later root of the same name may hold an
        // active one.
        if (t && t->sceneObject()->activeInHierarchy()) return t->sceneObject();
    }
    return nullptr;
}

namespace {
// Adds parents before their children. With firstOnly the list must come in empty, because a
// non-empty list is the sign that the search is over.
void CollectTagged(Transform* t, std::string_view tag, std::vector<SceneObject*>& out, bool firstOnly) {
    SceneObject* go = t->sceneObject();
    if (!go->activeInHierarchy()) return;
    if (go->tag() == tag) {
        out.push_back(go);
        if (firstOnly) return;
    }
    for (Transform* c : t->children()) {
        // Stops the remaining siblings once an earlier child's subtree has given a match.
        if (firstOnly && !out.empty()) return;
        CollectTagged(c, tag, out, firstOnly);
    }
}
}  // namespace

SceneObject* SceneObject::FindWithTag(std::string_view tag) {
    std::vector<SceneObject*> found;
    for (Transform* r : detail::World::Get().roots()) {
        CollectTagged(r, tag, found, true);
        if (!found.empty()) return found.front();
    }
    return nullptr;
}

std::vector<SceneObject*> SceneObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<SceneObject*> found;
    for (Transform* r : detail::World::Get().roots()) CollectTagged(r, tag, found, false);
    return found;
}

void SceneObject::SetActive(bool value) {
    // Cleared ahead of the equality test, so a call that leaves the active state as it was still
    // clears it.
    awaitingLoad_ = false;
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    // An object being destroyed gets no activation pass. Its hierarchy flag can still drop to
    // false but can't come back: SetActive(true) on one that is already inactive leaves it
    // inactive.
    if (!destroying_) detail::World::Get().RefreshActive(this);
    else activeInHierarchy_ = value && activeInHierarchy_;
}

void SceneObject::layer(int32_t value) {
    // Both ends, 0 and 31, are valid; a refused value leaves the old layer in place.
    if (value < 0 || value > 31) {
        ReportError("A scene object's layer must be in [0, 31]; '{0}' was given {1}", name(), value);
        return;
    }
    layer_ = value;
}

// Ownership of the component passes to the World call, so the caller goes on with the returned
// pointer.
Component* SceneObject::AddComponentObject(std::unique_ptr<Component> c) {
    return detail::World::Get().AddComponent(this, std::move(c));
}

RectTransform* SceneObject::EnsureRectTransform() { return detail::World::Get().ReplaceWithRect(this); }

namespace {
void NoReceiver(std::string_view message, const SceneObject* go) {
    ReportError("SendMessage {0} has no receiver! (object '{1}')", message, go->name());
}
// The span points at the caller's object without copying it, so it must not be kept beyond that
// object's life.
std::span<const rt::Object> One(const rt::Object& arg) { return {&arg, 1}; }
}  // namespace

// Passes exactly one argument, even when it is a null object, so a handler with two typed
// parameters does not run. Several arguments need the overload that takes a MessageName and a
// span.
void SceneObject::SendMessage(std::string_view message, const rt::Object& arg, SendMessageOptions options) {
    MessageName id = MessageName::Of(message);  // tables intern their names when first asked for
    // An empty id skips the dispatch and counts as not received, so RequireReceiver reports it
    // too.
    bool received = id && detail::World::Get().Dispatch(this, id, One(arg), false);
    if (!received && options == SendMessageOptions::RequireReceiver) NoReceiver(message, this);
}

void SceneObject::BroadcastMessage(std::string_view message, const rt::Object& arg, SendMessageOptions options) {
    MessageName id = MessageName::Of(message);  // tables intern their names when first asked for
    bool received = id && detail::World::Get().Dispatch(this, id, One(arg), true);
    if (!received && options == SendMessageOptions::RequireReceiver) NoReceiver(message, this);
}

// Takes an id that is already interned, so the name's text is needed only for the error line.
void SceneObject::SendMessage(MessageName message, std::span<const rt::Object> args, SendMessageOptions options) {
    if (!detail::World::Get().Dispatch(this, message, args, false) && options == SendMessageOptions::RequireReceiver)
        NoReceiver(message.text(), this);
}

void SceneObject::BroadcastMessage(MessageName message, std::span<const rt::Object> args,
                                   SendMessageOptions options) {
    if (!detail::World::Get().Dispatch(this, message, args, true) && options == SendMessageOptions::RequireReceiver)
        NoReceiver(message.text(), this);
}

// ---- Component / Behaviour -------------------------------------------------------

Transform* Component::transform() const noexcept { return sceneObject_ ? sceneObject_->transform() : nullptr; }

const std::string& Component::name() const {
    // The function returns a reference, so the empty name for a component without an object has to
    // outlive the call.
    static const std::string empty;
    return sceneObject_ ? sceneObject_->name() : empty;
}
// Renames the scene object itself, and with it what its other components return as their name.
void Component::name(std::string value) {
    if (sceneObject_) sceneObject_->name(std::move(value));
}
int32_t Component::layer() const { return sceneObject_ ? sceneObject_->layer() : 0; }

// Unlike the getters above, the four message calls need a component that already belongs to a
// scene object.
void Component::SendMessage(std::string_view message, const rt::Object& arg, SendMessageOptions options) const {
    sceneObject_->SendMessage(message, arg, options);
}
void Component::BroadcastMessage(std::string_view message, const rt::Object& arg, SendMessageOptions options) const {
    sceneObject_->BroadcastMessage(message, arg, options);
}
void Component::SendMessage(MessageName message, std::span<const rt::Object> args, SendMessageOptions options) const {
    sceneObject_->SendMessage(message, args, options);
}
void Component::BroadcastMessage(MessageName message, std::span<const rt::Object> args,
                                 SendMessageOptions options) const {
    sceneObject_->BroadcastMessage(message, args, options);
}

void Behaviour::enabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    // The flag is stored in any case, but the World hears of the change only while this behaviour
    // is alive.
    if (engine::IsAlive(this)) detail::World::Get().UpdateEnabledState(this);
}

bool Behaviour::isActiveAndEnabled() const noexcept {
    // The component's own flag is not enough: it also needs a scene object that is active along
    // with its parents.
    return enabled_ && sceneObject() && sceneObject()->activeInHierarchy();
}

RoutineHandle Behaviour::StartCoroutine(rt::Routine routine) {
    return detail::World::Get().StartRoutine(this, std::move(routine));
}
void Behaviour::StopCoroutine(RoutineHandle handle) {
    // An empty handle is ignored, so a caller may stop a coroutine it never started.
    if (handle) detail::World::Get().StopRoutine(this, handle);
}
void Behaviour::StopAllCoroutines() { detail::World::Get().StopRoutines(this); }

}  // namespace engine
