// Selection states through the real pointer dispatch, tints, canvas groups,
// explicit navigation and the list of all selectables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/content/Template.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/controls/Selectable.h"
#include "engine/ui/controls/tests/ControlFixture.h"

namespace uitest {
namespace {

using State = Selectable::SelectionState;

// Records every transition it is asked for.
class Probe : public Selectable {
public:
    // Holds the requested states in order, so back() is the look last asked for. The table test
    // compares it with currentSelectionState(), which checks the stored state and the shown state
    // separately.
    std::vector<State> shown;

protected:
    // Records first, then forwards to the base class, so a Probe still changes its look like a
    // plain Selectable.
    void DoStateTransition(State s, bool instant) override {
        shown.push_back(s);
        Selectable::DoStateTransition(s, instant);
    }
};

class SelectableTest : public ControlTest {};

// The rows form one continuous session: each starts from the state the row before left behind, so
// reordering or removing one changes what the later ones should expect. The point (32, 32) lies on
// S, while (5, 5) lies off it.
TEST_F(SelectableTest, StatesFollowHoverPressReleaseAndDeselect) {
    auto* s = Control<Probe>("S");
    Control<Selectable>("Other", {20, 0}, {10, 10});
    Step();
    struct Row {
        const char* what;
        std::function<void()> input;
        State expected;
    } rows[] = {
        {"hover", [&] { MouseAt({32, 32}); }, State::Highlighted},
        {"press", [&] { Press(); }, State::Pressed},
        {"release: stays selected", [&] { Release(); }, State::Selected},
        {"leave", [&] { MouseAt({5, 5}); }, State::Selected},
        {"press elsewhere deselects", [&] { Press(); }, State::Normal},
        {"release elsewhere", [&] { Release(); }, State::Normal},
    };
    for (auto& row : rows) {
        row.input();
        // The input is only asserted after a step, which gives the event system a frame to
        // dispatch it.
        Step();
        EXPECT_EQ(s->currentSelectionState(), row.expected) << row.what;
        // Stops the test here if nothing was recorded, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(s->shown.empty());
        EXPECT_EQ(s->shown.back(), row.expected) << row.what;
    }
    EXPECT_EQ(system->currentSelectedGameObject(), nullptr);
}

TEST_F(SelectableTest, TintIsInstantUnlessAFadeIsSet) {
    auto* s = Control<Selectable>("S");
    ColorBlock c;
    c.pressedColor = Color(1, 0, 0, 1);
    // This block leaves fadeDuration at its default, so the pressed red must be complete after the
    // single step that follows the press.
    s->colors(c);
    Step();
    CanvasRenderer* cr = s->targetGraphic()->canvasRenderer();
    MouseAt({32, 32});
    Press();
    Step();
    EXPECT_EQ(cr->GetColor(), Color(1, 0, 0, 1));

    c.fadeDuration = 0.2f;
    c.normalColor = Color(0, 0, 1, 1);
    s->colors(c);  // re-shows pressed, now fading from red to red
    Release();
    Step();
    MouseAt({1, 1});
    Press();  // deselects: the fade to blue starts
    std::vector<float> blue;
    // Four steps of 0.1 s make 0.4 s, twice the 0.2 s fade, so the last sample lies past its end.
    // The blue channel measures progress: it may not fall from sample to sample, must be strictly
    // between 0 and 1 at least once, and ends at 1.
    for (int i = 0; i < 4; ++i) {
        Step(0.1);
        blue.push_back(cr->GetColor().b);
    }
    EXPECT_TRUE(std::any_of(blue.begin(), blue.end(), [](float b) { return b > 0 && b < 1; }))
        << "a frame shows the tint part way";
    EXPECT_TRUE(std::is_sorted(blue.begin(), blue.end()));
    EXPECT_EQ(cr->GetColor(), Color(0, 0, 1, 1));

    // The setter turns down a NaN fade with one report and keeps the earlier 0.2.
    c.fadeDuration = std::nanf("");
    s->colors(c);
    EXPECT_EQ(Errors("colour block refused"), 1u);
    EXPECT_EQ(s->colors().fadeDuration, 0.2f);

    // The block is public: values written past the setter show instantly and finite.
    Release();
    Step();
    // Each pass expects exact red, then exact blue, after one step. A fade that ran on NaN or
    // infinity, or a NaN multiplier reaching the colour, would fail these comparisons.
    for (float bad : {std::nanf(""), INFINITY}) {
        s->m_Colors.fadeDuration = bad;
        s->m_Colors.colorMultiplier = std::nanf("");
        MouseAt({32, 32});
        Press();
        Step();
        EXPECT_EQ(cr->GetColor(), Color(1, 0, 0, 1)) << bad;
        // The button must be up again before the next Press, or that would not be a new press. The
        // same holds for the release that ends the pass.
        Release();
        Step();
        MouseAt({1, 1});
        Press();
        Step();
        EXPECT_EQ(cr->GetColor(), Color(0, 0, 1, 1)) << bad;
        Release();
        Step();
    }

    // Stored data carrying a refused block is mended on load.
    Template* t = Template::Load(R"({"objects": [{"name": "S", "transform": {"rect": true}, "components": [
        {"type": "OrrinEngine.UI.Selectable", "fields": {"m_Colors": {"m_FadeDuration": -1, "m_ColorMultiplier": 2}}}]}]})",
                                 "selectable.prefab");
    ASSERT_NE(t, nullptr);
    // Cleared between Load and Instantiate, so the single report counted below comes from creating
    // the copy.
    reports.clear();
    auto* copy = Instantiate(t)->GetComponent<Selectable>();
    EXPECT_EQ(Errors("stored colour block refused"), 1u);
    // The stored -1 does not survive: the copy reads 0, which means no fade.
    EXPECT_EQ(copy->colors().fadeDuration, 0.0f);
}

TEST_F(SelectableTest, ACanvasGroupThatForbidsInteractionDisablesAndBlocksSelection) {
    RectTransform* panel = Child(canvas, "Panel", {64, 64});
    auto* group = panel->sceneObject()->AddComponent<CanvasGroup>();
    auto* s = Control<Selectable>("S", {}, {20, 20}, panel);
    Step();
    group->interactable(false);
    // IsInteractable() takes the parent group into account, while interactable() returns only the
    // control's own flag, which the group leaves true. No step runs in between, so the Disabled
    // state must follow the group's change at once.
    EXPECT_FALSE(s->IsInteractable());
    EXPECT_TRUE(s->interactable());
    EXPECT_EQ(s->currentSelectionState(), State::Disabled);
    Click({32, 32});
    EXPECT_EQ(system->currentSelectedGameObject(), nullptr);
    EXPECT_EQ(s->currentSelectionState(), State::Disabled);

    group->interactable(true);
    EXPECT_TRUE(s->IsInteractable());
    // The reverse case: the group now allows interaction, but the control's own flag alone is
    // enough to disable it.
    s->interactable(false);
    EXPECT_EQ(s->currentSelectionState(), State::Disabled);
}

TEST_F(SelectableTest, ExplicitNavigationSelectsActiveInteractableTargets) {
    auto* a = Control<Selectable>("A", {-20, 0}, {10, 10});
    auto* b = Control<Selectable>("B", {0, 0}, {10, 10});
    auto* c = Control<Selectable>("C", {20, 0}, {10, 10});
    Navigation n;
    n.mode = Navigation::Mode::Explicit;
    n.selectOnRight = b;
    n.selectOnDown = c;
    a->navigation(n);
    Step();
    EXPECT_EQ(a->FindSelectableOnRight(), b);
    // Only right and down were given targets, so a direction without one yields null.
    EXPECT_EQ(a->FindSelectableOnLeft(), nullptr);

    // A must hold the selection first, so that the moves below show whether it stays or passes on.
    a->Select();
    c->interactable(false);
    auto move = rt::MakeRef<AxisEventData>();
    move->moveDir = MoveDirection::Down;
    // OnMove is called directly, without an input module. Down leads to C, which was just made
    // non-interactable, so the selection stays on A.
    a->OnMove(*move);
    EXPECT_EQ(system->currentSelectedGameObject(), a->sceneObject()) << "a non-interactable target is skipped";
    move->moveDir = MoveDirection::Right;
    a->OnMove(*move);
    EXPECT_EQ(system->currentSelectedGameObject(), b->sceneObject());
    EXPECT_TRUE(b->hasSelection());
    EXPECT_FALSE(a->hasSelection());

    // B lies to the right of A and selectOnRight still names it, yet Automatic mode returns null:
    // the explicit links count only in Explicit mode, and no search by position takes their place.
    n.mode = Navigation::Mode::Automatic;
    a->navigation(n);
    EXPECT_EQ(a->FindSelectableOnRight(), nullptr);
}

TEST_F(SelectableTest, TheListHoldsEnabledSelectablesOnly) {
    auto* a = Control<Selectable>("A");
    auto* b = Control<Selectable>("B");
    auto* c = Control<Selectable>("C");
    // An exact count also requires that no selectable from an earlier test is still listed.
    EXPECT_EQ(Selectable::allSelectableCount(), 3);
    b->enabled(false);
    // Disabling takes B out at once, without a step. Destroying C below must do the same, and
    // enabling B again must put it back exactly once.
    EXPECT_EQ(Selectable::allSelectablesArray(), (std::vector<Selectable*>{a, c}));
    Object::DestroyImmediate(c->sceneObject());
    b->enabled(true);
    EXPECT_EQ(Selectable::allSelectablesArray(), (std::vector<Selectable*>{a, b}));
}

// Two selectables: A stored with a pressed colour, a fade, sprite swap off,
// not interactable and explicit navigation to B on its right.
const char* kPair = R"({"objects": [{"id": 1, "name": "Pair", "transform": {"rect": true}, "children": [
  {"id": 10, "name": "A", "transform": {"rect": true}, "components": [{"id": 11, "type": "OrrinEngine.UI.Selectable",
    "fields": {"m_Transition": 0, "m_Interactable": false,
      "m_Colors": {"m_PressedColor": {"r": 1, "g": 0, "b": 0, "a": 1}, "m_FadeDuration": 0.25},
      "m_Navigation": {"m_Mode": 4, "m_SelectOnRight": {"ref": 21}}}}]},
  {"id": 20, "name": "B", "transform": {"rect": true}, "components": [{"id": 21, "type": "OrrinEngine.UI.Selectable"}]}]}]})";

TEST_F(SelectableTest, StoredFieldsSurviveACopyAndADocument) {
    Template* t = Template::Load(kPair, "pair.prefab");
    ASSERT_NE(t, nullptr);
    // Round 0 checks a copy of the handwritten document, round 1 a copy of the JSON written from
    // the first copy. A field lost or changed in writing therefore fails in round 1.
    for (int round = 0; round < 2; ++round) {
        SceneObject* pair = Instantiate(t);
        auto* a = pair->transform()->GetChild(0)->sceneObject()->GetComponent<Selectable>();
        auto* b = pair->transform()->GetChild(1)->sceneObject()->GetComponent<Selectable>();
        ASSERT_TRUE(a && b);
        // The stored number 0 reads back as None, and the stored m_Mode 4 below as Explicit.
        EXPECT_EQ(a->transition(), Selectable::Transition::None) << round;
        EXPECT_FALSE(a->interactable());
        EXPECT_EQ(a->colors().pressedColor, Color(1, 0, 0, 1));
        EXPECT_EQ(a->colors().fadeDuration, 0.25f);
        EXPECT_EQ(a->colors().normalColor, Color(1, 1, 1, 1)) << "unstored members keep their defaults";
        EXPECT_EQ(a->navigation().mode, Navigation::Mode::Explicit);
        EXPECT_EQ(a->FindSelectableOnRight(), b) << "the reference points into the copy";
        t = Template::Load(Template::From(pair)->ToJson(), "again.prefab");
        ASSERT_NE(t, nullptr);
    }
    // Neither loading, copying nor writing may have reported an error in either round.
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace uitest
