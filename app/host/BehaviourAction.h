#pragma once
// zel::BehaviourAction: a component that hands every engine message to a
// delegate the hot-update code sets. Each message has a public delegate
// field named after it with "Action" appended ("UpdateAction",
// "OnTriggerEnter2DAction", ...); when the field is set, the message calls it
// with the component first, then the message's arguments; when it is not
// set, the message does nothing. Registered as "zel.BehaviourAction".
//
// The engine's own calls (lifecycle, application focus, pause and quit)
// arrive as Behaviour's virtual calls; every other message arrives by name
// through the component's message table, with its arguments passed on as
// they came. What a delegate throws is logged. Main thread only.
#include <span>

#include "engine/objects/Component.h"
#include "runtime/Delegate.h"

namespace zel {

// Messages the engine delivers as Behaviour's calls: (name, parameters, arguments).
#define ZEL_BEHAVIOUR_CALLS(X)                                   \
    X(Awake, (), ())                                             \
    X(Start, (), ())                                             \
    X(Update, (), ())                                            \
    X(LateUpdate, (), ())                                        \
    X(FixedUpdate, (), ())                                       \
    X(OnEnable, (), ())                                          \
    X(OnDisable, (), ())                                         \
    X(OnDestroy, (), ())                                         \
    X(OnApplicationQuit, (), ())                                 \
    X(OnApplicationFocus, (bool hasFocus), (rt::Object(hasFocus))) \
    X(OnApplicationPause, (bool paused), (rt::Object(paused)))

// Messages delivered by name, with their arguments as sent.
#define ZEL_BEHAVIOUR_MESSAGES(X)       \
    X(OnValidate)                       \
    X(OnCollisionEnter)                 \
    X(OnCollisionStay)                  \
    X(OnCollisionExit)                  \
    X(OnTriggerEnter)                   \
    X(OnTriggerStay)                    \
    X(OnTriggerExit)                    \
    X(OnJointBreak)                     \
    X(OnControllerColliderHit)          \
    X(OnCollisionEnter2D)               \
    X(OnCollisionStay2D)                \
    X(OnCollisionExit2D)                \
    X(OnTriggerEnter2D)                 \
    X(OnTriggerStay2D)                  \
    X(OnTriggerExit2D)                  \
    X(OnJointBreak2D)                   \
    X(OnParticleCollision)              \
    X(OnParticleTrigger)                \
    X(OnMouseDown)                      \
    X(OnMouseDrag)                      \
    X(OnMouseEnter)                     \
    X(OnMouseExit)                      \
    X(OnMouseOver)                      \
    X(OnMouseUp)                        \
    X(OnMouseUpAsButton)                \
    X(OnBecameVisible)                  \
    X(OnBecameInvisible)                \
    X(OnPreCull)                        \
    X(OnPreRender)                      \
    X(OnPostRender)                     \
    X(OnRenderImage)                    \
    X(OnRenderObject)                   \
    X(OnWillRenderObject)               \
    X(OnBeforeTransformParentChanged)   \
    X(OnTransformParentChanged)         \
    X(OnTransformChildrenChanged)       \
    X(OnRectTransformDimensionsChange)  \
    X(OnRectTransformRemoved)           \
    X(OnCanvasGroupChanged)             \
    X(OnAnimatorIK)                     \
    X(OnAnimatorMove)                   \
    X(OnAudioFilterRead)                \
    X(OnConnectedToServer)

class BehaviourAction : public engine::Behaviour {
public:
#define ZEL_FIELD(name, ...) rt::Ref<rt::Delegate> name##Action;
    ZEL_BEHAVIOUR_CALLS(ZEL_FIELD)
#define ZEL_MESSAGE_FIELD(name) rt::Ref<rt::Delegate> name##Action;
    ZEL_BEHAVIOUR_MESSAGES(ZEL_MESSAGE_FIELD)
#undef ZEL_MESSAGE_FIELD
#undef ZEL_FIELD

    const engine::MessageTable* messageTable() const override;
    // A message by name does something only while its delegate is set.
    bool AnswersMessage(engine::MessageName name) const override;

protected:
#define ZEL_CALL(name, params, args) void name params override;
    ZEL_BEHAVIOUR_CALLS(ZEL_CALL)
#undef ZEL_CALL

private:
#define ZEL_HANDLER(name) void Handle##name(std::span<const rt::Object> args);
    ZEL_BEHAVIOUR_MESSAGES(ZEL_HANDLER)
#undef ZEL_HANDLER

    // Calls `action` (when set) with the component, then `args`.
    void Call(const rt::Ref<rt::Delegate>& action, std::span<const rt::Object> args);
};

}  // namespace zel
