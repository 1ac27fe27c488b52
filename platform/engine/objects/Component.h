#pragma once
// Components and behaviours.
//
// A component belongs to exactly one scene object. Behaviours can be enabled
// and disabled and receive the engine's lifecycle calls:
//   Awake        once, when the component first exists on an active object
//   OnEnable     each time it becomes enabled on an active object
//   Start        once, before its first Update
//   Update / LateUpdate   each frame while enabled and active
//   FixedUpdate  once per fixed step, before Update (classes that have one)
//   OnGUI        once per frame after rendering (classes that have one)
//   OnDisable    when it is disabled, its object deactivated, or before destruction
//   OnDestroy    once, when destroyed (only if Awake ran)
// Any of these calls may disable or destroy the component itself.
#include <cstdint>
#include <vector>

#include "engine/objects/Message.h"
#include "engine/objects/Object.h"
#include "runtime/Routine.h"

namespace engine {

class SceneObject;
class Transform;
namespace detail {
class World;
class TreeBuilder;
}

// Identifies a routine started on a behaviour; empty when nothing was started.
struct RoutineHandle {
    uint32_t id = 0;
    explicit operator bool() const noexcept { return id != 0; }
    friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

class Component : public Object {
public:
    SceneObject* sceneObject() const noexcept { return sceneObject_; }
    Transform* transform() const noexcept;
    const std::string& name() const override;
    void name(std::string value) override;
    int32_t layer() const;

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

    void SendMessage(std::string_view message, const rt::Object& arg = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver) const;
    void BroadcastMessage(std::string_view message, const rt::Object& arg = {},
                          SendMessageOptions options = SendMessageOptions::RequireReceiver) const;
    void SendMessage(MessageName message, std::span<const rt::Object> args,
                     SendMessageOptions options = SendMessageOptions::RequireReceiver) const;
    void BroadcastMessage(MessageName message, std::span<const rt::Object> args,
                          SendMessageOptions options = SendMessageOptions::RequireReceiver) const;

    // The messages this class answers by name; null when none.
    virtual const MessageTable* messageTable() const { return nullptr; }
    // Whether a message of that name does something here: by default whether
    // the table has it. Classes whose handlers may do nothing say so (the
    // render pass asks before it treats a component as an image effect).
    virtual bool AnswersMessage(MessageName name) const {
        const MessageTable* t = messageTable();
        return t && t->Find(name);
    }

protected:
    Component() = default;

private:
    friend class detail::TreeBuilder;
    friend class detail::World;
    friend class SceneObject;
    SceneObject* sceneObject_ = nullptr;
    uint32_t allIndex_ = 0;
    bool destroying_ = false;
    bool retired_ = false;  // destroyed; the memory waits for the end of the frame
};

class Behaviour : public Component {
public:
    bool enabled() const noexcept { return enabled_; }
    void enabled(bool value);
    // Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const noexcept;

    // Runs the routine at once up to its first yield; the frame loop resumes it
    // after Update. Yield nullptr for the next frame, a WaitForSeconds or
    // WaitForSecondsRealtime, or a nested routine. Routines end with their
    // behaviour's destruction and its object's deactivation, not with disabling.
    RoutineHandle StartCoroutine(rt::Routine routine);
    void StopCoroutine(RoutineHandle handle);
    void StopAllCoroutines();

protected:
    Behaviour() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    // Once per fixed step (Time::fixedDeltaTime), before Update. The empty
    // base versions of these two take the behaviour out of their walk, so an
    // override does not call them.
    virtual void FixedUpdate() { noFixedUpdate_ = true; }
    // Once per frame in the GUI pass, after rendering.
    virtual void OnGUI() { noGui_ = true; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}
    virtual void OnApplicationFocus(bool hasFocus) {}
    virtual void OnApplicationPause(bool paused) {}

private:
    friend class detail::TreeBuilder;
    friend class detail::World;
    bool enabled_ = true;
    bool awake_ = false;
    bool started_ = false;
    bool enabledState_ = false;  // OnEnable delivered and not yet undone
    bool destroyRequested_ = false;  // Destroy(this) without delay
    bool pendingDestroy_ = false;    // this or its object is destroyed at the end of the frame
    bool noFixedUpdate_ = false;     // the class has no FixedUpdate of its own
    bool noGui_ = false;             // the class has no OnGUI of its own
    uint32_t listIndex_ = 0;
};

}  // namespace engine
