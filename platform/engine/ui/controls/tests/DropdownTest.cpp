// The drop-down: its value and caption, options set again, the list opened
// by a click with one toggle per option, choosing an item, and the ways the
// list closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/controls/Dropdown.h"
#include "engine/ui/controls/Toggle.h"
#include "engine/ui/controls/tests/ControlFixture.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Registry.h"

namespace uitest {
namespace {

class DropdownTest : public ControlTest {
protected:
    DropdownTest() {
        dd = Control<Dropdown>("DD", {0, 0}, {20, 20});
        caption = Child(dd, "Label")->sceneObject()->AddComponent<Text>();
        // The template below the drop-down, with its item: an image, a
        // toggle and a label.
        templ = Child(dd, "Template", {20, 10}, {0, -20});
        RectTransform* item = Child(templ, "Item", {20, 10});
        item->sceneObject()->AddComponent<Image>();
        item->sceneObject()->AddComponent<Toggle>()->toggleTransition = Toggle::ToggleTransition::None;
        Child(item, "Item Label")->sceneObject()->AddComponent<Text>();
        templ->sceneObject()->SetActive(false);
        dd->m_Template = Handle<RectTransform>(templ);
        dd->m_CaptionText = Handle<Text>(caption);
        dd->m_OnValueChanged.AddListener([this](int32_t v) { heard.push_back(v); });
        dd->AddOptions({"Low", "Mid", "High"});
    }
    std::vector<std::string> ItemTexts() const {
        std::vector<std::string> out;
        for (Toggle* t : dd->items())
            out.push_back(t->GetComponentInChildren<Text>()->GetText() + (t->isOn() ? "*" : ""));
        return out;
    }

    Dropdown* dd = nullptr;
    Text* caption = nullptr;
    RectTransform* templ = nullptr;
    std::vector<int32_t> heard;
};

TEST_F(DropdownTest, ValueRefreshesTheCaptionAndNotifiesChanges) {
    EXPECT_EQ(caption->GetText(), "Low");
    struct Step {
        int32_t set;
        int32_t value;
        const char* caption;
        std::vector<int32_t> heard;
    } steps[] = {
        {2, 2, "High", {2}},
        {2, 2, "High", {2}},     // unchanged: no event
        {9, 2, "High", {2}},     // clamped to the last option
        {-1, 0, "Low", {2, 0}},  // clamped to the first
    };
    for (const auto& s : steps) {
        dd->value(s.set);
        EXPECT_EQ(dd->value(), s.value) << s.set;
        EXPECT_EQ(caption->GetText(), s.caption) << s.set;
        EXPECT_EQ(heard, s.heard) << s.set;
    }
    // Options set again: the caption follows without an event.
    std::vector<Dropdown::OptionData> opts = dd->options();
    for (auto& o : opts) o.text = "[" + o.text + "]";
    dd->options(opts);
    EXPECT_EQ(caption->GetText(), "[Low]");
    EXPECT_EQ(heard, (std::vector<int32_t>{2, 0}));
    dd->ClearOptions();
    EXPECT_EQ(caption->GetText(), "");
    EXPECT_EQ(dd->value(), 0);
    // Without options every value is 0: nothing changes, nothing is heard.
    dd->value(3);
    EXPECT_EQ(dd->value(), 0);
    EXPECT_EQ(heard, (std::vector<int32_t>{2, 0}));
}

TEST_F(DropdownTest, AClickOpensOneToggleAnItemChoosesAndCloses) {
    dd->value(1);
    heard.clear();
    Step();
    Click({32, 32});
    ASSERT_TRUE(dd->IsExpanded());
    EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"Low", "Mid*", "High"}));
    EXPECT_FALSE(templ->sceneObject()->activeSelf());  // the template itself stays hidden
    // Choosing through an item's toggle.
    dd->items()[2]->isOn(true);
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(caption->GetText(), "High");
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_EQ(heard, (std::vector<int32_t>{2}));
    Step();
    // A click on the list chooses the item drawn on top (the last).
    dd->SetValueWithoutNotify(0);
    Click({32, 32});
    ASSERT_TRUE(dd->IsExpanded());
    EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"Low*", "Mid", "High"}));
    Click({32, 12});
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(heard, (std::vector<int32_t>{2, 2}));
    // Cancel and disabling close the list.
    Click({32, 32});
    ASSERT_TRUE(dd->IsExpanded());
    BaseEventData data;
    dd->OnCancel(data);
    EXPECT_FALSE(dd->IsExpanded());
    dd->Show();
    ASSERT_TRUE(dd->IsExpanded());
    dd->enabled(false);
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_TRUE(dd->items().empty());
}

TEST_F(DropdownTest, ABadTemplateIsReportedAndOpensNothing) {
    dd->m_Template = {};
    dd->Show();
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_EQ(Errors("no template"), 1u);
    RectTransform* bare = Child(dd, "Bare");
    dd->m_Template = Handle<RectTransform>(bare);
    dd->Show();
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_EQ(Errors("has no item"), 1u);
    // Not interactable: a click opens nothing.
    dd->m_Template = Handle<RectTransform>(templ);
    dd->interactable(false);
    dd->Show();
    EXPECT_FALSE(dd->IsExpanded());
}

TEST_F(DropdownTest, RegisteredWithItsStoredFields) {
    const rt::Type* type = rt::Registry::Instance().FindType("OrrinEngine.UI.Dropdown");
    ASSERT_NE(type, nullptr);
    for (const char* f : {"m_Template", "m_CaptionText", "m_Value", "m_Options", "m_OnValueChanged"})
        EXPECT_NE(type->GetField(f), nullptr) << f;
    EXPECT_NE(rt::Registry::Instance().FindType("OrrinEngine.UI.Dropdown+OptionData"), nullptr);
}

}  // namespace
}  // namespace uitest
