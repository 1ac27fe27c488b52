// The state switcher: switching by index and by name, configs, notification,
// stepping through states, button clicks, bad input, and a root read from a
// template.
#include "StatesFixture.h"
#include "engine/content/Template.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/layout/Text.h"

namespace statestest {
namespace {

class StateRoots : public StatesTest {
protected:
    // Three states; the element plays "e<i>", state i's config plays
    // "c<i>-enter" / "c<i>-leave"; notifications are counted.
    StateRoot* ThreeStates() {
        HookSounds();
        StateRoot* sr = Root({"a", "b", "c"});
        Add(sr, Make("SoundByName", nullptr, {Sound("e0"), Sound("e1"), Sound("e2")}));
        for (int i = 0; i < 3; ++i) {
            const std::string c = "c" + std::to_string(i);
            AddToConfig(sr, i, Make("SoundByName", nullptr, {Sound(c + "-enter"), Sound(c + "-leave")}));
        }
        sr->onStateChange.AddListener([this] { ++notified; });
        return sr;
    }
    int notified = 0;
};

TEST_F(StateRoots, ASwitchLeavesAppliesThenEnters) {
    StateRoot* sr = ThreeStates();
    EXPECT_TRUE(sr->SetCurrentState(2, true));
    EXPECT_EQ(Played(), "c0-leave e2 c2-enter");
    EXPECT_EQ(sr->StateIndex, 2);
    EXPECT_EQ(sr->CurrentStateName(), "c");
    EXPECT_EQ(notified, 1);

    // The same state again: elements and entering config, no leaving; notified.
    EXPECT_TRUE(sr->SetCurrentState(2, true));
    EXPECT_EQ(Played(), "e2 c2-enter");
    EXPECT_EQ(notified, 2);
    // The property skips an unchanged value and switches a changed one.
    sr->CurrentState(2);
    EXPECT_EQ(Played(), "");
    sr->CurrentState(1);
    EXPECT_EQ(Played(), "c2-leave e1 c1-enter");
    EXPECT_EQ(notified, 3);
    EXPECT_TRUE(sr->SetCurrentState(0, false));
    EXPECT_EQ(Played(), "c1-leave e0 c0-enter");
    EXPECT_EQ(notified, 3);

    // By name: elements only, no configs; an unknown name is false and silent.
    EXPECT_TRUE(sr->SetCurrentState(std::string_view("c"), true));
    EXPECT_EQ(Played(), "e2");
    EXPECT_EQ(sr->StateIndex, 2);
    EXPECT_EQ(notified, 4);
    EXPECT_FALSE(sr->SetCurrentState(std::string_view("C"), true));
    EXPECT_EQ(sr->StateIndex, 2);
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(StateRoots, NextFrontAndLoops) {
    StateRoot* sr = ThreeStates();
    sr->SetCurrentState(2, false);
    Played();
    EXPECT_FALSE(sr->NextState());
    EXPECT_EQ(Played(), "");
    EXPECT_EQ(sr->StateIndex, 2);
    sr->SetNextStateWithLoop(true);
    EXPECT_EQ(sr->StateIndex, 0);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(sr->FrontState());
    sr->SetFrontStateWithLoop(false);
    EXPECT_EQ(sr->StateIndex, 2);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(sr->FrontState());
    EXPECT_EQ(sr->StateIndex, 1);
    EXPECT_TRUE(sr->NextState());
    EXPECT_EQ(sr->StateIndex, 2);
    EXPECT_EQ(notified, 3);
    EXPECT_TRUE(sr->hasState(0));
    EXPECT_FALSE(sr->hasState(3));
    EXPECT_FALSE(sr->hasState(-1));
}

TEST_F(StateRoots, ButtonClicksAdvanceOnlyWhenAskedAndAlwaysRaiseOnClick) {
    StateRoot* sr = ThreeStates();
    auto* first = sr->sceneObject()->AddComponent<engine::Button>();
    auto* second = engine::SceneObject::Create("Other")->AddComponent<engine::Button>();
    int clicks = 0;
    std::vector<int> statesAtClick;
    sr->onClick.AddListener([&] { ++clicks, statesAtClick.push_back(sr->StateIndex); });
    sr->uCurrentButton(first);
    first->Press();
    EXPECT_EQ(sr->StateIndex, 0);  // no switching asked
    sr->isClickSwitchState = true;
    first->Press();
    first->Press();
    first->Press();  // past the last state: back to the first
    EXPECT_EQ(statesAtClick, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(clicks, 4);
    // Moving to another button leaves the first one unheard.
    sr->uCurrentButton(second);
    first->Press();
    EXPECT_EQ(clicks, 4);
    second->Press();
    EXPECT_EQ(clicks, 5);
    EXPECT_EQ(first->onClick.GetRuntimeListenerCount(), 0);
    sr->uCurrentButton(nullptr);
    EXPECT_EQ(second->onClick.GetRuntimeListenerCount(), 0);
    // A destroyed root leaves no listener that could reach it.
    sr->uCurrentButton(second);
    engine::Object::DestroyImmediate(sr);
    second->Press();
    EXPECT_EQ(second->onClick.GetRuntimeListenerCount(), 0);
}

TEST_F(StateRoots, BadIndexesAndEmptyRootsAreRefusedWithTheMessage) {
    StateRoot* sr = ThreeStates();
    sr->SetCurrentState(1, false);
    Played();
    for (int bad : {3, -1}) {
        EXPECT_FALSE(sr->SetCurrentState(bad, true));
        EXPECT_EQ(log.Errors("StateRoot:Root " + std::to_string(bad) + " count:3"), 1u);
    }
    EXPECT_EQ(sr->StateIndex, 1);
    EXPECT_EQ(Played(), "");
    EXPECT_EQ(notified, 0);

    // No states: the name is "", a switch fails, also on the first frame
    // with isSetStart.
    auto* go = engine::SceneObject::Create("Empty");
    go->SetActive(false);
    auto* empty = go->AddComponent<StateRoot>();
    empty->isSetStart = true;
    EXPECT_EQ(empty->CurrentStateName(), "");
    go->SetActive(true);
    Step();
    EXPECT_EQ(log.Errors("StateRoot:Empty 0 count:0"), 1u);
    EXPECT_FALSE(empty->NextState());
}

TEST_F(StateRoots, BadElementsAreLoggedAndTheOthersStillApply) {
    HookSounds();
    StateRoot* sr = Root({"a", "b"});
    auto* go = engine::SceneObject::Create("Target");
    Add(sr, Make("Nope", go, [] {
                  auto off = rt::New<ElementStateData>();
                  auto on = rt::New<ElementStateData>();
                  on->isEnable = true;
                  return std::vector{off, on};
              }()));                                            // unknown kind: served as Go
    Add(sr, Make("SoundByName", nullptr, {Sound("s0")}));       // no entry for state 1
    Add(sr, Make("SoundByName", nullptr, {Sound("x0"), nullptr}));  // a null entry
    sr->elements.Add(nullptr);                                   // a null element
    Add(sr, Make("SoundByName", nullptr, {Sound("t0"), Sound("t1")}));
    EXPECT_TRUE(sr->SetCurrentState(0, false));
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(Played(), "s0 x0 t0");
    EXPECT_TRUE(sr->SetCurrentState(1, false));
    EXPECT_TRUE(go->activeSelf());
    EXPECT_EQ(Played(), "t1");
    EXPECT_EQ(log.Errors("type_key:Nope is error!"), 2u);
    EXPECT_EQ(log.Errors("element:SoundByName index:1 stateData count:1"), 1u);
    EXPECT_EQ(log.Errors("element:SoundByName index:1 stateData count:2"), 1u);
    EXPECT_EQ(log.Errors("is null"), 2u);
}

// A template carries the whole switcher: elements with their targets,
// states with their configs, and the start state applied on the first frame.
TEST_F(StateRoots, ATemplateRootAppliesItsStoredStateOnItsFirstFrame) {
    const char* doc = R"({"objects": [{"id": 1, "name": "Tab", "components": [
        {"id": 2, "type": "BF.StateRoot", "fields": {"isSetStart": true, "StateIndex": 1,
          "elements": [{"type_key": "UText", "target": {"ref": 11},
                        "stateData": [{"strValue": "off"}, {"strValue": "on"}]}],
          "States": [{"Name": "off"},
                     {"Name": "on", "elements": [{"type_key": "Go", "target": {"ref": 20},
                                                  "stateData": [{"isEnable": true}, {"isEnable": false}]}]}]}}],
        "children": [{"id": 10, "name": "Label", "components": [{"id": 11, "type": "OrrinEngine.UI.Text"}]},
                     {"id": 20, "name": "Badge", "active": false}]}]})";
    engine::Template* t = engine::Template::Load(doc, "tab.prefab");
    ASSERT_NE(t, nullptr);
    engine::SceneObject* root = engine::Instantiate(t);
    auto* sr = root->GetComponent<StateRoot>();
    ASSERT_NE(sr, nullptr);
    auto* label = root->GetComponentInChildren<engine::Text>();
    engine::SceneObject* badge = root->transform()->Find("Badge")->sceneObject();
    EXPECT_EQ(label->GetText(), "");
    Step();
    EXPECT_EQ(label->GetText(), "on");
    EXPECT_TRUE(badge->activeSelf());
    EXPECT_EQ(sr->CurrentStateName(), "on");
    sr->SetCurrentState(0, true);
    EXPECT_EQ(label->GetText(), "off");
    EXPECT_FALSE(badge->activeSelf());
    EXPECT_EQ(log.count(), 0u);
}

}  // namespace
}  // namespace statestest
