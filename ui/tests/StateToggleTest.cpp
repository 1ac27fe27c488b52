// Toggle groups: the order of a click's callbacks, vetoes, unselecting,
// Select out of range and on the selected member, removing members, and
// selection without group callbacks.
#include "StatesFixture.h"
#include "engine/ui/controls/Button.h"
#include "ui/states/StateToggle.h"

namespace statestest {
namespace {

using BF::StateToggle;
using BF::StateToggleInfo;

class Toggles : public StatesTest {
protected:
    // Three members (state 0 off, 1 on) with a button each, member 1 on; the
    // group set up by its first frame. Every callback and switch is noted.
    StateToggle* Group(bool canUnselect = false) {
        auto* go = engine::SceneObject::Create("Tabs");
        go->SetActive(false);
        auto* group = go->AddComponent<StateToggle>();
        group->canUnselect = canUnselect;
        group->startSelect = 1;
        for (int i = 0; i < 3; ++i) {
            StateRoot* m = Root({"off", "on"}, "m" + std::to_string(i));
            auto* button = m->sceneObject()->AddComponent<engine::Button>();
            m->uCurrentButton(button);
            m->onStateChange.AddListener([this, m] { Note(m->name() + "->" + std::to_string(m->StateIndex)); });
            members.push_back(m);
            buttons.push_back(button);
            group->list.Add(engine::Handle<StateRoot>(m));
        }
        group->OnToggleClick = [this](StateRoot* m, int32_t i) { Note("click " + Name(m) + " " + std::to_string(i)); };
        group->OnPreChange = [this](StateRoot* m, int32_t i) {
            Note("pre " + Name(m) + " " + std::to_string(i));
            return allow;
        };
        group->OnSelectChange = [this](StateRoot* m, int32_t i) { Note("select " + Name(m) + " " + std::to_string(i)); };
        go->SetActive(true);
        Step();  // Start: Select = 1, then the listeners
        Take();
        return group;
    }
    static std::string Name(StateRoot* m) { return m ? m->name() : "none"; }
    void Note(std::string s) { notes.push_back(std::move(s)); }
    std::string Take() {
        std::string s;
        for (auto& n : notes) s += (s.empty() ? "" : ", ") + n;
        notes.clear();
        return s;
    }
    std::vector<int> States() const {
        std::vector<int> v;
        for (auto* m : members) v.push_back(m->StateIndex);
        return v;
    }

    std::vector<StateRoot*> members;
    std::vector<engine::Button*> buttons;
    std::vector<std::string> notes;
    bool allow = true;
};

TEST_F(Toggles, AClickAsksThenSwitchesThenReports) {
    StateToggle* group = Group();
    EXPECT_EQ(group->Select(), 1);
    buttons[2]->Press();
    EXPECT_EQ(Take(), "click m2 2, pre m2 2, m1->0, m2->1, select m2 2");
    EXPECT_EQ(group->Select(), 2);
    EXPECT_EQ(group->SelectObj(), members[2]);

    allow = false;
    buttons[0]->Press();
    EXPECT_EQ(Take(), "click m0 0, pre m0 0");
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 1}));

    // The selected member without unselecting: only the click is reported.
    allow = true;
    buttons[2]->Press();
    EXPECT_EQ(Take(), "click m2 2");
}

TEST_F(Toggles, UnselectingByClickAndSelectOutOfRangeOrOnTheSelected) {
    StateToggle* group = Group(true);
    buttons[1]->Press();
    EXPECT_EQ(Take(), "click m1 1, pre m1 1, m1->0, select none -1");
    EXPECT_EQ(group->Select(), -1);
    EXPECT_EQ(group->SelectObj(), nullptr);

    struct Case {
        bool canUnselect;
        int start;
        int value;
        const char* notes;
        std::vector<int> states;
    } cases[] = {
        {true, 1, 7, "m1->0, select none -1", {0, 0, 0}},
        {false, 1, 7, "m1->0", {0, 0, 0}},
        {true, 1, 1, "select none -1", {0, 1, 0}},
        {false, 1, 1, "", {0, 1, 0}},
        {false, 0, 2, "m0->0, m2->1, select m2 2", {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.canUnselect ? " can unselect" : ""));
        group->canUnselect = false;
        group->SetSelectWithNotify(c.start);
        Take();
        group->canUnselect = c.canUnselect;
        group->Select(c.value);
        EXPECT_EQ(Take(), c.notes);
        EXPECT_EQ(States(), c.states);
    }
}

TEST_F(Toggles, MembersAreReindexedAfterARemovalAndNeverHeardTwice) {
    StateToggle* group = Group();
    group->RemoveStateRoot(members[0]);
    EXPECT_FALSE(group->Contains(members[0]));
    EXPECT_EQ(group->CallbackCount(), 2u);
    buttons[2]->Press();  // the former member 2 is member 1 now
    EXPECT_EQ(Take(), "click m2 1, pre m2 1, m1->0, m2->1, select m2 1");
    buttons[0]->Press();  // removed: the group no longer hears it
    EXPECT_EQ(Take(), "");
    // Adding a member twice, or Init again, keeps one listener per member.
    group->AddStateRoot(members[0]);
    group->Init();
    group->Init();
    EXPECT_EQ(group->CallbackCount(), 3u);
    EXPECT_EQ(members[0]->onClick.GetRuntimeListenerCount(), 1);
    buttons[0]->Press();
    EXPECT_EQ(Take(), "click m0 2, pre m0 2, m2->0, m0->1, select m0 2");
    // Clear unselects and forgets everyone.
    group->Clear();
    EXPECT_EQ(Take(), "m0->0");
    EXPECT_EQ(group->GetAllToggle().size(), 0u);
    EXPECT_EQ(members[1]->onClick.GetRuntimeListenerCount(), 0);
    buttons[1]->Press();
    EXPECT_EQ(Take(), "");
}

TEST_F(Toggles, SetSelectWithNotifyUsesOnlyTheMembersOwnNotifications) {
    StateToggle* group = Group();
    group->SetSelectWithNotify(1);
    EXPECT_EQ(Take(), "");  // already so
    group->SetSelectWithNotify(0);
    EXPECT_EQ(Take(), "m0->1, m1->0");
    EXPECT_EQ(group->Select(), 0);
    // A member that switches itself on its click has changed before the group looks.
    members[2]->isClickSwitchState = true;
    buttons[2]->Press();
    EXPECT_EQ(Take(), "m2->1, click m2 2");
    EXPECT_EQ(States(), (std::vector<int>{1, 0, 1}));
}

TEST_F(Toggles, ThePlainGroupSelectsWithoutUnselecting) {
    Group();  // members with buttons; this group is not used
    auto info = rt::New<StateToggleInfo>();
    for (auto* m : members) info->list.push_back(m);
    info->OnPreChange = [this](StateRoot* m, int32_t i) {
        Note("pre " + Name(m) + " " + std::to_string(i));
        return allow;
    };
    info->OnSelectChange = [this](StateRoot* m, int32_t i) { Note("select " + Name(m) + " " + std::to_string(i)); };
    // The component group hears the clicks too; leave only the plain one.
    for (auto* m : members) m->onClick.RemoveAllListeners();
    info->Init();
    buttons[0]->Press();
    EXPECT_EQ(Take(), "pre m0 0, m1->0, m0->1, select m0 0");
    buttons[0]->Press();
    EXPECT_EQ(Take(), "");
    info->Select(9);
    EXPECT_EQ(Take(), "m0->0");
    EXPECT_EQ(info->Select(), -1);
    // A plain group that is gone leaves listeners that do nothing.
    info = nullptr;
    buttons[2]->Press();
    EXPECT_EQ(Take(), "");
}

}  // namespace
}  // namespace statestest
