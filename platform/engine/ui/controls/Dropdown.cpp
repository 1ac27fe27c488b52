/*
 * Keeps a chosen index into a list of options and opens a temporary list of toggles to pick from.
 * Show copies the template and makes one item per option; each item's toggle leads to
 * OnSelectItem, which sets the value through Set and then closes the list with Hide. Changes to
 * the options or the value end in RefreshShownValue, so the caption follows them. list_ and items_
 * hold handles to the open list's objects and are emptied by Hide, which also runs on disable and
 * destruction.
 */
#include "engine/ui/controls/Dropdown.h"

#include <algorithm>

#include "engine/content/Template.h"
#include "engine/log/Report.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/controls/Toggle.h"
#include "engine/ui/layout/Text.h"

namespace engine {

std::vector<Dropdown::OptionData> Dropdown::options() const {
    std::vector<OptionData> out;
    const size_t n = m_Options.Count();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(m_Options[i]);
    return out;
}

void Dropdown::options(std::vector<OptionData> list) {
    auto fresh = rt::ListOf<OptionData>::New(list.size());
    for (auto& o : list) fresh.Add(o);
    // Only the list is replaced: m_Value stays as it was and no change event is raised.
    m_Options = std::move(fresh);
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    if (!m_Options) m_Options = rt::ListOf<OptionData>::New(texts.size());
    for (const auto& t : texts) m_Options.Add(OptionData{t, {}});
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    if (m_Options) m_Options.Clear();
    // Written directly rather than through Set, so clearing the options raises no onValueChanged.
    m_Value = 0;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    Text* caption = m_CaptionText.get();
    if (!caption) return;
    const int32_t n = optionCount();
    // m_Value is a stored field and the options can be replaced under it, so it may lie outside
    // them; the caption is then blank. With two options and a value of 4, for instance, the text
    // is empty.
    caption->SetText(n > 0 && m_Value >= 0 && m_Value < n ? m_Options[size_t(m_Value)].text : std::string());
}

void Dropdown::Set(int32_t v, bool notify) {
    const int32_t n = optionCount();
    // With three options, 7 becomes 2 and -1 becomes 0. The empty case is split off because
    // std::clamp needs its upper bound to be no less than its lower one, and n - 1 would be -1.
    const int32_t clamped = n > 0 ? std::clamp(v, 0, n - 1) : 0;
    if (clamped == m_Value) {
        RefreshShownValue();
        return;
    }
    // Stored before the event goes out, so a listener that reads value() sees the new choice.
    m_Value = clamped;
    RefreshShownValue();
    if (notify) m_OnValueChanged.Invoke(m_Value);
}

void Dropdown::Start() {
    Selectable::Start();
    RefreshShownValue();
}

void Dropdown::OnDisable() {
    Hide();
    Selectable::OnDisable();
}

void Dropdown::OnDestroy() {
    Hide();
    Selectable::OnDestroy();
}

void Dropdown::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    Show();
}

void Dropdown::OnSubmit(BaseEventData&) {
    Show();
}

void Dropdown::OnCancel(BaseEventData&) {
    Hide();
}

// Toggles that were destroyed while the list is open are left out, so a position here can differ
// from the option index.
std::vector<Toggle*> Dropdown::items() const {
    std::vector<Toggle*> out;
    for (const auto& h : items_)
        if (Toggle* t = h.get()) out.push_back(t);
    return out;
}

void Dropdown::Show() {
    if (!IsActive() || !IsInteractable() || list_) return;
    RectTransform* templ = m_Template.get();
    if (!templ) {
        ReportError("Dropdown '{0}': no template to open the list from", name());
        return;
    }
    SceneObject* tgo = templ->sceneObject();
    Toggle* itemToggle = tgo->GetComponentInChildren<Toggle>(true);
    // The search can return a toggle on the template object itself. That one is refused, since the
    // item has to be a part of the list that can be copied on its own.
    if (!itemToggle || itemToggle->sceneObject() == tgo) {
        ReportError("Dropdown '{0}': the template has no item (a toggle below it)", name());
        return;
    }
    auto* copy = Instantiate<SceneObject>(tgo, templ->transform()->parent(), false);
    if (!copy) return;
    copy->name("Dropdown List");
    copy->SetActive(true);
    // Recorded before the items are built, so that Hide can find and destroy the copy from here
    // on.
    list_ = Handle<SceneObject>(copy);
    Toggle* proto = copy->GetComponentInChildren<Toggle>(true);
    if (!proto) return;
    SceneObject* protoGo = proto->sceneObject();
    Transform* parent = protoGo->transform()->parent();
    items_.clear();
    const std::vector<OptionData> opts = options();
    Handle<Dropdown> self(this);
    for (size_t i = 0; i < opts.size(); ++i) {
        auto* go = Instantiate<SceneObject>(protoGo, parent, false);
        if (!go) continue;
        go->name("Item " + std::to_string(i) + ": " + opts[i].text);
        go->SetActive(true);
        Toggle* t = go->GetComponent<Toggle>();
        if (Text* label = go->GetComponentInChildren<Text>(true)) label->SetText(opts[i].text);
        // Set silently, and before the listener below is added, so opening the list does not count
        // as a choice.
        t->SetIsOnWithoutNotify(int32_t(i) == m_Value);
        const int32_t index = int32_t(i);
        // The toggle's new state is ignored: clicking the item already chosen switches it off, and
        // that too selects it and closes the list. The handle lets the listener do nothing if the
        // drop-down is gone by then.
        t->onValueChanged.AddListener([self, index](bool) {
            if (Dropdown* d = self.get()) d->OnSelectItem(index);
        });
        items_.emplace_back(t);
    }
    // The item inside the copy served as the pattern for the others and is no option itself, so it
    // is hidden once they are all made.
    protoGo->SetActive(false);
}

void Dropdown::OnSelectItem(int32_t index) {
    value(index);
    Hide();
}

void Dropdown::Hide() {
    items_.clear();
    if (SceneObject* go = list_.get()) {
        // Emptied before the destroy call, so a Hide reached from within it finds no list to
        // destroy again.
        list_ = {};
        Object::Destroy(go);
    }
    list_ = {};
}

}  // namespace engine

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace engine {

// value is overloaded as getter and setter, so it is bound through lambdas that pick one;
// RefreshShownValue, ClearOptions, Show and Hide have one overload each and are bound by address.
DURU_REGISTER_TYPES(RegisterDropdown) {
    rt::Class<Dropdown::OptionData>(m, "OrrinEngine.UI.Dropdown+OptionData")
        .Field("m_Text", &Dropdown::OptionData::text)
        .Field("m_Image", &Dropdown::OptionData::image);
    EventClass<Dropdown::DropdownEvent>(m, "OrrinEngine.UI.Dropdown+DropdownEvent");
    ComponentClass<Dropdown>(m, "OrrinEngine.UI.Dropdown")
        .Base<Selectable>()
        .Field("m_Template", &Dropdown::m_Template)
        .NonPublic()
        .Attr<SerializeField>()
        .Field("m_CaptionText", &Dropdown::m_CaptionText)
        .NonPublic()
        .Attr<SerializeField>()
        .Field("m_Value", &Dropdown::m_Value)
        .NonPublic()
        .Attr<SerializeField>()
        .Field("m_Options", &Dropdown::m_Options)
        .NonPublic()
        .Attr<SerializeField>()
        .Field("m_OnValueChanged", &Dropdown::m_OnValueChanged)
        .NonPublic()
        .Attr<SerializeField>()
        .Method(
            "get_value", +[](Dropdown& d) { return d.value(); })
        .Method(
            "set_value", +[](Dropdown& d, int32_t v) { d.value(v); })
        .Method(
            "SetValueWithoutNotify", +[](Dropdown& d, int32_t v) { d.SetValueWithoutNotify(v); })
        .Method("RefreshShownValue", &Dropdown::RefreshShownValue)
        .Method("ClearOptions", &Dropdown::ClearOptions)
        .Method("Show", &Dropdown::Show)
        .Method("Hide", &Dropdown::Hide);
}

}  // namespace engine
