#pragma once
// The state switcher: a component that gives a piece of UI a few named
// states and, on a switch, pushes the values stored for the new state into
// its target elements through the element agents (ElementAgent.h). A state
// may carry elements of its own with two entries each: entry 0 is applied
// when the state is entered, entry 1 when it is left.
//
//   root->SetCurrentState(2, true);      // leave config, elements, enter config
//   root->SetCurrentState("open", true); // elements only
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/timers/TimerFrame.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "engine/ui/controls/Button.h"
#include "runtime/Collections.h"
#include "ui/states/StateTypes.h"

namespace BF {
class StateRoot;
}

namespace BF::SR {

class ElementAgent;
class SmoothData;

// The values of one element for one state (one data entry). Each kind reads
// only its own fields.
class ElementStateData final : public rt::Instance {
public:
    bool isSmooth = false;
    float smoothTime = 1.0f;
    bool isEnable = false;
    int32_t intValue = 0;
    engine::Vector3 vector3;
    engine::Vector4 vector4;
    engine::Color32 color32;
    std::string strValue;
    engine::Handle<engine::Object> obj;
    engine::Color32 topColor;
    engine::Color32 bottomColor;

    // The frame callback of the smoothing running for this entry (reads null
    // once it has ended). Not stored.
    TimerFrame::Handle frameupdate;

    // Cancels this entry's running frame callback (and its smooth move), then
    // runs `predicate` once per frame from the next frame on while it returns
    // true. Without a predicate, or without a frame-callback manager, only
    // the cancelling happens.
    void AddFrameUpdate(std::function<bool()> predicate);
    // Cancels the running frame callback and its smooth move, if any.
    void CancelFrameUpdate();
    // The smooth move running for this entry; null between moves.
    SmoothData* smoothing() const noexcept { return running_; }

private:
    friend class SmoothData;
    SmoothData* running_ = nullptr;
};

// One target element of a switcher: its kind (by name), its target and one
// data entry per state.
class Element final : public rt::Instance {
public:
    std::string type_key;
    engine::Handle<engine::Object> target;
    rt::ArrayOf<rt::Ref<ElementStateData>> stateData;

    // The kind named by type_key; an unknown name logs "type_key:{0} is error!"
    // and reads as Go.
    Type type() const;
    void type(Type value);
    // The target as a T; null when missing, destroyed or of another type.
    template <class T>
    T* GetTarget() const {
        return dynamic_cast<T*>(target.get());
    }
    // The agent that serves this element's kind.
    ElementAgent* Agent() const;
    // The data entry for `index`; null, with a logged error, when stateData
    // has no (or an empty) entry there.
    ElementStateData* Data(int32_t index) const;

private:
    mutable std::string resolvedKey_;  // the type_key that resolved_ was read from
    mutable Type resolved_ = Type::Go;
    mutable bool hasResolved_ = false;
};

// A named state, with the elements it applies itself on entering and leaving.
class StateConfig final : public rt::Instance {
public:
    std::string Name;
    rt::ListOf<rt::Ref<Element>> elements;

    // Applies data entry `sid` of each of its elements, in order.
    void Set(StateRoot* sr, int32_t sid);
};

}  // namespace BF::SR

namespace BF {

class StateRoot : public engine::Behaviour {
public:
    StateRoot();
    ~StateRoot() override;

    // Stored, in this order.
    rt::ListOf<rt::Ref<SR::Element>> elements;
    rt::ArrayOf<rt::Ref<SR::StateConfig>> States;  // the shared empty array by default
    bool isSmooth_ = true;
    engine::Handle<engine::Button> uButton;
    bool isSetStart = false;
    bool isClickSwitchState = false;
    engine::Event<> onStateChange;
    engine::Event<> onClick;
    int32_t StateIndex = 0;

    // The shared empty state array.
    static const rt::ArrayOf<rt::Ref<SR::StateConfig>>& Empty();

    // By index: a bad index logs "StateRoot:{0} {1} count:{2}" and answers
    // false; else the current state's leaving config, every element, the new
    // state's entering config, then onStateChange when asked.
    bool SetCurrentState(int32_t value, bool isnotify);
    // By name (exact): the elements only, no configs; false without a log
    // when no state has the name.
    bool SetCurrentState(std::string_view stateName, bool isnotify);

    int32_t CurrentState() const { return StateIndex; }
    // Switches (with notification) only when the value differs.
    void CurrentState(int32_t value);
    // The current state's name; "" when there is no such state.
    std::string CurrentStateName() const;
    int32_t StateCount() const noexcept { return int32_t(States.Count()); }
    bool hasState(int32_t value) const { return value >= 0 && value < StateCount(); }
    bool NextState();
    bool FrontState();
    void SetNextStateWithLoop(bool isNotify);
    void SetFrontStateWithLoop(bool isNotify);

    bool isSmooth() const { return isSmooth_; }
    void isSmooth(bool value) { isSmooth_ = value; }
    engine::Button* uCurrentButton() const noexcept { return uButton.get(); }
    // Moves the root's click listener from the old button to `button`.
    void uCurrentButton(engine::Button* button);

    // What a click of uButton does: with isClickSwitchState the next state,
    // wrapping to the first; then onClick.
    void OnButtonClick();

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Listen(engine::Button* button);
    void Unlisten();
    SR::StateConfig* Config(int32_t index) const;
    void ApplyElements(int32_t index);

    engine::Handle<engine::Button> listened_;
    engine::Event<>::Listener listener_;
};

// A state root for specialised roots to derive from; adds nothing.
class CustomState : public StateRoot {};

}  // namespace BF
