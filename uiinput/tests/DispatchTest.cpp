// Pointer, drag, scroll, touch and navigation dispatch, on the engine's
// standard module and on the framework's (whose deliveries pass the hooks).
#include <gtest/gtest.h>

#include <algorithm>

#include "UiEventFixture.h"

namespace uievents {
namespace {

using V = std::vector<std::string>;

// Runs each TEST_P once per module flavour against the same expected logs. On the framework
// flavour the hooks keep a second record of targets, which Taken compares with the handlers' log.
class DispatchTest : public UiEventTest, public ::testing::WithParamInterface<Flavour> {
protected:
    void SetUp() override {
        Build(GetParam());
        if (GetParam() == Flavour::Framework) {
            // Every delivery of every kind passes a post-hook: it logs what it saw.
            using K = EventTriggerType;
            // Walks the enumerators by number, so a kind placed outside PointerEnter..Cancel would
            // get no hook and Taken would report its deliveries.
            for (int k = int(K::PointerEnter); k <= int(K::Cancel); ++k)
                BF::EventHandler::For(K(k)).AddEnd(
                    [](SceneObject* target, BaseEventData&) {
                        if (target) hooked.push_back(target->name());
                        return true;
                    },
                    0);
        }
        // The list is static and outlives a test, so entries from an earlier one are dropped
        // before the first step.
        hooked.clear();
    }
    // The log, checked against what the hooks saw on the framework module.
    V Taken() {
        V log = Take();
        if (GetParam() == Flavour::Framework) {
            for (const std::string& line : log) {
                // The name is what stands before the colon: "A1:Enter" gives "A1". Just the target
                // is compared, not the kind of event.
                std::string who = line.substr(0, line.find(':'));
                auto it = std::find(hooked.begin(), hooked.end(), who);
                EXPECT_NE(it, hooked.end()) << line << " was delivered without passing the hooks";
                // Each log line uses up one entry, so two deliveries to A need two hook calls.
                // Entries left over are not an error and are cleared below.
                if (it != hooked.end()) hooked.erase(it);
            }
        }
        hooked.clear();
        return log;
    }
    // Static because the hook lambda captures nothing and so holds no pointer to a fixture that
    // may be gone.
    static inline V hooked;
};

// Screen pixels of canvas positions on the 64 x 64 overlay.
constexpr Vector2 kA{16, 32}, kB{48, 32};

// The rows form one continuous session: each starts from the hover, press and drag state the row
// before left behind. Releasing A's drag over B sends Up and EndDrag to A but Drop to B, and no
// Click, since a drag took place.
TEST_P(DispatchTest, PressReleaseDragDropAndScrollInOrder) {
    Item("A", {-16, 0});
    Item("B", {16, 0});
    Start();
    struct Row {
        const char* what;
        std::function<void()> input;
        V expected;
    } rows[] = {
        {"hover A", [&] { MouseAt(kA); }, {"A:Enter"}},
        {"press A", [&] { Press(); }, {"A:Down", "A:InitDrag"}},
        {"release A", [&] { Release(); }, {"A:Up", "A:Click"}},
        {"press again", [&] { Press(); }, {"A:Down", "A:InitDrag"}},
        {"drag onto B", [&] { MouseAt(kB); }, {"A:Exit", "B:Enter", "A:BeginDrag", "A:Drag"}},
        {"release on B", [&] { Release(); }, {"A:Up", "B:Drop", "A:EndDrag"}},
        {"scroll on B", [&] { InputSource::Scroll({0, 1}); }, {"B:Scroll"}},
        {"press B, leave, release elsewhere: no click",
         [&] {
             Press();
         },
         {"B:Down", "B:InitDrag"}},
        {"off every item", [&] { MouseAt({32, 60}); }, {"B:Exit", "B:BeginDrag", "B:Drag"}},
        {"release off", [&] { Release(); }, {"B:Up", "B:EndDrag"}},
    };
    for (auto& row : rows) {
        row.input();
        Step();
        EXPECT_EQ(Taken(), row.expected) << row.what;
    }
}

TEST_P(DispatchTest, ClickCountGrowsWithinTheClickWindow) {
    Item("A", {-16, 0});
    Start();
    MouseAt(kA);
    Step();
    Take();
    // The second press comes 0.2 s after the first and still counts as a double, so the release
    // after it gives DoubleClick in place of Click.
    const double gaps[] = {0.1, 0.1, 0.1, 0.35};  // press, release, press (double), ... late press
    V expected[] = {{"A:Down", "A:InitDrag"}, {"A:Up", "A:Click"}, {"A:Down", "A:InitDrag"}, {"A:Up", "A:DoubleClick"}};
    for (int i = 0; i < 4; ++i) {
        (i % 2 ? Release() : Press());
        Step(gaps[i]);
        EXPECT_EQ(Taken(), expected[i]) << i;
    }
    // An idle step lets the click window run out. The press and release that follow are read in
    // one go, so the log holds four entries.
    Step(0.35);
    Press();
    Step(0.01);
    Release();
    Step(0.01);
    EXPECT_EQ(Taken(), (V{"A:Down", "A:InitDrag", "A:Up", "A:Click"})) << "a press after the window counts from one";
}

// A is 30 wide around x 16 and covers 1 to 31; A1 is 10 wide around x 12 and covers 7 to 17. So x
// 24 leaves the child but not the parent, and moving on to B exits A1 first, then A.
TEST_P(DispatchTest, EnterAndExitStopAtTheCommonAncestor) {
    SceneObject* a = Item("A", {-16, 0}, {30, 30});
    Item("A1", {-4, 0}, {10, 10}, a->transform());  // a child at screen (12, 32) inside A
    Item("B", {16, 0});
    Start();
    struct Row {
        Vector2 at;
        V expected;
    } rows[] = {
        {{12, 32}, {"A1:Enter", "A:Enter"}},
        {{24, 32}, {"A1:Exit"}},  // still over A: the parent is neither left nor entered
        {{12, 32}, {"A1:Enter"}},
        {kB, {"A1:Exit", "A:Exit", "B:Enter"}},
        {{32, 62}, {"B:Exit"}},
    };
    for (auto& row : rows) {
        MouseAt(row.at);
        Step();
        EXPECT_EQ(Taken(), row.expected) << row.at.x;
    }
}

// The threshold is inclusive: 9 pixels do not drag, 10 do. A covers x -4 to 36, so even the
// longest move, from 10 to 20, stays on it. The last row follows a real drag and shows that none
// of it carries over.
TEST_P(DispatchTest, DragStartsAtTheThresholdNotBefore) {
    Item("A", {-16, 0}, {40, 40});
    Start();
    struct Row {
        float dx;
        bool drags;
    } rows[] = {{9, false}, {10, true}, {0.5f, false}};
    for (const Row& row : rows) {
        MouseAt({10, 32});
        Step();
        Press();
        Step();
        Take();
        MouseAt({10 + row.dx, 32});
        Step();
        V log = Taken();
        EXPECT_EQ(std::count(log.begin(), log.end(), "A:BeginDrag"), row.drags ? 1 : 0) << row.dx;
        // Ends the press before the next row, whose jump back to x 10 would otherwise count as
        // movement of a held pointer.
        Release();
        Step();
        Take();
    }
}

// P handles drags and its child C handles clicks, so the pressed and the dragged object differ. C
// covers x 6 to 26 and P -4 to 36: moving 12 pixels to 28 passes the threshold and leaves C but
// not P. C gets its Up as the drag begins, which leaves just EndDrag for the real release.
TEST_P(DispatchTest, DraggingAnotherObjectReleasesThePressWithoutAClick) {
    SceneObject* p = Item<Dragger>("P", {-16, 0}, {40, 40});
    Item<Clicker>("C", {0, 0}, {20, 20}, p->transform());
    Start();
    MouseAt({16, 32});
    Step();
    Press();
    Step();
    EXPECT_EQ(Taken(), (V{"C:Down"}));
    MouseAt({28, 32});
    Step();
    EXPECT_EQ(Taken(), (V{"P:BeginDrag", "C:Up", "P:Drag"}));
    Release();
    Step();
    EXPECT_EQ(Taken(), (V{"P:EndDrag"}));
}

TEST_P(DispatchTest, TouchesUseTheirFingerIdsAndLeaveOnRelease) {
    InputSource::PhoneProfile(true);
    Item("A", {-16, 0});
    Item("B", {16, 0});
    Start();
    auto touch = [](int id, Vector2 p, TouchPhase ph) {
        Touch t;
        t.fingerId = id;
        t.position = p;
        t.phase = ph;
        return t;
    };
    // Ids 0 and 3 leave a gap on purpose of the lookup below: pointer data is found by finger id,
    // not by position in the touch list.
    InputSource::SetTouches({touch(0, kA, TouchPhase::Began), touch(3, kB, TouchPhase::Began)});
    Step();
    EXPECT_EQ(Taken(), (V{"A:Enter", "A:Down", "A:InitDrag", "B:Enter", "B:Down", "B:InitDrag"}));
    EXPECT_NE(module->GetLastPointerEventData(0), nullptr);
    EXPECT_NE(module->GetLastPointerEventData(3), nullptr);
    EXPECT_EQ(module->GetLastPointerEventData(PointerInputModule::kMouseLeftId), nullptr);
    // The ended finger also exits A and its data is removed, while the stationary one logs nothing
    // and keeps its data.
    InputSource::SetTouches({touch(0, kA, TouchPhase::Ended), touch(3, kB, TouchPhase::Stationary)});
    Step();
    EXPECT_EQ(Taken(), (V{"A:Up", "A:Click", "A:Exit"}));
    EXPECT_EQ(module->GetLastPointerEventData(0), nullptr);
    EXPECT_NE(module->GetLastPointerEventData(3), nullptr);
}

TEST_P(DispatchTest, TheMouseUsesIdsMinusOneToMinusThree) {
    Item("A", {-16, 0});
    Start();
    MouseAt(kA);
    Press(1);
    Step();
    EXPECT_EQ(Taken(), (V{"A:Enter", "A:Down", "A:InitDrag"}));
    // Data exists for all three ids although just button 1 was pressed; that button is found under
    // -2.
    for (int id : {-1, -2, -3}) EXPECT_NE(module->GetLastPointerEventData(id), nullptr) << id;
    EXPECT_EQ(module->GetLastPointerEventData(-2)->button, PointerEventData::InputButton::Right);
    Release(1);
    Step();
    EXPECT_EQ(Taken(), (V{"A:Up", "A:Click"}));
}

TEST_P(DispatchTest, MoveRepeatsAfterTheDelayThenAtTheRate) {
    SceneObject* s = Item("S", {-16, 0});
    Start();
    system->SetSelectedGameObject(s);
    // Selection by the event system passes no hooks, so a Select logged here would fail the check
    // in Taken; Take simply drops it.
    Take();
    InputSource::KeyDown(KeyCode::RightArrow);
    std::vector<int> movesAt;  // in hundredths of a second after the press
    // The key stays down while time is sampled every 0.05 s. The first move comes at once, the
    // next after 0.5 s, then one every 0.1 s, so the samples at 55, 65 and 75 add none.
    for (int t = 0; t <= 80; t += 5) {
        Step(t == 0 ? 0.1 : 0.05);
        V log = Taken();
        for (auto& l : log)
            if (l == "S:Move") movesAt.push_back(t);
    }
    EXPECT_EQ(movesAt, (std::vector<int>{0, 50, 60, 70, 80}));
    InputSource::KeyUp(KeyCode::RightArrow);
    Step(0.05);
    InputSource::KeyDown(KeyCode::LeftArrow);
    Step(0.01);
    EXPECT_EQ(Taken(), (V{"S:Move"})) << "a new press moves at once";
    // Return goes down as the arrow comes up in the same step, so Submit arrives with no further
    // Move.
    InputSource::KeyDown(KeyCode::Return);
    InputSource::KeyUp(KeyCode::LeftArrow);
    Step();
    EXPECT_EQ(Taken(), (V{"S:Submit"}));
}

TEST_P(DispatchTest, NothingIsDeliveredWithoutManualUpdate) {
    Item("A", {-16, 0});
    Start();
    MouseAt(kA);
    // With false as second argument the step delivers nothing, not even the Enter that hovering A
    // gives in the other tests.
    Step(0.1, false);
    Press();
    Step(0.1, false);
    Release();
    Step(0.1, false);
    EXPECT_TRUE(Take().empty());
}

// The lambda names the instances by flavour; without it gtest would number them 0 and 1.
INSTANTIATE_TEST_SUITE_P(Modules, DispatchTest, ::testing::Values(Flavour::Engine, Flavour::Framework),
                         [](const auto& info) { return info.param == Flavour::Engine ? "Engine" : "Framework"; });

}  // namespace
}  // namespace uievents

namespace uievents {
namespace {

// Re-selects from inside a deselect: refused while the first selection runs.
class Reselector : public Behaviour, public IDeselectHandler, public ISelectHandler {
public:
    // While null, OnDeselect just logs; the test sets it once A is selected.
    SceneObject* other = nullptr;
    void OnDeselect(BaseEventData&) override {
        Note(this, "Deselect");
        if (other) EventSystem::current()->SetSelectedGameObject(other);
    }
    void OnSelect(BaseEventData&) override { Note(this, "Select"); }
};

// Selecting B deselects A, whose handler asks for C in the middle of the change. That inner call
// is refused with one logged error, so C logs nothing and B ends up selected.
TEST_F(UiEventTest, SelectionDeselectsThenSelectsAndRefusesReentry) {
    Build(Flavour::Framework);
    SceneObject* a = SceneObject::Create("A");
    auto* r = a->AddComponent<Reselector>();
    SceneObject* b = SceneObject::Create("B");
    b->AddComponent<Recorder>();
    SceneObject* c = SceneObject::Create("C");
    c->AddComponent<Recorder>();
    int hooks = 0;
    // The comma expression counts the call and returns true.
    BF::EventHandler::selectHandler().Add([&](SceneObject*, BaseEventData&) { return ++hooks, true; }, 0);
    system->SetSelectedGameObject(a);
    r->other = c;
    system->SetSelectedGameObject(b);
    EXPECT_EQ(Take(), (std::vector<std::string>{"A:Select", "A:Deselect", "B:Select"}));
    EXPECT_EQ(system->currentSelectedGameObject(), b);
    EXPECT_EQ(Errors("already selecting"), 1u);
    EXPECT_EQ(hooks, 0) << "the event system's own selection passes no hooks";
    EXPECT_EQ(EventSystem::current(), system);
    auto* second = SceneObject::Create("ES2")->AddComponent<BF::EventSystem>();
    EXPECT_EQ(EventSystem::current(), system) << "the first enabled system stays current";
    // Disabling the current system hands the role to the second one, which was enabled all along.
    system->enabled(false);
    EXPECT_EQ(EventSystem::current(), second);
}

}  // namespace
}  // namespace uievents
