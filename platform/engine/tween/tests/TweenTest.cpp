// The tween driver on a manual clock: ends, kills, groups, seeks, callbacks
// that change the tween list, punch, shake, paths and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/loop/Time.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/tween/Tween.h"

namespace {

using engine::Ease;
using engine::Tween;
using engine::TweenDriver;
using engine::UpdateType;
using engine::Vector3;

// Shared base for the tests below. A test picks who moves time: Frame() runs the engine's own
// step, while ManualUpdate, ManualLateUpdate and ManualFixedUpdate step one group with the scaled
// and unscaled times passed in.
class Tweens : public enginetest::EngineTest {
protected:
    // The manual flag is set through a static call, so it does not belong to one test's driver.
    // Clearing it here and again in the destructor keeps a test that turned it on from changing
    // how the next one is stepped.
    Tweens() { TweenDriver::SetManualUpdate(false); }
    ~Tweens() override {
        TweenDriver::SetManualUpdate(false);
        // The group test leaves the scale at 0.5. Without this reset, later tests that call
        // Frame() would see tweens run at half speed.
        engine::Time::timeScale(1.0f);
    }

    // A float from 0 to `end` over `duration`, linear, counting its completions.
    Tween Float(float& value, float end, float duration, int* done = nullptr) {
        // Getter and setter hold a reference to the caller's float, so the float must outlive the
        // tween. Tests that create one inside a loop therefore end or kill it before the pass is
        // over. Linear easing makes the expected values simple: from 0 to 1 in 1 s, a step of 0.25
        // gives 0.25.
        Tween t = TweenDriver::To([&value] { return value; }, [&value](float v) { value = v; }, end, duration)
                      .SetEase(Ease::Linear);
        if (done) t.OnComplete([done] { ++*done; });
        return t;
    }
    TweenDriver& Driver() { return *TweenDriver::Instance(); }
};

TEST_F(Tweens, SixtyStepsOfASixtiethEndAOneSecondTweenOnTheSixtieth) {
    float x = 0;
    int done = 0;
    Tween t = Float(x, 5.0f, 1.0f, &done);
    // 59 steps reach about 0.983 s, so the tween must still be running. Sixty additions of a
    // rounded 1/60 need not sum to exactly 1, yet the sixtieth step has to end it, neither one
    // earlier nor one later.
    for (int step = 1; step <= 59; ++step) {
        Frame(1.0 / 60);
        ASSERT_TRUE(t.IsActive()) << "step " << step;
    }
    EXPECT_EQ(done, 0);
    EXPECT_LT(x, 5.0f);
    Frame(1.0 / 60);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(x, 5.0f);  // exactly the end value
    EXPECT_EQ(done, 1);
    // One more frame after the end shows that a finished tween does not report its completion
    // again.
    Frame(1.0 / 60);
    EXPECT_EQ(done, 1);
}

TEST_F(Tweens, KillWithOrWithoutCompletingAndByTarget) {
    struct Case {
        bool complete;
        float value;
        int callbacks;
    };
    // Both cases kill at 0.25 s of 1 s. A plain kill leaves the value at 0.25 and runs no
    // callback; a completing kill first writes the end value 1 and runs the callback once.
    for (Case c : {Case{false, 0.25f, 0}, Case{true, 1.0f, 1}}) {
        float x = 0;
        int done = 0;
        Tween t = Float(x, 1.0f, 1.0f, &done);
        // Manual mode is off here, but a direct call still steps the driver. No Frame() runs in
        // this test, so these calls are the only source of time.
        Driver().ManualUpdate(0.25f, 0.25f);
        t.Kill(c.complete);
        EXPECT_FALSE(t.IsActive());
        EXPECT_EQ(x, c.value) << c.complete;
        EXPECT_EQ(done, c.callbacks) << c.complete;
        t.Kill(true);  // an inactive handle does nothing
        EXPECT_EQ(done, c.callbacks);
    }

    engine::SceneObject* a = engine::SceneObject::Create("A");
    engine::SceneObject* b = engine::SceneObject::Create("B");
    float x = 0, y = 0, z = 0;
    Tween ta = Float(x, 1.0f, 1.0f).SetTarget(a);
    Tween ta2 = Float(y, 1.0f, 1.0f).SetTarget(a);
    Tween tb = Float(z, 1.0f, 1.0f).SetTarget(b);
    // Killing by target returns the number of tweens it ended, here the two on a. The step after
    // it proves the effect: z moves to 0.5 while x keeps its 0, since a plain kill writes nothing.
    EXPECT_EQ(TweenDriver::Kill(a), 2);
    EXPECT_FALSE(ta.IsActive());
    EXPECT_FALSE(ta2.IsActive());
    EXPECT_TRUE(tb.IsActive());
    Driver().ManualUpdate(0.5f, 0.5f);
    EXPECT_EQ(z, 0.5f);
    EXPECT_EQ(x, 0.0f);
}

TEST_F(Tweens, GroupsStepOnlyInTheirOwnCallOnTheirOwnTime) {
    // One row is one tween taken through the three group calls in order. The value may change only
    // at its own group's call and must then hold. For example, Late with independent time stays 0
    // after the update, takes the unscaled 0.2 in the late call and keeps 0.2 after the fixed one.
    struct Case {
        UpdateType group;
        bool independent;
        float afterUpdate, afterLate, afterFixed;  // after each call in turn
    };
    // Each call passes scaled 0.1 and unscaled 0.2.
    const Case cases[] = {
        {UpdateType::Normal, false, 0.1f, 0.1f, 0.1f},
        {UpdateType::Normal, true, 0.2f, 0.2f, 0.2f},
        {UpdateType::Late, false, 0.0f, 0.1f, 0.1f},
        {UpdateType::Late, true, 0.0f, 0.2f, 0.2f},
        {UpdateType::Fixed, false, 0.0f, 0.0f, 0.1f},
    };
    TweenDriver::SetManualUpdate(true);
    for (const Case& c : cases) {
        float x = 0;
        Float(x, 1.0f, 1.0f).SetUpdate(c.group, c.independent);
        Driver().ManualUpdate(0.1f, 0.2f);
        EXPECT_FLOAT_EQ(x, c.afterUpdate) << int(c.group) << c.independent;
        Driver().ManualLateUpdate(0.1f, 0.2f);
        EXPECT_FLOAT_EQ(x, c.afterLate) << int(c.group) << c.independent;
        Driver().ManualFixedUpdate(0.1f, 0.2f);
        EXPECT_FLOAT_EQ(x, c.afterFixed) << int(c.group) << c.independent;
        // The setter refers to this pass's x, so the tween must be gone before x leaves scope. It
        // also keeps one row's tween from being stepped in the next.
        TweenDriver::KillAll();
    }

    // On the engine's own steps an unscaled tween ignores the time scale.
    TweenDriver::SetManualUpdate(false);
    engine::Time::timeScale(0.5f);
    float scaled = 0, unscaled = 0;
    Float(scaled, 1.0f, 1.0f);
    Float(unscaled, 1.0f, 1.0f).SetUpdate(UpdateType::Late, true);
    // A frame of 0.25 s at scale 0.5 gives scaled time 0.125 and unscaled time 0.25. Both tweens
    // last 1 s from 0 to 1, so the values equal those times.
    Frame(0.25);
    EXPECT_FLOAT_EQ(scaled, 0.125f);
    EXPECT_FLOAT_EQ(unscaled, 0.25f);
}

TEST_F(Tweens, AMovedTweenStepsOnceAndOnlyInItsNewGroup) {
    TweenDriver::SetManualUpdate(true);
    float x = 0, y = 0;
    Tween tx = Float(x, 1.0f, 1.0f);
    // Back and forth between groups, and again after a step: never listed twice.
    tx.SetUpdate(UpdateType::Late).SetUpdate(UpdateType::Normal).SetUpdate(UpdateType::Late);
    // The last SetUpdate wins, so the tween is in Late and the normal pass must not touch it. Had
    // the moves left a second entry in the Late list, the next call would give 0.2 instead of 0.1.
    Driver().ManualUpdate(0.1f, 0.1f);
    EXPECT_EQ(x, 0.0f);
    Driver().ManualLateUpdate(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(x, 0.1f);
    // This move comes after the tween has already been stepped in Late. The late call that follows
    // must leave x at 0.1, and only the normal call brings it to 0.2.
    tx.SetUpdate(UpdateType::Normal);
    Driver().ManualLateUpdate(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(x, 0.1f);
    Driver().ManualUpdate(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(x, 0.2f);

    // A callback that moves a tween of the running group: it steps in its new
    // group's next pass, not twice and not lost; a kill meanwhile compacts the lists.
    Tween ty;
    float z = 0;
    // A duration of 0.05 ends inside the first step of 0.1, so the callback runs while the normal
    // pass is still going through its tweens. It was created before ty, so ty changes group before
    // its own turn comes.
    Float(z, 1.0f, 0.05f).OnComplete([&] { ty.SetUpdate(UpdateType::Fixed); });
    ty = Float(y, 1.0f, 1.0f);
    Driver().ManualUpdate(0.1f, 0.1f);  // z completes first, then ty has moved away
    EXPECT_FLOAT_EQ(x, 0.3f);
    EXPECT_EQ(y, 0.0f);
    Driver().ManualFixedUpdate(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(y, 0.1f);
    Driver().ManualUpdate(0.1f, 0.1f);
    EXPECT_FLOAT_EQ(y, 0.1f);
    // The two left are tx and ty; the short tween on z ended in its first step.
    EXPECT_EQ(Driver().ActiveCount(), 2);
}

TEST_F(Tweens, ManualModeStepsOnlyThroughTheOwnersCalls) {
    float x = 0;
    Float(x, 1.0f, 1.0f);
    // The tween already exists when the mode changes, so the switch must hold for running tweens
    // too. The half-second frame then does nothing, and the same half second passed by hand moves
    // x to 0.5.
    TweenDriver::SetManualUpdate(true);
    Frame(0.5);
    EXPECT_EQ(x, 0.0f);
    Driver().ManualUpdate(0.5f, 0.5f);
    EXPECT_EQ(x, 0.5f);
}

TEST_F(Tweens, SeekWhilePlayingPausedAndPastTheEnd) {
    struct Case {
        const char* name;
        bool paused;
        float to;
        bool andPlay;
        float value;       // after the seek
        bool active;
        int callbacks;
        float afterStep;   // after a further step of 0.25
    };
    // Each seek starts from 0.25 s. A playing tween plays on after a seek even without andPlay,
    // which matters only for a paused one: 0.5 stays 0.5, or becomes 0.75 with it. A place past
    // the end counts as the end and completes the tween, paused or not. NaN and negative places
    // are refused, so the value stays 0.25 and the next step gives 0.5.
    const Case cases[] = {
        {"playing", false, 0.5f, false, 0.5f, true, 0, 0.75f},
        {"paused", true, 0.5f, false, 0.5f, true, 0, 0.5f},
        {"paused, and play", true, 0.5f, true, 0.5f, true, 0, 0.75f},
        {"back to 0", false, 0.0f, false, 0.0f, true, 0, 0.25f},
        {"the end", false, 1.0f, false, 1.0f, false, 1, 1.0f},
        {"past the end, paused", true, 3.0f, false, 1.0f, false, 1, 1.0f},
        {"NaN", false, std::numeric_limits<float>::quiet_NaN(), false, 0.25f, true, 0, 0.5f},
        {"negative", false, -1.0f, false, 0.25f, true, 0, 0.5f},
    };
    TweenDriver::SetManualUpdate(true);
    for (const Case& c : cases) {
        float x = 0;
        int done = 0;
        Tween t = Float(x, 1.0f, 1.0f, &done);
        Driver().ManualUpdate(0.25f, 0.25f);
        if (c.paused) t.Pause();
        t.Goto(c.to, c.andPlay);
        EXPECT_FLOAT_EQ(x, c.value) << c.name;
        EXPECT_EQ(t.IsActive(), c.active) << c.name;
        EXPECT_EQ(done, c.callbacks) << c.name;
        // A further step checks both that the play state survived the seek and that a tween
        // completed by seeking does not run its callback a second time.
        Driver().ManualUpdate(0.25f, 0.25f);
        EXPECT_FLOAT_EQ(x, c.afterStep) << c.name;
        EXPECT_EQ(done, c.callbacks) << c.name;
        TweenDriver::KillAll();
    }
    // One report each for the NaN and the negative row; the seek to 3.0 on a tween of 1 s is
    // accepted without one.
    EXPECT_EQ(Errors("Tween.Goto"), 2u);
}

TEST_F(Tweens, ACallbackThatStartsKillsAndKillsByTarget) {
    TweenDriver::SetManualUpdate(true);
    engine::SceneObject* owner = engine::SceneObject::Create("Owner");
    // With a range from -1 to 1, a wrong step in the pass that creates the tween would show at
    // once: half a second would write 0. The later step of 0.25 gives -1 + 2 * 0.25 = -0.5.
    float first = 0, killed = 0, byTarget = 0, later = 0, started = -1;  // started: from -1 to 1
    std::vector<std::string> steps;
    // Declared before the callback, which captures them by reference. tKilled is only assigned
    // after the callback has been created, and the callback first runs in the step below, when the
    // handle is set.
    Tween tKilled, tStarted;
    // Order of creation is the order of stepping: first, killed, byTarget, later.
    Float(first, 1.0f, 0.5f).OnComplete([&] {
        tStarted = Float(started, 1.0f, 1.0f);
        tKilled.Kill();
        TweenDriver::Kill(owner);
    });
    tKilled = TweenDriver::To([&] { return killed; }, [&](float v) { killed = v, steps.push_back("killed"); }, 1.0f, 1.0f)
                  .SetEase(Ease::Linear);
    TweenDriver::To([&] { return byTarget; }, [&](float v) { byTarget = v, steps.push_back("byTarget"); }, 1.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetTarget(owner);
    TweenDriver::To([&] { return later; }, [&](float v) { later = v, steps.push_back("later"); }, 1.0f, 1.0f)
        .SetEase(Ease::Linear);

    // The step ends the first tween exactly, and its callback changes the list in the middle of
    // the pass: it adds one tween and kills the next two. Only the last of the original four is
    // left to step, and it must be neither skipped nor stepped twice.
    Driver().ManualUpdate(0.5f, 0.5f);
    EXPECT_EQ(first, 1.0f);
    EXPECT_FALSE(tKilled.IsActive());
    EXPECT_EQ(killed, 0.0f);    // killed before its turn: not stepped
    EXPECT_EQ(byTarget, 0.0f);  // the same through its target
    EXPECT_EQ(steps, std::vector<std::string>{"later"});  // stepped once
    EXPECT_EQ(later, 0.5f);
    EXPECT_TRUE(tStarted.IsActive());
    EXPECT_EQ(started, -1.0f);  // first steps in the next step
    Driver().ManualUpdate(0.25f, 0.25f);
    EXPECT_EQ(started, -0.5f);
    EXPECT_EQ(later, 0.75f);
    // The two left are the tween on later and the one started by the callback.
    EXPECT_EQ(Driver().ActiveCount(), 2);
}

TEST_F(Tweens, ThrowingSettersAndCallbacksAndDestroyedTargets) {
    TweenDriver::SetManualUpdate(true);
    engine::SceneObject* target = engine::SceneObject::Create("Target");
    int setterCalls = 0, callbacks = 0;
    float ok = 0;
    // The exception must not leave ManualUpdate. The tween whose setter threw is dropped and
    // reported once, and its completion callback does not run.
    Tween throwing = TweenDriver::To([] { return 0.0f; }, [](float) { throw std::runtime_error("setter"); }, 1.0f, 1.0f)
                         .OnComplete([&] { ++callbacks; });
    // Ends in the first step of 0.1, so the end value is written before the callback throws. That
    // is why ok is 1 although the callback failed.
    Tween throwingCallback = Float(ok, 1.0f, 0.1f).OnComplete([] { throw std::runtime_error("callback"); });
    Tween dying = TweenDriver::To([] { return 0.0f; }, [&](float) { ++setterCalls; }, 1.0f, 1.0f)
                      .SetTarget(target)
                      .OnComplete([&] { ++callbacks; });
    float after = 0;
    Tween afterAll = Float(after, 1.0f, 1.0f);

    Driver().ManualUpdate(0.1f, 0.1f);
    EXPECT_FALSE(throwing.IsActive());
    EXPECT_FALSE(throwingCallback.IsActive());
    EXPECT_EQ(ok, 1.0f);
    EXPECT_EQ(setterCalls, 1);
    EXPECT_EQ(Errors("setter"), 1u);
    EXPECT_EQ(Errors("callback"), 1u);

    // The tween has been stepped once by now, so setterCalls is 1 and must stay there. The next
    // step finds the target gone and drops the tween.
    engine::Object::DestroyImmediate(target);
    Driver().ManualUpdate(0.1f, 0.1f);
    EXPECT_FALSE(dying.IsActive());
    EXPECT_EQ(setterCalls, 1);  // no setter call, no callback once the target is gone
    // Seeking to the end would normally complete a tween; on this dropped one it does nothing. The
    // callback count covers the throwing tween as well.
    dying.Goto(1.0f);
    EXPECT_EQ(callbacks, 0);
    EXPECT_FLOAT_EQ(after, 0.2f);  // the others go on
    EXPECT_TRUE(afterAll.IsActive());
}

// A tween that was not stepped when its target died (paused, or in a group
// not stepped since) calls nothing when it is then sought or killed.
TEST_F(Tweens, ADestroyedTargetStopsSeeksAndCompletingKills) {
    TweenDriver::SetManualUpdate(true);
    enum class How { GotoEnd, KillCompleting, KillAllCompleting, KillByTargetCompleting, StepAfterPlay };
    for (How how : {How::GotoEnd, How::KillCompleting, How::KillAllCompleting, How::KillByTargetCompleting,
                    How::StepAfterPlay}) {
        engine::SceneObject* target = engine::SceneObject::Create("Target");
        int calls = 0;
        // Setter and callback share one counter, so a count of 0 shows that neither of them ran.
        Tween t = TweenDriver::To([] { return 0.0f; }, [&](float) { ++calls; }, 1.0f, 1.0f)
                      .SetTarget(target)
                      .OnComplete([&] { ++calls; });
        // Pausing keeps the tween from being stepped, so it still counts as live when the target
        // goes. Each route below must then notice the missing target itself.
        t.Pause();
        engine::Object::DestroyImmediate(target);
        switch (how) {
            case How::GotoEnd: t.Goto(1.0f); break;
            case How::KillCompleting: t.Kill(true); break;
            case How::KillAllCompleting: TweenDriver::KillAll(true); break;
            case How::KillByTargetCompleting: TweenDriver::Kill(target, true); break;
            case How::StepAfterPlay:
                t.Play();
                // The step covers the whole duration, so with a live target it would have written
                // the end value and run the callback.
                Driver().ManualUpdate(1.0f, 1.0f);
                break;
        }
        EXPECT_EQ(calls, 0) << int(how);
        EXPECT_FALSE(t.IsActive()) << int(how);
    }
    // Dropped from the list on the next step, paused or not.
    engine::SceneObject* target = engine::SceneObject::Create("Target");
    Tween paused = TweenDriver::To([] { return 0.0f; }, [](float) {}, 1.0f, 1.0f).SetTarget(target);
    paused.Pause();
    engine::Object::DestroyImmediate(target);
    Driver().ManualUpdate(0.1f, 0.1f);
    EXPECT_FALSE(paused.IsActive());
    EXPECT_EQ(Driver().ActiveCount(), 0);
}

TEST_F(Tweens, BadInputGivesInactiveHandles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float x = 0;
    auto get = [&x] { return x; };
    auto set = [&x](float v) { x = v; };
    auto setV = [](Vector3) {};
    struct Case {
        const char* name;
        Tween tween;
        const char* error;
    };
    // The tweens are created while this table is built, so the reports of all rows exist before
    // the loop starts. Several rows share the text "Tween.To" or "Tween.Path", which is why the
    // loop asks for at least one report. In the last row both points are finite floats, but the
    // 6e38 between them is above the largest float, about 3.4e38.
    const Case cases[] = {
        {"NaN duration", TweenDriver::To(get, set, 1.0f, nan), "Tween.To"},
        {"negative duration", TweenDriver::To(get, set, 1.0f, -1.0f), "Tween.To"},
        {"one waypoint", TweenDriver::Path(setV, {Vector3(1, 2, 3)}, 1.0f), "Tween.Path"},
        {"NaN waypoint", TweenDriver::Path(setV, {Vector3(0, 0, 0), Vector3(nan, 0, 0)}, 1.0f), "Tween.Path"},
        {"no setter", TweenDriver::To(get, nullptr, 1.0f, 1.0f), "Tween.To"},
        {"a length past float range",
         TweenDriver::Path(setV, {Vector3(-3e38f, 0, 0), Vector3(3e38f, 0, 0)}, 1.0f), "too long"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.tween.IsActive()) << c.name;
        EXPECT_GE(Errors(c.error), 1u) << c.name;
    }
    // A resolution of 0 is reported but not refused: unlike the rows above, the path still gives
    // an active tween.
    Tween low = TweenDriver::Path(setV, {Vector3(0, 0, 0), Vector3(1, 0, 0)}, 1.0f, engine::PathType::CatmullRom,
                                  engine::PathMode::Full3D, 0);
    EXPECT_TRUE(low.IsActive());
    EXPECT_EQ(Errors("resolution 0"), 1u);

    // A zero duration ends on the first step.
    int done = 0;
    Tween zero = Float(x, 4.0f, 0.0f, &done);
    Frame(0.01);
    EXPECT_FALSE(zero.IsActive());
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(done, 1);

    // NaN and negative frame times move nothing; an endless loop sought to
    // infinity stays a number.
    float y = 0;
    Tween steady = Float(y, 1.0f, 1.0f);
    // An endless loop has no end that a seek could be limited to, so infinity has to be handled
    // apart, or the position inside a pass would turn into NaN and reach the setter.
    Tween endless = Float(x, 8.0f, 1.0f).SetLoops(-1);
    Driver().ManualUpdate(nan, -1.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(steady.Elapsed(), 0.0f);
    endless.Goto(std::numeric_limits<float>::infinity());
    EXPECT_FALSE(std::isnan(x));
    EXPECT_TRUE(endless.IsActive());
}

TEST_F(Tweens, PunchAndShakeEndExactlyAtTheStart) {
    TweenDriver::SetManualUpdate(true);
    const Vector3 start(3, -2, 7);
    Vector3 p = start, s = start;
    Tween punch = TweenDriver::Punch([&] { return p; }, [&](Vector3 v) { p = v; }, Vector3(0, -10, 0), 0.5f, 0, 0.0f);
    Tween shake = TweenDriver::Shake([&] { return s; }, [&](Vector3 v) { s = v; }, 0.5f, Vector3(1, 2, 0.5f));
    bool punchMoved = false, punchBehind = false;
    // Thirty steps of 1/60 s make up the 0.5 s of both tweens, so the last step is the one that
    // ends them. The comparisons after the loop allow no tolerance: rounding left over from the
    // motion must not remain in the position.
    for (int i = 0; i < 30; ++i) {
        Driver().ManualUpdate(1.0f / 60, 1.0f / 60);
        // The punch points down in y from -2, so it counts as moved once y is below -3.
        punchMoved |= p.y < start.y - 1.0f;
        punchBehind |= p.y > start.y + 1e-4f;  // no elasticity: never past the start
    }
    EXPECT_TRUE(punchMoved);
    EXPECT_FALSE(punchBehind);
    EXPECT_FALSE(punch.IsActive());
    EXPECT_FALSE(shake.IsActive());
    EXPECT_EQ(p.x, start.x);
    EXPECT_EQ(p.y, start.y);
    EXPECT_EQ(p.z, start.z);
    EXPECT_EQ(s.x, start.x);
    EXPECT_EQ(s.y, start.y);
    EXPECT_EQ(s.z, start.z);
}

TEST_F(Tweens, ShakeRepeatsPerSeedAndStaysWithinItsStrength) {
    TweenDriver::SetManualUpdate(true);
    const Vector3 strength(1, 2, 0.5f);
    // Seeds the engine's random numbers, then records one whole shake. Fifty steps of 0.02 s cover
    // its full second.
    auto run = [&](int seed) {
        engine::Random::InitState(seed);
        Vector3 v;
        std::vector<Vector3> seen;
        // The getter returns the zero vector, so the recorded values are the bare offsets and can
        // be compared with the strength directly.
        TweenDriver::Shake([&] { return Vector3(); }, [&](Vector3 x) { v = x; }, 1.0f, strength, 10, 90.0f, true)
            .SetEase(Ease::Linear);
        for (int i = 0; i < 50; ++i) {
            Driver().ManualUpdate(0.02f, 0.02f);
            seen.push_back(v);
        }
        return seen;
    };
    // Two runs with seed 7 must match step by step; the run with seed 8 must differ somewhere, or
    // the seed would have no influence.
    const std::vector<Vector3> a = run(7), b = run(7), c = run(8);
    ASSERT_EQ(a.size(), b.size());
    bool differs = false;
    float largest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].z, b[i].z);
        differs |= !(a[i] == c[i]);
        // The limit holds for each axis by itself, with a small allowance for rounding, and is
        // checked for both seeds.
        for (const Vector3& v : {a[i], c[i]}) {
            EXPECT_LE(std::fabs(v.x), strength.x + 1e-5f);
            EXPECT_LE(std::fabs(v.y), strength.y + 1e-5f);
            EXPECT_LE(std::fabs(v.z), strength.z + 1e-5f);
            largest = std::max(largest, v.magnitude());
        }
    }
    EXPECT_TRUE(differs);
    EXPECT_GT(largest, 0.5f);  // it does shake
}

TEST_F(Tweens, CatmullRomPathPassesEveryWaypointAtConstantSpeed) {
    TweenDriver::SetManualUpdate(true);
    const std::vector<Vector3> points = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 6, 2}, {-2, 6, 2}};
    Vector3 at;
    std::vector<Vector3> seen;
    Tween t = TweenDriver::Path([&](Vector3 v) { at = v; }, points, 2.0f, engine::PathType::CatmullRom,
                                engine::PathMode::Full3D, 20)
                  .SetEase(Ease::Linear);
    // Straight lines between the points add up to about 14.4 units, so 400 steps advance roughly
    // 0.036 each. A path that really passes through a waypoint then has a sample well within the
    // 0.05 asked for below.
    const int steps = 400;
    for (int i = 0; i < steps; ++i) {
        Driver().ManualUpdate(2.0f / steps, 2.0f / steps);
        seen.push_back(at);
    }
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(at, points.back());
    for (const Vector3& w : points) {
        float nearest = 1e9f;
        for (const Vector3& s : seen) nearest = std::min(nearest, Vector3::Distance(s, w));
        EXPECT_LT(nearest, 0.05f) << w.x << "," << w.y << "," << w.z;
    }
    // The shortest and longest distances between neighbouring samples. At constant speed they are
    // nearly equal although the waypoints are unevenly spaced. A shortest distance above 0 also
    // keeps the ratio meaningful.
    float lo = 1e9f, hi = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
        const float d = Vector3::Distance(seen[i - 1], seen[i]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    EXPECT_GT(lo, 0.0f);
    EXPECT_LT(hi / lo, 1.1f);  // near-equal lengths for equal times

    // A linear path runs exactly along its segments.
    Vector3 lin;
    TweenDriver::Path([&](Vector3 v) { lin = v; }, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, 1.0f).SetEase(Ease::Linear);
    // The two segments are 2 units each, 4 in all. Three quarters of the time is 3 units: the
    // whole first segment, then 1 unit up the second, giving (2, 1).
    Driver().ManualUpdate(0.75f, 0.75f);
    EXPECT_FLOAT_EQ(lin.x, 2.0f);
    EXPECT_FLOAT_EQ(lin.y, 1.0f);
}

TEST_F(Tweens, YoyoLoopsAndADestroyedDriver) {
    TweenDriver::SetManualUpdate(true);
    float x = 0;
    int done = 0;
    // Two passes of 1 s each. At 1.25 s the value is 0.25 s into the way back, 1 - 0.25 = 0.75; at
    // 2 s it is back at 0. The callback runs once for the whole tween, not once a pass.
    Float(x, 1.0f, 1.0f, &done).SetLoops(2, engine::LoopType::Yoyo);
    Driver().ManualUpdate(1.25f, 1.25f);
    EXPECT_FLOAT_EQ(x, 0.75f);  // on the way back
    Driver().ManualUpdate(0.75f, 0.75f);
    EXPECT_EQ(x, 0.0f);  // an even yoyo count ends at the start
    EXPECT_EQ(done, 1);

    Tween alive = Float(x, 1.0f, 1.0f, &done);
    // Current() then gives null, so asking for it does not create a new driver. The handle
    // outlives its driver and only turns inactive: even a completing kill leaves the count at the
    // 1 from the yoyo tween.
    engine::Object::DestroyImmediate(TweenDriver::Current()->sceneObject());
    EXPECT_EQ(TweenDriver::Current(), nullptr);
    EXPECT_FALSE(alive.IsActive());
    alive.Kill(true);
    EXPECT_EQ(done, 1);
}

TEST_F(Tweens, ACallbackThatDestroysTheDriver) {
    TweenDriver::SetManualUpdate(true);
    enum class How { Step, KillCompleting, GotoEnd };
    // Three ways to complete a tween, each running a callback that destroys the driver while the
    // driver's own call is still under way. The call must return without using the driver again.
    // Each pass starts new tweens after the previous one destroyed the driver, so creating a tween
    // has to work without an existing one.
    for (How how : {How::Step, How::KillCompleting, How::GotoEnd}) {
        float x = 0, y = 0;
        Tween t = Float(x, 1.0f, 0.5f).OnComplete(
            [] { engine::Object::DestroyImmediate(TweenDriver::Current()->sceneObject()); });
        Tween other = Float(y, 1.0f, 10.0f);
        switch (how) {
            case How::Step: Driver().ManualUpdate(0.5f, 0.5f); break;
            case How::KillCompleting: t.Kill(true); break;
            // 0.5 is the tween's full duration, so the seek completes it and runs the callback.
            case How::GotoEnd: t.Goto(0.5f); break;
        }
        // The end value is written before the callback runs, so x is 1 in all three ways even
        // though the driver is gone afterwards.
        EXPECT_EQ(x, 1.0f) << int(how);
        EXPECT_EQ(TweenDriver::Current(), nullptr) << int(how);
        EXPECT_FALSE(t.IsActive());
        // This tween was far from its end; it turns inactive because its driver is gone.
        EXPECT_FALSE(other.IsActive());
        EXPECT_LE(y, 0.05f);  // the later tween was not stepped by a gone driver
    }
}

}  // namespace
