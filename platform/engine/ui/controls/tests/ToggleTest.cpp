// Toggles and toggle groups through clicks: the on flag, its event, the
// graphic, the group rule, and toggles destroyed by their own event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/controls/Toggle.h"
#include "engine/ui/controls/tests/ControlFixture.h"
#include "runtime/Registry.h"

namespace uitest {
namespace {

class ToggleTest : public ControlTest {
protected:
    // A toggle with a check-mark graphic as its child, at canvas x.
    Toggle* Make(const std::string& name, float x, ToggleGroup* g = nullptr, bool on = false) {
        auto* t = Control<Toggle>(name, {x, 0}, {12, 12});
        RectTransform* mark = Child(t, name + "Mark", {6, 6});
        t->graphic = mark->sceneObject()->AddComponent<Image>();
        t->toggleTransition = Toggle::ToggleTransition::None;
        t->SetIsOnWithoutNotify(on);
        if (g) t->group(g);
        t->onValueChanged.AddListener([this, t](bool v) { heard.push_back(t->name() + (v ? " on" : " off")); });
        return t;
    }
    static float MarkAlpha(Toggle* t) { return t->graphic->canvasRenderer()->GetAlpha(); }
    // Screen x of a toggle at canvas x.
    void ClickAt(float x) { Click({32 + x, 32}); }

    std::vector<std::string> heard;
};

TEST_F(ToggleTest, AClickFlipsTheFlagShowsTheGraphicAndNotifies) {
    Toggle* t = Make("T", 0);
    Step();
    EXPECT_EQ(MarkAlpha(t), 0.0f);
    ClickAt(0);
    EXPECT_TRUE(t->isOn());
    EXPECT_EQ(MarkAlpha(t), 1.0f);
    ClickAt(0);
    EXPECT_FALSE(t->isOn());
    EXPECT_EQ(heard, (std::vector<std::string>{"T on", "T off"}));

    t->SetIsOnWithoutNotify(true);
    EXPECT_EQ(MarkAlpha(t), 1.0f);
    EXPECT_EQ(heard.size(), 2u);

    // The fade transition reaches the flag's look over frames.
    t->toggleTransition = Toggle::ToggleTransition::Fade;
    t->isOn(false);
    EXPECT_EQ(MarkAlpha(t), 1.0f);
    Step(0.05);
    Step(0.05);
    Step(0.05);
    EXPECT_EQ(MarkAlpha(t), 0.0f);

    t->interactable(false);
    ClickAt(0);
    EXPECT_FALSE(t->isOn()) << "not interactable";
}

TEST_F(ToggleTest, AGroupKeepsOneOnUnlessItAllowsAllOff) {
    auto* g = SceneObject::Create("Group")->AddComponent<ToggleGroup>();
    Toggle* a = Make("A", -20, g, true);
    Toggle* b = Make("B", 0, g);
    Toggle* c = Make("C", 20, g);
    Step();
    struct Row {
        const char* what;
        bool allowOff;
        float clickX;
        std::vector<Toggle*> on;
        std::vector<std::string> heard;
    } rows[] = {
        {"B on switches A off", false, 0, {b}, {"A off", "B on"}},
        {"clicking the last one on keeps it", false, 0, {b}, {}},
        {"C on", false, 20, {c}, {"B off", "C on"}},
        {"allowing all off lets the last go", true, 20, {}, {"C off"}},
        {"then one goes on again", true, -20, {a}, {"A on"}},
    };
    for (auto& row : rows) {
        heard.clear();
        g->allowSwitchOff(row.allowOff);
        ClickAt(row.clickX);
        EXPECT_EQ(g->ActiveToggles(), row.on) << row.what;
        EXPECT_EQ(heard, row.heard) << row.what;
    }
    EXPECT_EQ(g->toggles(), (std::vector<Toggle*>{a, b, c}));

    // Code that sets several on leaves one; a group left with none puts the first on.
    g->allowSwitchOff(false);
    b->isOn(true);
    EXPECT_EQ(g->ActiveToggles(), (std::vector<Toggle*>{b}));
    g->SetAllTogglesOff(false);
    EXPECT_FALSE(g->AnyTogglesOn());
    g->EnsureValidState();
    EXPECT_EQ(g->GetFirstActiveToggle(), a);
}

TEST_F(ToggleTest, AGroupMemberDestroyedInsideTheEventsLeavesTheGroupSound) {
    auto* g = SceneObject::Create("Group")->AddComponent<ToggleGroup>();
    Toggle* a = Make("A", -20, g, true);
    Toggle* b = Make("B", 0, g);
    Toggle* c = Make("C", 20, g);
    Step();
    // A, switched off by B, destroys B (mid-walk of the group) and itself.
    a->onValueChanged.AddListener([&](bool on) {
        if (on) return;
        Object::DestroyImmediate(b->sceneObject());
        Object::DestroyImmediate(a->sceneObject());
    });
    ClickAt(0);
    EXPECT_EQ(g->toggles(), (std::vector<Toggle*>{c}));
    EXPECT_FALSE(c->isOn());
    ClickAt(20);
    EXPECT_EQ(g->ActiveToggles(), (std::vector<Toggle*>{c}));

    // A toggle that is no member is refused.
    Toggle* stray = Make("Stray", -20);
    g->NotifyToggleOn(stray);
    EXPECT_EQ(Errors("is not part of ToggleGroup"), 1u);
    EXPECT_TRUE(c->isOn());
}

class Lamp : public Behaviour {
public:
    std::vector<bool> heard;
    void Switch(bool on) { heard.push_back(on); }
};

// A group and two toggles stored on, the second with a stored listener that
// gets the flag. Each joins the group as it is enabled, switching the ones
// on before it off: the copy's group keeps the last on.
const char* kGroup = R"({"objects": [{"id": 1, "name": "Tabs", "transform": {"rect": true},
  "components": [{"id": 2, "type": "OrrinEngine.UI.ToggleGroup"}, {"id": 3, "type": "ToggleTests.Lamp"}],
  "children": [
    {"id": 10, "name": "A", "transform": {"rect": true},
     "components": [{"id": 11, "type": "OrrinEngine.UI.Toggle", "fields": {"m_Group": {"ref": 2}, "m_IsOn": true}}]},
    {"id": 20, "name": "B", "transform": {"rect": true},
     "components": [{"id": 21, "type": "OrrinEngine.UI.Toggle", "fields": {"m_Group": {"ref": 2}, "m_IsOn": true,
       "onValueChanged": {"persistentCalls": [{"target": {"ref": 3}, "methodName": "Switch"}]}}}]}]}]})";

TEST_F(ToggleTest, StoredTogglesJoinTheirGroupAndCallTheirStoredListeners) {
    static const bool registered = [] {
        rt::ModuleBuilder m("ToggleTests");
        ComponentClass<Lamp>(m, "ToggleTests.Lamp").Base<Behaviour>().Method("Switch", &Lamp::Switch);
        return bool(rt::Registry::Instance().Add(std::move(m)));
    }();
    ASSERT_TRUE(registered);
    Template* t = Template::Load(kGroup, "tabs.prefab");
    ASSERT_NE(t, nullptr);
    SceneObject* tabs = Instantiate(t);
    tabs->transform()->SetParent(canvas->transform(), false);
    Step();
    auto* g = tabs->GetComponent<ToggleGroup>();
    auto* lamp = tabs->GetComponent<Lamp>();
    std::vector<Toggle*> members;
    tabs->GetComponentsInChildren(members);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(g->toggles(), members);
    EXPECT_EQ(g->ActiveToggles(), (std::vector<Toggle*>{members[1]}));
    lamp->heard.clear();
    members[0]->isOn(true);
    EXPECT_EQ(lamp->heard, (std::vector<bool>{false}));
    EXPECT_FALSE(members[1]->isOn());
}

}  // namespace
}  // namespace uitest
