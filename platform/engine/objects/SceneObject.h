#pragma once
// Scene objects: a name, an active flag, a layer, a transform and components.
//
//   engine::SceneObject* go = engine::SceneObject::Create("Door");
//   auto* door = go->AddComponent<Door>();   // Awake and OnEnable run here
//   engine::Object::Destroy(go);             // gone at the end of the frame
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/Transform.h"

namespace engine {

class Scene;
class SceneManager;

class SceneObject final : public Object {
public:
    // A new root object, active, on layer 0, with a plain transform.
    static SceneObject* Create(std::string name = "New Object");
    // The same with a rect transform (UI elements).
    static SceneObject* CreateUI(std::string name = "New Object");
    // The first active object with this name, or a root-first path "a/b/c".
    static SceneObject* Find(std::string_view nameOrPath);

    Transform* transform() const noexcept { return transform_; }
    bool activeSelf() const noexcept { return activeSelf_; }
    bool activeInHierarchy() const noexcept { return activeInHierarchy_; }
    void SetActive(bool value);
    int32_t layer() const noexcept { return layer_; }
    void layer(int32_t value);
    // A stored label ("" by default; the main camera's object is "MainCamera").
    const std::string& tag() const noexcept { return tag_; }
    void tag(std::string value) { tag_ = std::move(value); }
    bool CompareTag(std::string_view value) const noexcept { return tag_ == value; }
    // The first active object with this tag (roots in order, each object
    // before its children), or null.
    static SceneObject* FindWithTag(std::string_view tag);
    // Every active object with this tag, in the same order.
    static std::vector<SceneObject*> FindGameObjectsWithTag(std::string_view tag);
    bool dontDestroyOnLoad() const noexcept { return dontDestroyOnLoad_; }
    // The scene the object's root belongs to (engine/content/Scene.h).
    Scene scene() const;

    // Adds a component; on an active object its Awake and OnEnable run before
    // this returns. Adding a RectTransform replaces the plain transform.
    template <class T>
    T* AddComponent();
    template <class T>
    T* GetComponent() const;
    template <class T>
    void GetComponents(std::vector<T*>& out) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInParent(std::vector<T*>& out, bool includeInactive = false) const;
    const std::vector<Component*>& components() const noexcept { return components_; }

    // Calls the named handler on every component of this object (when active).
    void SendMessage(std::string_view message, const rt::Object& arg = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver);
    // The same for this object and every active descendant.
    void BroadcastMessage(std::string_view message, const rt::Object& arg = {},
                          SendMessageOptions options = SendMessageOptions::RequireReceiver);
    // The same with an interned name and any number of arguments; allocates nothing.
    void SendMessage(MessageName message, std::span<const rt::Object> args,
                     SendMessageOptions options = SendMessageOptions::RequireReceiver);
    void BroadcastMessage(MessageName message, std::span<const rt::Object> args,
                          SendMessageOptions options = SendMessageOptions::RequireReceiver);

private:
    friend class detail::TreeBuilder;
    friend class detail::World;
    friend class Object;
    friend class Transform;
    friend class Scene;
    friend class SceneManager;
    explicit SceneObject(std::string name) : Object(std::move(name)) {}
    Component* AddComponentObject(std::unique_ptr<Component> c);
    RectTransform* EnsureRectTransform();
    template <class T>
    static void Collect(const SceneObject* go, std::vector<T*>& out);

    Transform* transform_ = nullptr;
    std::vector<Component*> components_;
    int32_t layer_ = 0;
    std::string tag_;
    bool activeSelf_ = true;
    // A loaded root not yet switched on; a SetActive before that decides.
    bool awaitingLoad_ = false;
    bool activeInHierarchy_ = true;
    bool destroyRequested_ = false;  // Destroy(this) without delay
    bool pendingDestroy_ = false;    // this or an ancestor: destroyed at the end of the frame
    bool destroying_ = false;
    bool dontDestroyOnLoad_ = false;
    int32_t sceneHandle_ = 0;  // the scene of a root (children follow their root)
};

// Every live component of type T (behaviours on inactive objects only when asked).
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);

// ---- templates --------------------------------------------------------------

namespace detail {
// All live components in creation order (holes are skipped by the caller).
const std::vector<Component*>& AllComponents();
void AddNativeMaker(const std::type_info& type, std::unique_ptr<Component> (*make)());
template <class T>
std::unique_ptr<Component> MakeComponent() {
    auto c = std::make_unique<T>();
    c->SetRuntimeTypeGetter(&rt::TypeOf<T>);
    return c;
}
}  // namespace detail

template <class T>
T* SceneObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a component type");
    if constexpr (std::is_same_v<T, RectTransform>) {
        return EnsureRectTransform();
    } else if constexpr (std::is_same_v<T, Transform>) {
        return transform_;
    } else {
        if constexpr (std::is_default_constructible_v<T>) {
            static const bool known = (detail::AddNativeMaker(typeid(T), &detail::MakeComponent<T>), true);
            (void)known;
        }
        auto c = std::make_unique<T>();
        c->SetRuntimeTypeGetter(&rt::TypeOf<T>);
        return static_cast<T*>(AddComponentObject(std::move(c)));
    }
}

template <class T>
T* SceneObject::GetComponent() const {
    for (Component* c : components_)
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

template <class T>
void SceneObject::Collect(const SceneObject* go, std::vector<T*>& out) {
    for (Component* c : go->components_)
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
}

template <class T>
void SceneObject::GetComponents(std::vector<T*>& out) const {
    out.clear();
    Collect(this, out);
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_->children())
        if (T* t = child->sceneObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
void SceneObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    out.clear();
    // Depth first, each object before its children.
    std::vector<const SceneObject*> stack{this};
    while (!stack.empty()) {
        const SceneObject* go = stack.back();
        stack.pop_back();
        if (!includeInactive && !go->activeInHierarchy_) continue;
        Collect(go, out);
        const auto& kids = go->transform_->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->sceneObject());
    }
}

template <class T>
T* SceneObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = transform_; t; t = t->parent()) {
        const SceneObject* go = t->sceneObject();
        if (!includeInactive && !go->activeInHierarchy_) continue;
        if (T* found = go->GetComponent<T>()) return found;
    }
    return nullptr;
}

template <class T>
void SceneObject::GetComponentsInParent(std::vector<T*>& out, bool includeInactive) const {
    out.clear();
    for (const Transform* t = transform_; t; t = t->parent()) {
        const SceneObject* go = t->sceneObject();
        if (!includeInactive && !go->activeInHierarchy_) continue;
        Collect(go, out);
    }
}

template <class T>
T* Component::GetComponent() const { return sceneObject_->GetComponent<T>(); }
template <class T>
void Component::GetComponents(std::vector<T*>& out) const { sceneObject_->GetComponents<T>(out); }
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return sceneObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
void Component::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    sceneObject_->GetComponentsInChildren<T>(out, includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return sceneObject_->GetComponentInParent<T>(includeInactive);
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    for (Component* c : detail::AllComponents()) {
        if (!c) continue;
        auto* t = dynamic_cast<T*>(c);
        if (!t) continue;
        if (!includeInactive) {
            if (!c->sceneObject()->activeInHierarchy()) continue;
            if (auto* b = dynamic_cast<Behaviour*>(c); b && !b->enabled()) continue;
        }
        out.push_back(t);
    }
    return out;
}

}  // namespace engine
