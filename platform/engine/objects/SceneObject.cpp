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
    if (!go->activeInHierarchy()) return nullptr;
    if (go->name() == name) return go;
    for (Transform* c : t->children())
        if (SceneObject* f = FindActiveByName(c, name)) return f;
    return nullptr;
}
}  // namespace

SceneObject* SceneObject::Find(std::string_view nameOrPath) {
    const auto& roots = detail::World::Get().roots();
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
        if (t && t->sceneObject()->activeInHierarchy()) return t->sceneObject();
    }
    return nullptr;
}

void SceneObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    if (!destroying_) detail::World::Get().RefreshActive(this);
    else activeInHierarchy_ = value && activeInHierarchy_;
}

void SceneObject::layer(int32_t value) {
    if (value < 0 || value > 31) {
        ReportError("A scene object's layer must be in [0, 31]; '{0}' was given {1}", name(), value);
        return;
    }
    layer_ = value;
}

Component* SceneObject::AddComponentObject(std::unique_ptr<Component> c) {
    return detail::World::Get().AddComponent(this, std::move(c));
}

RectTransform* SceneObject::EnsureRectTransform() { return detail::World::Get().ReplaceWithRect(this); }

namespace {

bool Deliver(SceneObject* go, std::string_view message, const rt::Object& arg) {
    if (!go->activeInHierarchy()) return false;
    bool received = false;
    std::vector<std::pair<int32_t, Component*>> comps;
    for (Component* c : go->components()) comps.emplace_back(c->GetInstanceID(), c);
    for (auto [id, c] : comps) {
        if (!Object::IsAlive(id)) continue;
        const MessageTable* table = c->messageTable();
        const MessageTable::Handler* h = table ? table->Find(message) : nullptr;
        if (!h) continue;
        received = true;
        try {
            if (!(*h)(*c, arg))
                ReportError("SendMessage {0}: the argument does not fit the handler on '{1}'", message, c->name());
        } catch (...) {
            ReportException(std::current_exception());
        }
    }
    return received;
}

void Gather(SceneObject* go, std::vector<int32_t>& out) {
    if (!go->activeInHierarchy()) return;
    out.push_back(go->GetInstanceID());
    for (Transform* c : go->transform()->children()) Gather(c->sceneObject(), out);
}

void NoReceiver(std::string_view message, const SceneObject* go) {
    ReportError("SendMessage {0} has no receiver! (object '{1}')", message, go->name());
}

}  // namespace

void SceneObject::SendMessage(std::string_view message, const rt::Object& arg, SendMessageOptions options) {
    if (!Deliver(this, message, arg) && options == SendMessageOptions::RequireReceiver) NoReceiver(message, this);
}

void SceneObject::BroadcastMessage(std::string_view message, const rt::Object& arg, SendMessageOptions options) {
    std::vector<int32_t> ids;
    Gather(this, ids);
    bool received = false;
    for (int32_t id : ids)
        if (auto* go = dynamic_cast<SceneObject*>(Object::FindByInstanceID(id)))
            received = Deliver(go, message, arg) || received;
    if (!received && options == SendMessageOptions::RequireReceiver) NoReceiver(message, this);
}

// ---- Component / Behaviour -------------------------------------------------------

Transform* Component::transform() const noexcept { return sceneObject_ ? sceneObject_->transform() : nullptr; }

const std::string& Component::name() const {
    static const std::string empty;
    return sceneObject_ ? sceneObject_->name() : empty;
}
void Component::name(std::string value) {
    if (sceneObject_) sceneObject_->name(std::move(value));
}
int32_t Component::layer() const { return sceneObject_ ? sceneObject_->layer() : 0; }

void Component::SendMessage(std::string_view message, const rt::Object& arg, SendMessageOptions options) const {
    sceneObject_->SendMessage(message, arg, options);
}
void Component::BroadcastMessage(std::string_view message, const rt::Object& arg, SendMessageOptions options) const {
    sceneObject_->BroadcastMessage(message, arg, options);
}

void Behaviour::enabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (engine::IsAlive(this)) detail::World::Get().UpdateEnabledState(this);
}

bool Behaviour::isActiveAndEnabled() const noexcept {
    return enabled_ && sceneObject() && sceneObject()->activeInHierarchy();
}

RoutineHandle Behaviour::StartCoroutine(rt::Routine routine) {
    return detail::World::Get().StartRoutine(this, std::move(routine));
}
void Behaviour::StopCoroutine(RoutineHandle handle) {
    if (handle) detail::World::Get().StopRoutine(this, handle);
}
void Behaviour::StopAllCoroutines() { detail::World::Get().StopRoutines(this); }

const MessageTable::Handler* MessageTable::Find(std::string_view name) const {
    for (const MessageTable* t = this; t; t = t->base_) {
        auto it = t->handlers_.find(name);
        if (it != t->handlers_.end()) return &it->second;
    }
    return nullptr;
}

}  // namespace engine
