// Registration of the UI controls. Stored fields keep the engine's own field
// names; the button keeps "onClick" and "interactable" as its data always had.
#include "engine/content/EngineTypes.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/controls/Slider.h"
#include "engine/ui/controls/Toggle.h"
#include "runtime/Registry.h"

namespace engine {

// Each quoted name is separate from the C++ identifier beside it. Renaming a member leaves the
// registered name alone, while editing a string changes the name that data and callers have to
// use.
DURU_REGISTER_TYPES(RegisterControlTypes) {
    // Button declares no m_Interactable of its own; the member comes from Selectable and is
    // registered here under the button's own field name. Press has a single overload, so its
    // address can be passed directly.
    ComponentClass<Button>(m, "OrrinEngine.UI.Button")
        .Base<Selectable>()
        .Field("onClick", &Button::onClick)
        .Field("interactable", &Button::m_Interactable)
        .Method("Press", &Button::Press);

    // The enumerators are listed by hand, so one added to the C++ enum has no registered name
    // until it gets a Value line here.
    rt::Enum<Toggle::ToggleTransition>(m, "OrrinEngine.UI.Toggle+ToggleTransition")
        .Value("None", Toggle::ToggleTransition::None)
        .Value("Fade", Toggle::ToggleTransition::Fade);
    EventClass<Toggle::ToggleEvent>(m, "OrrinEngine.UI.Toggle+ToggleEvent");
    // isOn and group are overloaded as getter and setter, so their bare addresses would be
    // ambiguous; the lambdas pick one overload each. The unary plus turns a captureless lambda
    // into a plain function pointer. The group crosses this boundary as a Handle and is unwrapped
    // to a raw pointer for the setter.
    ComponentClass<Toggle>(m, "OrrinEngine.UI.Toggle")
        .Base<Selectable>()
        .Field("toggleTransition", &Toggle::toggleTransition)
        .Field("graphic", &Toggle::graphic)
        .Field("onValueChanged", &Toggle::onValueChanged)
        .Field("m_Group", &Toggle::m_Group).NonPublic().Attr<SerializeField>()
        .Field("m_IsOn", &Toggle::m_IsOn).NonPublic().Attr<SerializeField>()
        .Method("get_isOn", +[](Toggle& t) { return t.isOn(); })
        .Method("set_isOn", +[](Toggle& t, bool v) { t.isOn(v); })
        .Method("SetIsOnWithoutNotify", +[](Toggle& t, bool v) { t.SetIsOnWithoutNotify(v); })
        .Method("get_group", +[](Toggle& t) { return Handle<ToggleGroup>(t.group()); })
        .Method("set_group", +[](Toggle& t, Handle<ToggleGroup> g) { t.group(g.get()); });
    // A group is registered on Behaviour rather than Selectable, unlike the button, toggle and
    // slider here.
    ComponentClass<ToggleGroup>(m, "OrrinEngine.UI.ToggleGroup")
        .Base<Behaviour>()
        .Field("m_AllowSwitchOff", &ToggleGroup::m_AllowSwitchOff).NonPublic().Attr<SerializeField>()
        .Method("get_allowSwitchOff", +[](ToggleGroup& g) { return g.allowSwitchOff(); })
        .Method("set_allowSwitchOff", +[](ToggleGroup& g, bool v) { g.allowSwitchOff(v); })
        .Method("AnyTogglesOn", +[](ToggleGroup& g) { return g.AnyTogglesOn(); })
        .Method("SetAllTogglesOff", +[](ToggleGroup& g, bool send) { g.SetAllTogglesOff(send); })
        .Method("EnsureValidState", +[](ToggleGroup& g) { g.EnsureValidState(); });

    rt::Enum<Slider::Direction>(m, "OrrinEngine.UI.Slider+Direction")
        .Value("LeftToRight", Slider::Direction::LeftToRight)
        .Value("RightToLeft", Slider::Direction::RightToLeft)
        .Value("BottomToTop", Slider::Direction::BottomToTop)
        .Value("TopToBottom", Slider::Direction::TopToBottom);
    EventClass<Slider::SliderEvent>(m, "OrrinEngine.UI.Slider+SliderEvent");
    // The Field entries point at the members themselves, while the get_ and set_ methods go
    // through the slider's accessors. A change to a setter's rules therefore does not alter what
    // the m_ fields name. The direction and the two rects are registered as fields only, and
    // normalizedValue as methods only.
    ComponentClass<Slider>(m, "OrrinEngine.UI.Slider")
        .Base<Selectable>()
        .Field("m_FillRect", &Slider::m_FillRect).NonPublic().Attr<SerializeField>()
        .Field("m_HandleRect", &Slider::m_HandleRect).NonPublic().Attr<SerializeField>()
        .Field("m_Direction", &Slider::m_Direction).NonPublic().Attr<SerializeField>()
        .Field("m_MinValue", &Slider::m_MinValue).NonPublic().Attr<SerializeField>()
        .Field("m_MaxValue", &Slider::m_MaxValue).NonPublic().Attr<SerializeField>()
        .Field("m_WholeNumbers", &Slider::m_WholeNumbers).NonPublic().Attr<SerializeField>()
        .Field("m_Value", &Slider::m_Value).NonPublic().Attr<SerializeField>()
        .Field("m_OnValueChanged", &Slider::m_OnValueChanged).NonPublic().Attr<SerializeField>()
        .Method("get_value", +[](Slider& s) { return s.value(); })
        .Method("set_value", +[](Slider& s, float v) { s.value(v); })
        .Method("SetValueWithoutNotify", +[](Slider& s, float v) { s.SetValueWithoutNotify(v); })
        .Method("get_normalizedValue", +[](Slider& s) { return s.normalizedValue(); })
        .Method("set_normalizedValue", +[](Slider& s, float v) { s.normalizedValue(v); })
        .Method("get_minValue", +[](Slider& s) { return s.minValue(); })
        .Method("set_minValue", +[](Slider& s, float v) { s.minValue(v); })
        .Method("get_maxValue", +[](Slider& s) { return s.maxValue(); })
        .Method("set_maxValue", +[](Slider& s, float v) { s.maxValue(v); })
        .Method("get_wholeNumbers", +[](Slider& s) { return s.wholeNumbers(); })
        .Method("set_wholeNumbers", +[](Slider& s, bool v) { s.wholeNumbers(v); });
}

}  // namespace engine
