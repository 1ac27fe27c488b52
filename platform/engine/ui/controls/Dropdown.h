#pragma once
// A UI drop-down: a selectable that shows the text of its chosen option in
// a caption text and, on a click or a submit, opens a list made from its
// template: a copy of the template ("Dropdown List") beside it, with one copy
// of the template's item (the object of the first toggle below it) per
// option, its text (the first text below the item) set to the option's text
// and its toggle on for the chosen option. Choosing an item sets value and
// closes the list; a cancel, or the drop-down going away, closes it too.
//
//   dd->AddOptions({"Low", "High"});
//   dd->value(1);                 // caption "High", onValueChanged(1)
//   dd->options(opts);            // options set again, caption refreshed
#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/Event.h"
#include "engine/render/Sprite.h"
#include "engine/ui/controls/Selectable.h"
#include "runtime/Collections.h"

namespace engine {

class RectTransform;
class SceneObject;
class Sprite;
class Text;
class Toggle;

class Dropdown : public Selectable,
                 public IPointerClickHandler,
                 public ISubmitHandler,
                 public ICancelHandler {
public:
    struct OptionData {
        std::string text;
        Handle<Sprite> image;
    };
    class DropdownEvent : public Event<int32_t> {};

    int32_t value() const noexcept { return m_Value; }
    // Clamped to the options (0 without any); onValueChanged when it changed.
    void value(int32_t v) { Set(v, true); }
    void SetValueWithoutNotify(int32_t v) { Set(v, false); }

    // A copy of the options.
    std::vector<OptionData> options() const;
    int32_t optionCount() const noexcept { return int32_t(m_Options.Count()); }
    // Sets the options again and refreshes the caption.
    void options(std::vector<OptionData> list);
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();

    // The caption shows the chosen option's text ("" without options).
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const noexcept { return bool(list_); }
    // The list's item toggles, in option order (empty while closed).
    std::vector<Toggle*> items() const;

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void OnCancel(BaseEventData& eventData) override;

    // Stored.
    Handle<RectTransform> m_Template;
    Handle<Text> m_CaptionText;
    int32_t m_Value = 0;
    rt::ListOf<OptionData> m_Options;
    DropdownEvent m_OnValueChanged;

protected:
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Set(int32_t v, bool notify);
    void OnSelectItem(int32_t index);
    Handle<SceneObject> list_;
    std::vector<Handle<Toggle>> items_;
};

}  // namespace engine
