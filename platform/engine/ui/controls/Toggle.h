#pragma once
// A UI toggle: a selectable with an on flag. A click (left button) or a
// submit flips it; onValueChanged gets the new flag. The graphic (a check
// mark) is shown while on and hidden while off, through its canvas
// renderer's alpha: at once, or over 0.1 unscaled seconds with the fade
// transition. In a toggle group, switching one on switches the others off,
// and the last one on cannot be switched off unless the group allows it.
#include "engine/objects/Event.h"
#include "engine/ui/controls/Selectable.h"

namespace engine {

class Graphic;
class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    enum class ToggleTransition : int32_t { None = 0, Fade = 1 };
    class ToggleEvent : public Event<bool> {};

    // Seconds the graphic's fade takes with the fade transition.
    static constexpr float kFadeSeconds = 0.1f;

    bool isOn() const noexcept { return m_IsOn; }
    // Sets the flag and raises onValueChanged when it changed.
    void isOn(bool value) { Set(value, true); }
    // Sets the flag without raising onValueChanged (the group still keeps its rule).
    void SetIsOnWithoutNotify(bool value) { Set(value, false); }

    ToggleGroup* group() const noexcept { return m_Group.get(); }
    void group(ToggleGroup* g);

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;

    // Stored.
    ToggleTransition toggleTransition = ToggleTransition::Fade;
    Handle<Graphic> graphic;
    ToggleEvent onValueChanged;
    Handle<ToggleGroup> m_Group;
    bool m_IsOn = false;

protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

private:
    friend class ToggleGroup;
    void Set(bool value, bool sendCallback);
    void SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue);
    void InternalToggle();
    void PlayEffect(bool instant);
    rt::Routine FadeGraphic(float from, float to);
    RoutineHandle fade_;
};

class ToggleGroup : public Behaviour {
public:
    bool allowSwitchOff() const noexcept { return m_AllowSwitchOff; }
    void allowSwitchOff(bool v) { m_AllowSwitchOff = v; }

    // Switches every other member off (with or without their notification).
    // A toggle that is no member is refused (reported).
    void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
    void RegisterToggle(Toggle* toggle);
    void UnregisterToggle(Toggle* toggle);
    // With switch-off not allowed and members but none on: the first member
    // goes on. With more than one on: all but the first go off.
    void EnsureValidState();
    bool AnyTogglesOn() const;
    // The members that are on, in group order.
    std::vector<Toggle*> ActiveToggles() const;
    Toggle* GetFirstActiveToggle() const;
    // Every member off, whatever allowSwitchOff says.
    void SetAllTogglesOff(bool sendCallback = true);
    // The live members, in group order.
    std::vector<Toggle*> toggles() const;

    // Stored.
    bool m_AllowSwitchOff = false;

protected:
    void Start() override { EnsureValidState(); }
    void OnEnable() override { EnsureValidState(); }

private:
    std::vector<Handle<Toggle>> m_Toggles;
};

}  // namespace engine
