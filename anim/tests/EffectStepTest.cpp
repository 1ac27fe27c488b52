// Effect steps written directly, target by target: pulse, pop, shake, the
// scale waves, the object switch, event ids and the material float.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AnimFixture.h"
#include "anim/EffectSteps.h"
#include "engine/math/Random.h"

namespace {

using namespace zel::Animator;
using engine::SceneObject;
using engine::Vector3;

// Compares axis by axis with room for rounding. Tests that need an exact restore use EXPECT_EQ on
// the vectors instead.
void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Gives each test a step on an object of its own and separate figures to apply it to, so a step's
// writes never land on the object that carries it. The tests call ResetToStart, SetProgress and
// ResetToEnd by hand with a target, its index, a progress and the number of targets.
class EffectSteps : public animtest::AnimTest {
protected:
    template <class S>
    S* Add() {
        return SceneObject::Create("steps")->AddComponent<S>();
    }
    Target Figure(Vector3 scale = {2, 2, 2}) {
        auto* go = SceneObject::Create("figure");
        go->transform()->localScale(scale);
        // Not zero on any axis, so a step that puts a target back at the origin instead of its own
        // place is noticed.
        go->transform()->localPosition({1, 2, 3});
        return Target(go);
    }
};

TEST_F(EffectSteps, APulseSwellsToItsScaleAtHalfAndComesBack) {
    auto* pulse = Add<PulseStep>();
    EXPECT_FLOAT_EQ(pulse->duration->from, 0.2f);
    pulse->rotations->SetValue(30.0f);
    Target t = Figure();
    // This earlier write makes the step remember the scale 2. The next one must still work from 2,
    // not from the scale already swollen here.
    pulse->SetProgress(t, 0, 0.25f, 1);
    pulse->SetProgress(t, 0, 0.5f, 1);
    // The peak is 1.25 times the remembered scale: 2 * 1.25 = 2.5. The rotation peaks at the same
    // moment.
    ExpectNear(t.transform()->localScale(), {2.5f, 2.5f, 2.5f});
    EXPECT_NEAR(t.transform()->localEulerAngles().z, 30.0f, 1e-3f);
    pulse->SetProgress(t, 0, 1.0f, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});
    EXPECT_NEAR(t.transform()->localEulerAngles().z, 0.0f, 1e-3f);

    // The end state gives back what was read at the first write.
    pulse->SetProgress(t, 0, 0.5f, 1);
    pulse->ResetToEnd(t, 0, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});
    // A designer start value wins for the targets it covers.
    pulse->isSetFrom = true;
    pulse->startValue = rt::ArrayOf<PulseStep::Data>::New(1);
    // One entry covers index 0 only. Its scale of 4 replaces the remembered 2, which gives 4 *
    // 1.25 = 5 at the peak.
    pulse->startValue.Set(0, PulseStep::Data{{4, 4, 4}, {}});
    pulse->SetProgress(t, 0, 0.5f, 1);
    ExpectNear(t.transform()->localScale(), {5, 5, 5});
    Target other = Figure({1, 1, 1});
    pulse->SetProgress(other, 1, 0.5f, 2);  // not covered: its own scale
    ExpectNear(other.transform()->localScale(), {1.25f, 1.25f, 1.25f});
}

TEST_F(EffectSteps, APopStartsAtZeroOvershootsAndSettles) {
    auto* pop = Add<PopStep>();
    Target t = Figure();
    pop->ResetToStart(t, 0, 1);
    ExpectNear(t.transform()->localScale(), {0, 0, 0});
    pop->SetProgress(t, 0, 0.66f, 1);
    // At 0.66 the pop stands at 1.22 times the figure's scale: 2 * 1.22 = 2.44.
    ExpectNear(t.transform()->localScale(), {2.44f, 2.44f, 2.44f});
    pop->SetProgress(t, 0, 1.0f, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});
    // A change from outside after the first write is overwritten by the end state, because the
    // scale is not read again.
    t.transform()->localScale({9, 9, 9});
    pop->ResetToEnd(t, 0, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});  // the remembered scale stays
}

TEST_F(EffectSteps, AShakeJittersAndItsEndPutsTheTargetBackExactly) {
    // A fixed seed makes the random offsets the same on every run.
    engine::Random::InitState(7);
    auto* shake = Add<ShakeStep>();
    Target t = Figure();
    bool moved = false;
    for (int i = 0; i < 10; ++i) {
        shake->SetProgress(t, 0, 0.5f, 1);  // the progress is not used
        const Vector3 p = t.transform()->localPosition();
        moved = moved || p.x != 1.0f || p.y != 2.0f;
        // The offset is measured from the rest position on every write. If each shake started from
        // the last one, ten writes could drift beyond 2.5.
        EXPECT_LE((p - Vector3(1, 2, 3)).magnitude(), 2.5f + 1e-4f);
        EXPECT_EQ(p.z, 3.0f);
    }
    EXPECT_TRUE(moved);
    shake->ResetToEnd(t, 0, 1);
    // Compared exactly: the end writes back the stored position and does not subtract the last
    // offset, which could leave a rounding error.
    EXPECT_EQ(t.transform()->localPosition(), Vector3(1, 2, 3));
    shake->ResetToStart(t, 0, 1);  // nothing remembered: nothing moves
    EXPECT_EQ(t.transform()->localPosition(), Vector3(1, 2, 3));
}

TEST_F(EffectSteps, WavesWriteTheirAxesAndLeaveTheOthersAtOne) {
    // Both keys hold 2 with flat tangents, so the curve is 2 at every progress and only the choice
    // of axes differs between the three steps.
    auto curve = engine::AnimationCurve::Make({{0, 2, 0, 0}, {1, 2, 0, 0}});
    auto* all = Add<WaveScale>();
    auto* x = Add<WaveScaleX>();
    auto* xy = Add<WaveScaleXY>();
    for (WaveScaleBase* w : std::vector<WaveScaleBase*>{all, x, xy}) w->scaleCurve = curve;
    Target t = Figure();
    all->SetProgress(t, 0, 0.5f, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});
    x->SetProgress(t, 0, 0.5f, 1);
    // The figure's own scale is 2, yet y and z become 1: the waves write absolute scales and do
    // not multiply what they find.
    ExpectNear(t.transform()->localScale(), {2, 1, 1});
    xy->SetProgress(t, 0, 0.5f, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 1});
    // The end state is a scale of 1 on all axes, also on those the step does not wave, and not the
    // scale the figure began with.
    x->ResetToEnd(t, 0, 1);
    ExpectNear(t.transform()->localScale(), {1, 1, 1});
}

TEST_F(EffectSteps, SwitchesNotifiesAndMaterialFloats) {
    auto* active = Add<GameActiveStep>();
    EXPECT_EQ(active->easing->type, 1);
    auto* thing = SceneObject::Create("thing");
    // The switch acts on this object and not on the target passed in. The three flags are its
    // active state at the start, during progress and at the end; `ing` differs from the others so
    // that each call shows a change.
    active->game = thing;
    active->from = false;
    active->ing = true;
    active->to = false;
    Target t = Figure();
    active->ResetToStart(t, 0, 1);
    EXPECT_FALSE(thing->activeSelf());
    active->SetProgress(t, 0, 0.3f, 1);
    EXPECT_TRUE(thing->activeSelf());
    active->ResetToEnd(t, 0, 1);
    EXPECT_FALSE(thing->activeSelf());

    // One notify a call, whatever the number of targets.
    auto* notify = Add<EventNotifyStep>();
    notify->startEventId = 1;
    notify->progressEventId = 2;
    notify->endEventId = 3;
    auto* set = SceneObject::Create("set")->AddComponent<AnimatorSet>();
    std::vector<int32_t> ids;
    set->onEventNotify = [&](int32_t id) { ids.push_back(id); };
    notify->currentAnimatorSet = set;
    Target targets[] = {Figure(), Figure(), Figure()};
    // The step is called once for each target, as a set would do, but may raise its event only
    // once in each phase.
    for (int i = 0; i < 3; ++i) notify->ResetToStart(targets[i], i, 3);
    for (int i = 0; i < 3; ++i) notify->SetProgress(targets[i], i, 0.5f, 3);
    for (int i = 0; i < 3; ++i) notify->ResetToEnd(targets[i], i, 3);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    notify->currentAnimatorSet = nullptr;
    notify->ResetToStart(targets[0], 0, 3);  // no set: nothing
    EXPECT_EQ(ids.size(), 3u);

    auto* material = Add<MaterialStep>();
    material->materialProperty = "_Fade";
    // The figure has no material to read, so the value is 0, and writing one is ignored without a
    // report.
    EXPECT_EQ(material->GetValue(t), 0.0f);  // no material
    material->OnSet(t, 0.5f);
    EXPECT_TRUE(reports.empty());

    auto& reg = rt::Registry::Instance();
    // Turns each registration error into a failure with its own text, before the names are looked
    // up.
    for (const std::string& e : reg.FrameworkErrors()) ADD_FAILURE() << e;
    for (const char* name : {"zel.Animator.PulseStep", "zel.Animator.PopStep", "zel.Animator.ShakeStep",
                             "zel.Animator.WaveScaleXY", "zel.Animator.GameActiveStep",
                             "zel.Animator.EventNotifyStep", "zel.Animator.MaterialStep"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
}

}  // namespace

namespace {

using animtest::Probe;

// A set of one probe step over its own object, `seconds` long, linear.
AnimatorSet* Driven(const char* name, float seconds) {
    auto* go = SceneObject::Create(name);
    AnimatorSet* set = nullptr;
    // GetOrCreate hands the set back through its last parameter, so `set` is valid only after this
    // call.
    Probe* probe = AnimatorSet::GetOrCreate<Probe>(go->AddComponent<animtest::Counter>(), set);
    probe->duration->SetValue(seconds);
    probe->easing->type = 1;
    // The length is worked out after the probe's duration is in place; taken earlier, it would
    // miss `seconds`.
    set->ResetTimeLength();
    return set;
}

TEST_F(EffectSteps, DrivenSetsStartHalfASecondApart) {
    auto* step = Add<PlayAnimatorSets>();
    EXPECT_EQ(step->easing->type, 1);
    AnimatorSet* sets[] = {Driven("a", 1.0f), Driven("b", 1.0f), Driven("c", 1.0f)};
    step->animatorSets = rt::ArrayOf<engine::Handle<AnimatorSet>>::New(3);
    for (size_t k = 0; k < 3; ++k) step->animatorSets.Set(k, sets[k]);
    // Set k starts k * 0.5 s in: 0, 0.5 and 1.
    step->animatorDelays->SetOffsetType(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(step->GetDurationImp(1), 2.0f);  // the last starts at 1 and lasts 1
    // Filled in by hand, since no set walks this step here. It turns progress into seconds: 0.25 *
    // 2 = 0.5.
    step->currentDuration = 2.0f;
    Target t = Figure();
    step->ResetToStart(t, 0, 1);
    struct Row {
        float p;
        float a, b, c;  // the driven timers
    };
    // Each timer is the elapsed time less the set's delay, and 0 before its start. At progress 1
    // that is 2.0, 1.5 and 1.0, so a timer may run past its set's own length of 1.
    for (const Row& r : {Row{0.25f, 0.5f, 0, 0}, Row{0.5f, 1.0f, 0.5f, 0}, Row{1.0f, 2.0f, 1.5f, 1.0f}}) {
        SCOPED_TRACE(r.p);
        step->SetProgress(t, 0, r.p, 1);
        EXPECT_FLOAT_EQ(sets[0]->timer, r.a);
        EXPECT_FLOAT_EQ(sets[1]->timer, r.b);
        EXPECT_FLOAT_EQ(sets[2]->timer, r.c);
    }
    // A disabled set does not count; without the sets' durations, with a
    // step duration of 0, a set past its delay goes to its end (no 0 / 0).
    sets[2]->enabled(false);
    // With the third set out, the second is the last to finish: 0.5 + 1 = 1.5.
    EXPECT_FLOAT_EQ(step->GetDurationImp(1), 2.0f - 0.5f);
    step->useAnimatorDuration = false;
    step->duration->SetValue(0.0f);
    // A marker value: if the step wrote a timer here, 0.25 would be gone.
    sets[0]->timer = 0.25f;
    step->SetProgress(t, 0, 0.0f, 1);  // the first set: (0 - 0) / 0
    EXPECT_FALSE(log.Contains("NaN"));
    EXPECT_FLOAT_EQ(sets[0]->timer, 0.25f);  // its end state, not a timer of 0 / 0
    // Reaches down to the probe inside the first set. Its last progress for target 0 is 1, so the
    // end state really was applied although the timer did not move.
    EXPECT_EQ(static_cast<Probe*>(sets[0]->animData()->sections[0]->instances[0]->steps[0]->steps[0].get())
                  ->last[0],
              1.0f);
}

TEST_F(EffectSteps, OneDrivenSetFollowsTheProgress) {
    auto* step = Add<PlayAnimatorSet>();
    AnimatorSet* set = Driven("one", 2.0f);
    step->animatorSet = set;
    EXPECT_FLOAT_EQ(step->GetDurationImp(1), 2.0f);
    Target t = Figure();
    // A leftover time far past the end, so that the reset to 0 is visible.
    set->timer = 5.0f;
    step->ResetToStart(t, 0, 1);
    EXPECT_FLOAT_EQ(set->timer, 0.0f);
    // A quarter of the set's 2 s is 0.5. Unlike the test above, currentDuration is not filled in
    // first.
    step->SetProgress(t, 0, 0.25f, 1);
    EXPECT_FLOAT_EQ(set->timer, 0.5f);
    step->animatorSet = nullptr;  // a missing set: nothing happens
    step->SetProgress(t, 0, 0.5f, 1);
    EXPECT_FLOAT_EQ(set->timer, 0.5f);
}

TEST_F(EffectSteps, ASetThatDrivesItselfIsSkippedWithAnErrorNamingBoth) {
    // a drives itself; b drives c, which drives b back.
    auto* a = SceneObject::Create("a");
    AnimatorSet* setA = nullptr;
    auto* self = AnimatorSet::GetOrCreate<PlayAnimatorSet>(a->AddComponent<animtest::Counter>(), setA);
    self->animatorSet = setA;
    // The set's length depends on a step that asks for the same set's length. The call has to come
    // back, and with a finite value.
    setA->ResetTimeLength();
    EXPECT_TRUE(std::isfinite(setA->GetDuration()));
    setA->BeginPlay();
    setA->SetAnimationTimer(0.2f);
    EXPECT_GE(log.Count(engine::LogType::Error, "is driven by"), 1u);

    auto* b = SceneObject::Create("b");
    auto* c = SceneObject::Create("c");
    AnimatorSet *setB = nullptr, *setC = nullptr;
    auto* toC = AnimatorSet::GetOrCreate<PlayAnimatorSet>(b->AddComponent<animtest::Counter>(), setB);
    auto* toB = AnimatorSet::GetOrCreate<PlayAnimatorSet>(c->AddComponent<animtest::Counter>(), setC);
    toC->animatorSet = setC;
    toB->animatorSet = setB;
    setB->ResetTimeLength();
    setC->ResetTimeLength();
    // The first half and the two length calls may already have logged this text, so only the
    // increase from here on counts.
    const size_t before = log.Count(engine::LogType::Error, "is driven by");
    setB->BeginPlay();
    setB->SetAnimationTimer(0.1f);
    EXPECT_GT(log.Count(engine::LogType::Error, "is driven by"), before);
    EXPECT_TRUE(log.Contains("'b'"));
}

TEST_F(EffectSteps, ThePanelStepFollowsTheAnimatorsClips) {
    auto* step = Add<UAnimatorPanelStep>();
    step->closeAnimName = "close";
    Target t = Figure();
    auto* a = t.object()->AddComponent<engine::Animator>();
    // The second state is named "Ground" while its clip has another name, so the lookups below
    // show that the state name is enough. The lengths 1.5 and 0.5 tell opening from closing.
    a->runtimeAnimatorController(engine::AnimatorController::Create(
        "c", {{"Idle", 1.0f, true}, {"Ground", 1.5f, false, {}, "ui_Ground_in"}, {"close", 0.5f, false}}));
    EXPECT_TRUE(UAnimatorPanelStep::HasAnim(a, "Ground"));
    EXPECT_FALSE(UAnimatorPanelStep::HasAnim(a, ""));
    EXPECT_FLOAT_EQ(UAnimatorPanelStep::GetAnimTime(a, "Ground"), 1.5f);

    step->ResetToStart(t, 0, 1);
    // The step takes its duration from the animator's state and not the other way round.
    EXPECT_FLOAT_EQ(step->duration->from, 1.5f);
    // The animator must not advance by itself, or its own time would be added to what the step
    // writes.
    EXPECT_FALSE(a->autoAdvance);
    EXPECT_EQ(a->currentStateName(), "Ground");
    step->SetProgress(t, 0, 0.5f, 1);
    // Half of 1.5 s. The state time is progress times length, so the loop below expects 0.05 * 1.5
    // = 0.075 for each k.
    EXPECT_FLOAT_EQ(a->stateTime(), 0.75f);
    // Many writes: the time follows the last progress, not their sum.
    for (int k = 1; k <= 20; ++k) {
        step->SetProgress(t, 0, 0.05f * float(k), 1);
        ASSERT_NEAR(a->stateTime(), 0.075f * float(k), 1e-5f) << k;
    }
    step->SetProgress(t, 0, 0.2f, 1);  // back down
    EXPECT_NEAR(a->stateTime(), 0.3f, 1e-5f);
    EXPECT_EQ(a->currentStateName(), "Ground");
    step->ResetToEnd(t, 0, 1);
    // The end plays the state named in closeAnimName, and the duration shrinks to that state's
    // 0.5.
    EXPECT_EQ(a->currentStateName(), "close");
    EXPECT_FLOAT_EQ(step->duration->from, 0.5f);
    Target* targets[] = {&t};
    // Going back to the targets' opening state restores the duration of 1.5, so a replay does not
    // run at the closing length.
    step->ResetTarget(targets);
    EXPECT_FLOAT_EQ(step->duration->from, 1.5f);

    Target bare = Figure();  // no animator: skipped
    step->ResetToStart(bare, 0, 1);
    EXPECT_FLOAT_EQ(step->duration->from, 1.5f);
}

}  // namespace

namespace {

TEST_F(EffectSteps, EmissionPlacesItsCopiesOnACircleOrARectangleOnce) {
    AnimatorSet* templ = Driven("spark", 1.0f);
    // The template is switched off, yet the copies made from it must come out active.
    templ->sceneObject()->SetActive(false);
    templ->sceneObject()->transform()->localScale({3, 3, 3});
    auto* step = Add<EmissionStep>();
    step->temploter = templ;
    step->createCount = 4;
    EXPECT_FLOAT_EQ(step->GetDurationImp(0, 1), 1.0f + 0.4f);  // the template's length + 4 x 0.1

    auto* center = SceneObject::Create("center");
    Target t(center);
    struct Case {
        ShapeType shape;
        std::vector<Vector3> at;
    };
    // The round case has radius 2 and starts on the x axis, with a copy every 360 / 4 = 90
    // degrees, anticlockwise. On the rectangle the step is 1.5 units: the third copy, at 3.0, has
    // passed the top edge of 2 and the right edge of 1.
    const Case cases[] = {
        {ShapeType::Round, {{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0}}},
        // The outline of 2 x 1 from the top-left, clockwise: 6 units, a quarter each.
        {ShapeType::Rect, {{-1, 0.5f, 0}, {0.5f, 0.5f, 0}, {1, -0.5f, 0}, {-0.5f, -0.5f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.shape));
        step->shapeType = c.shape;
        // Starting again discards the copies of the previous shape. Without it the second case
        // would find its copies already made and keep the circle.
        step->ResetToStart(t, 0, 1);
        Frame(0.1);  // copies of the last play are gone at the end of the frame
        step->SetProgress(t, 0, 0.1f, 1);
        // The copies are kept per target, under the instance id of its object. The entry is looked
        // up again for each case, after the restart.
        auto& made = step->creates[center->GetInstanceID()];
        ASSERT_EQ(made.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            ASSERT_TRUE(made[k]);
            const Vector3 p = made[k]->sceneObject()->transform()->position();
            EXPECT_NEAR(p.x, c.at[k].x, 1e-5f);
            EXPECT_NEAR(p.y, c.at[k].y, 1e-5f);
            EXPECT_TRUE(made[k]->sceneObject()->activeSelf());
            EXPECT_EQ(made[k]->sceneObject()->transform()->localScale(), Vector3(3, 3, 3));
        }
        const int32_t first = made[0]->GetInstanceID();
        step->SetProgress(t, 0, 0.5f, 1);  // a second write makes none
        EXPECT_EQ(made.size(), 4u);
        // An unchanged instance id shows that the copy was kept, not destroyed and replaced by an
        // equal one.
        EXPECT_EQ(made[0]->GetInstanceID(), first);
    }
    // The copies play by themselves; the template does not.
    Step(0.5f);
    for (auto& h : step->creates[center->GetInstanceID()]) EXPECT_NEAR(h->timer, 0.5f, 1e-5f);
    EXPECT_EQ(templ->timer, 0.0f);

    // The end state destroys every copy; the template stays.
    std::vector<engine::Handle<AnimatorSet>> copies = step->creates[center->GetInstanceID()];
    step->ResetToEnd(t, 0, 1);
    Frame(0.1);
    for (auto& h : copies) EXPECT_FALSE(h);
    EXPECT_TRUE(engine::IsAlive(templ));

    step->createCount = -3;  // counts as 0
    step->SetProgress(t, 0, 0.5f, 1);
    EXPECT_TRUE(step->creates[center->GetInstanceID()].empty());
    // Without copies the delay share is 0 and the template's length remains; a raw -3 would have
    // given 0.7.
    EXPECT_FLOAT_EQ(step->GetDurationImp(0, 1), 1.0f);
}

}  // namespace

namespace {

// A template that holds the emitting step, or that is the emitting set,
// would copy the emitter without end: nothing is emitted, with an error.
TEST_F(EffectSteps, AnEmissionThatWouldCopyItselfEmitsNothing) {
    auto* go = SceneObject::Create("emitter");
    AnimatorSet* set = nullptr;
    auto* step = AnimatorSet::GetOrCreate<EmissionStep>(go->AddComponent<animtest::Counter>(), set);
    step->temploter = set;  // its own object
    step->createCount = 3;
    Target t(SceneObject::Create("center"));
    step->SetProgress(t, 0, 0.5f, 1);
    // Both outcomes are accepted: no entry for the target, or an entry without copies.
    EXPECT_TRUE(step->creates.empty() || step->creates.begin()->second.empty());
    EXPECT_TRUE(log.Contains("holds this step"));

    // This step sits on another object, outside the template, so the check for a template that
    // holds the step does not apply. The set that is walking it has to be compared instead.
    auto* other = Add<EmissionStep>();
    other->temploter = set;
    other->createCount = 3;
    other->currentAnimatorSet = set;  // the set walking the step is the template
    other->SetProgress(t, 0, 0.5f, 1);
    EXPECT_TRUE(other->creates.begin()->second.empty());
    EXPECT_TRUE(log.Contains("while it is already being sampled"));

    // The template holds an emission whose template (outside it, so the
    // copies keep pointing at it) holds this step: the two would emit each
    // other without end.
    auto* mirror = SceneObject::Create("mirror");
    mirror->SetActive(false);
    AnimatorSet* mirrorSet = nullptr;
    auto* back = AnimatorSet::GetOrCreate<EmissionStep>(mirror->AddComponent<animtest::Counter>(), mirrorSet);
    auto* emitter = SceneObject::Create("emitter2");
    AnimatorSet* emitterSet = nullptr;
    auto* forth =
        AnimatorSet::GetOrCreate<EmissionStep>(emitter->AddComponent<animtest::Counter>(), emitterSet);
    // Closes the ring: the step on 'mirror' emits 'emitter2', and the step on 'emitter2' emits
    // 'mirror'. Neither template holds its own step, so the check has to look one template
    // further.
    back->temploter = emitterSet;
    back->createCount = 2;
    forth->temploter = mirrorSet;
    forth->createCount = 2;
    Target c2(SceneObject::Create("center2"));
    forth->SetProgress(c2, 0, 0.5f, 1);
    EXPECT_TRUE(forth->creates.empty() || forth->creates.begin()->second.empty());
    EXPECT_TRUE(
        log.Contains("the template 'mirror' holds an emission on 'mirror' whose template 'emitter2'"));
}

// `createCount` comes from template data: copies are capped, with one error.
TEST_F(EffectSteps, AnEmissionMakesAtMostItsCapOfCopies) {
    AnimatorSet* templ = Driven("spark", 1.0f);
    templ->sceneObject()->SetActive(false);
    auto* step = Add<EmissionStep>();
    step->temploter = templ;
    Target t(SceneObject::Create("center"));
    // One above the cap tests the edge, and the largest int32 would overflow if anything were
    // added to it before the cap is applied.
    for (int32_t count : {EmissionStep::kMaxCopies + 1, 2147483647}) {
        SCOPED_TRACE(count);
        step->createCount = count;
        const size_t before = log.Count(engine::LogType::Error, "is more than 1024");
        // Starting again drops the copies of the previous count and allows the error once more, so
        // each play reports it once.
        step->ResetToStart(t, 0, 1);
        step->SetProgress(t, 0, 0.1f, 1);
        EXPECT_EQ(step->creates[t.object()->GetInstanceID()].size(), size_t(EmissionStep::kMaxCopies));
        EXPECT_EQ(log.Count(engine::LogType::Error, "is more than 1024"), before + 1);
        step->SetProgress(t, 0, 0.5f, 1);  // a second write makes none
        EXPECT_EQ(log.Count(engine::LogType::Error, "is more than 1024"), before + 1);
        EXPECT_TRUE(log.Contains("'steps': createCount"));
        EXPECT_TRUE(log.Contains("of set 'spark'"));
    }
    // The duration uses the capped count too; with the raw one the step would wait for copies that
    // are never made.
    EXPECT_FLOAT_EQ(step->GetDurationImp(0, 1), 1.0f + 0.1f * float(EmissionStep::kMaxCopies));
    step->ResetToEnd(t, 0, 1);
}

}  // namespace
