// Value steps on sets read from documents: remembered starts, the angle and
// scale steps, and the rect-transform offset steps.
#include <gtest/gtest.h>

#include <string>

#include "AnimFixture.h"
#include "anim/ValueSteps.h"

namespace {

using zel::Animator::AnimatorSet;
using engine::Vector2;
using engine::Vector3;

// "Root" (id 1, a rect transform at anchored position (50, 10)) with a set
// over itself whose only step is `step` (id 10, linear easing, duration 1).
std::string OneStep(const std::string& type, const std::string& fields) {
    // The raw string is closed around `type` and `fields`, which are pasted in unescaped. `fields`
    // must therefore be bare JSON members without outer braces. The separating comma is added only
    // when there are any, since a trailing comma would spoil the document.
    return R"({"objects": [{"id": 1, "name": "Root",
        "transform": {"id": 5, "rect": true, "fields": {"anchoredPosition": {"x": 50, "y": 10}}},
        "components": [
        {"id": 2, "type": "zel.Animator.AnimatorSet", "fields": {"stateByEnable": 0, "animatorData": {"sections": [
            {"instances": [{"targets": [{"go": {"ref": 1}}], "steps": [{"steps": [{"ref": 10}]}]}]}]}}},
        {"id": 10, "type": "zel.Animator.)" +
           type + R"(", "fields": {"easing": {"type": 1}, "duration": {"from": 1})" + (fields.empty() ? "" : ", " + fields) +
           "}}]}]}";
}

// Each test loads its own small document and reads the result back from the root's transform. The
// accessors dereference `root` unchecked, so a test asserts on what Make returned before it uses
// them.
class ValueSteps : public animtest::AnimTest {
protected:
    AnimatorSet* Make(const std::string& type, const std::string& fields) {
        root = Load(OneStep(type, fields));
        EXPECT_NE(root, nullptr);
        // The message is evaluated only when the expectation fails, so front() is not reached on
        // an empty list.
        EXPECT_TRUE(reports.empty()) << reports.front().text;
        return root ? Find<AnimatorSet>(root, "") : nullptr;
    }
    engine::Transform* tr() const { return root->transform(); }
    // Null when the root's transform is not a rect transform; the document from OneStep asks for
    // one.
    engine::RectTransform* rect() const { return dynamic_cast<engine::RectTransform*>(root->transform()); }
    // The tree loaded last. A later load replaces the pointer but does not destroy the earlier
    // tree.
    engine::SceneObject* root = nullptr;
};

TEST_F(ValueSteps, StartsAreReadAtTheFirstWriteAndAnewAfterAStartState) {
    // With isSetFrom false the listed start of 0 is not used: the step runs from the position it
    // finds to 10.
    auto* set = Make("PositionLXMoveStep", R"("isSetFrom": false, "froms": [0], "tos": [10])");
    ASSERT_NE(set, nullptr);
    tr()->localPosition({3, 0, 0});
    set->BeginPlay();
    EXPECT_FLOAT_EQ(tr()->localPosition().x, 3.0f);  // the start state leaves it
    tr()->localPosition({4, 0, 0});
    // Halfway from 4 to 10 is 4 + 6 * 0.5 = 7. Had the start been taken in BeginPlay, it would be
    // 3 and the result 6.5.
    Step(0.5f);
    EXPECT_FLOAT_EQ(tr()->localPosition().x, 7.0f);  // from 4
    tr()->localPosition({100, 0, 0});
    // Time is now 0.75, so 4 + 6 * 0.75 = 8.5. Reading the start again at this write would give
    // 100 - 90 * 0.75 = 32.5.
    Step(0.25f);
    EXPECT_FLOAT_EQ(tr()->localPosition().x, 8.5f);  // still from 4
    tr()->localPosition({0, 0, 0});
    set->BeginPlay();
    Step(0.5f);
    EXPECT_FLOAT_EQ(tr()->localPosition().x, 5.0f);  // read anew
}

// A step that animates one axis still replaces the others: unnamed angles become 0, and the XY
// scale step sets z to 1. The starting vectors hold other values there, so an axis left alone
// would show up as a mismatch.
TEST_F(ValueSteps, AngleAndScaleStepsWriteTheirWholeVector) {
    struct Case {
        const char* type;
        const char* fields;
        Vector3 rotation;
        Vector3 scale;
        Vector3 wantRotation;
        Vector3 wantScale;
    } cases[] = {
        {"RotationZ", R"("froms": [0], "tos": [30])", {10, 20, 0}, {1, 1, 1}, {0, 0, 30}, {1, 1, 1}},
        {"RotationX", R"("froms": [0], "tos": [40])", {10, 20, 5}, {1, 1, 1}, {40, 0, 0}, {1, 1, 1}},
        {"TransformLSXY", R"("froms": [{"x": 1, "y": 1}], "tos": [{"x": 2, "y": 3}])", {}, {5, 5, 5}, {}, {2, 3, 1}},
        {"TransformLS", R"("froms": [1], "tos": [2])", {}, {5, 6, 7}, {}, {2, 2, 2}},
    };
    for (const auto& c : cases) {
        auto* set = Make(c.type, c.fields);
        ASSERT_NE(set, nullptr) << c.type;
        tr()->localEulerAngles(c.rotation);
        tr()->localScale(c.scale);
        // Writes the end values at once, with no time stepped, so easing plays no part in these
        // cases.
        set->ResetToEnd();
        EXPECT_EQ(tr()->localEulerAngles(), c.wantRotation) << c.type;
        EXPECT_EQ(tr()->localScale(), c.wantScale) << c.type;
        // The next Make overwrites `root`, so this tree has to go first. After the last case the
        // pointer dangles until the Make below sets it again.
        engine::Object::DestroyImmediate(root);
    }
    // A progress write keeps z scale 1 too, each axis on its own easing.
    auto* set = Make("TransformLSXY", R"("froms": [{"x": 0, "y": 0}], "tos": [{"x": 1, "y": 1}],
                                       "easingX": {"type": 1}, "easingY": {"type": 3})");
    tr()->localScale({4, 4, 4});
    // At half time the linear x easing gives 0.5 and the y easing gives 0.25. Equal results on
    // both axes would mean one easing was used for the two.
    set->SetAnimationTimer(0.5f);
    EXPECT_EQ(tr()->localScale(), Vector3(0.5f, 0.25f, 1.0f));
}

TEST_F(ValueSteps, ArriveFromAnOffsetMeasuresFromWhereTheElementWasFound) {
    // The element is found at x 50, so the move starts at 50 - 200 = -150 and ends at 50. Halfway
    // it stands at -150 + 200 * 0.5 = -50.
    auto* set = Make("RectTransformAPOffset", R"("offsetX": -200, "offsetY": 0)");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(rect(), nullptr);
    set->BeginPlay();
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(-150, 10));
    Step(0.5f);
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(-50, 10));
    set->SetAnimationTimer(1.0f);  // progress 1
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(50, 10));
    Step(1.0f);  // the end state puts it back and forgets the start
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(50, 10));
    // Moving the element tells a fresh start from a remembered one: 0 - 200 = -200, where the old
    // start would give -150 again.
    rect()->anchoredPosition(Vector2(0, 0));
    set->BeginPlay();  // found anew
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(-200, 0));
}

TEST_F(ValueSteps, LeaveByAnOffsetChangesNothingBeforeItsFirstWrite) {
    auto* set = Make("RectTransformOffsetAP", R"("offsetX": {"from": 0, "to": 0}, "offsetY": {"from": 30})");
    ASSERT_NE(set, nullptr);
    // No start has been remembered yet, so neither reset has anything to measure from. Both must
    // come before the first SetAnimationTimer, which stores the start and would change what they
    // do.
    set->ResetToEnd();
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(50, 10));
    set->ResetToStart();
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(50, 10));
    // The first write remembers (50, 10) and adds half of the 30 offset to y: 10 + 15 = 25. The
    // end is then 10 + 30 = 40.
    set->SetAnimationTimer(0.5f);
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(50, 25));
    set->ResetToEnd();  // keeps the start
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(50, 40));
    set->ResetToStart();  // back to it, and forgotten
    EXPECT_EQ(rect()->anchoredPosition(), Vector2(50, 10));
}

TEST_F(ValueSteps, PositionRecordsBendTheHeightAlongTheirCurve) {
    // The curve's value replaces linear progress for y only. At 0.5 it is 2, which takes y to 4 *
    // 2 = 8, beyond the end height, so the value is not clamped to 1. The last key is 1, which is
    // why the end state still lands on y 4.
    auto* set = Make("PositionStep", R"("isWorldPosition": false, "datas": [{"from": {"x": 0, "y": 0, "z": 0},
        "to": {"x": 10, "y": 4, "z": 2}, "isCurve": true,
        "curve": {"keys": [{"time": 0, "value": 0}, {"time": 0.5, "value": 2}, {"time": 1, "value": 1}]}}])");
    ASSERT_NE(set, nullptr);
    set->SetAnimationTimer(0.5f);
    EXPECT_EQ(tr()->localPosition(), Vector3(5, 8, 1));  // y at the curve's 2
    set->ResetToEnd();
    EXPECT_EQ(tr()->localPosition(), Vector3(10, 4, 2));
}

TEST_F(ValueSteps, EventStepsRaiseTheirValue) {
    // Written out in full because the event needs a second component, id 3, to call; OneStep has
    // no place for one.
    root = Load(R"({"objects": [{"id": 1, "name": "Root", "components": [
        {"id": 2, "type": "zel.Animator.AnimatorSet", "fields": {"stateByEnable": 0, "animatorData": {"sections": [
            {"instances": [{"targets": [{"go": {"ref": 1}}], "steps": [{"steps": [{"ref": 10}]}]}]}]}}},
        {"id": 3, "type": "AnimTests.Counter"},
        {"id": 10, "type": "zel.Animator.FloatEventStep", "fields": {"easing": {"type": 1}, "duration": {"from": 1},
            "froms": [2], "tos": [4],
            "onSetValue": {"persistentCalls": [{"target": {"ref": 3}, "methodName": "Value", "mode": 0}]}}}]}]})");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(reports.empty()) << reports.front().text;
    // Halfway from 2 to 4 is 3, and the counter receives that interpolated number through the
    // persistent call.
    Find<AnimatorSet>(root, "")->SetAnimationTimer(0.5f);
    EXPECT_FLOAT_EQ(Find<animtest::Counter>(root, "")->lastValue, 3.0f);
}

}  // namespace

namespace {

// The animator step plays its state on the target's first animator, which
// stops advancing by itself, and sets the float parameter; the target's
// animator is the one found in its object or children.
TEST_F(ValueSteps, TheAnimatorStepPlaysItsStateAndSetsItsParameter) {
    // Only the state name is given here. The "Progress" parameter expected below comes from the
    // step itself, so the controller must declare a float of that name.
    auto* set = Make("AnimatorStep", R"("isSetFrom": true, "froms": [0], "tos": [1], "animName": "Open")");
    ASSERT_NE(set, nullptr);
    // The animator sits on a child and the root has none, so finding it proves that the search
    // goes down the tree.
    auto* child = engine::SceneObject::Create("figure");
    child->transform()->SetParent(root->transform(), false);
    auto* a = child->AddComponent<engine::Animator>();
    a->runtimeAnimatorController(engine::AnimatorController::Create(
        "c", {{"Idle", 1.0f, true}, {"Open", 2.0f, false}},
        {{"Progress", engine::AnimatorControllerParameterType::Float}}));
    zel::Animator::Target target(root);
    EXPECT_EQ(target.animator(), a);

    set->BeginPlay();
    // The value runs from 0 to 1 over one second, so the parameter equals the elapsed time. The
    // state's own length of 2 does not enter into it.
    Step(0.5f);
    EXPECT_FALSE(a->autoAdvance);
    EXPECT_EQ(a->currentStateName(), "Open");
    EXPECT_FLOAT_EQ(a->GetFloat("Progress"), 0.5f);
    EXPECT_FLOAT_EQ(a->stateTime(), 0.0f);  // evaluated with no time passing
    Step(0.25f);
    EXPECT_FLOAT_EQ(a->GetFloat("Progress"), 0.75f);
    EXPECT_TRUE(reports.empty());

    // Without an animator the step does nothing and reads 0.
    zel::Animator::Target bare(engine::SceneObject::Create("bare"));
    // Called directly, without a set or a document, so the missing animator is the only condition
    // under test.
    zel::Animator::AnimatorStep step;
    step.OnSet(bare, 1.0f);
    EXPECT_EQ(step.GetValue(bare), 0.0f);
}

}  // namespace
