// Sequence timelines: intervals, callbacks at their places, members placed
// at a time (overlapping), a wait put in front, endless loops and killing
// without completing, and the refusals of bad places.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/tween/Tween.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Sequence;
using engine::Tween;
using engine::TweenDriver;

class Timelines : public enginetest::EngineTest {
protected:
    Timelines() { TweenDriver::SetManualUpdate(true); }
    ~Timelines() override { TweenDriver::SetManualUpdate(false); }

    Tween To(float& value, float end, float duration, int* writes = nullptr) {
        return TweenDriver::To([&value] { return value; },
                               [&value, writes](float v) {
                                   value = v;
                                   if (writes) ++*writes;
                               },
                               end, duration)
            .SetEase(Ease::Linear);
    }
    void Step(float dt) { TweenDriver::Instance()->ManualUpdate(dt, dt); }
};

TEST_F(Timelines, IntervalsWaitAroundTheirMembers) {
    // Wait 0.3 s, 0 -> 10 in 1 s, wait 0.1 s; then once more in front.
    float x = 0;
    int writes = 0;
    Sequence s = TweenDriver::NewSequence();
    s.AppendInterval(0.3f).Append(To(x, 10, 1, &writes)).AppendInterval(0.1f);
    EXPECT_FLOAT_EQ(s.Duration(), 1.4f);
    s.PrependInterval(0.5f);
    EXPECT_FLOAT_EQ(s.Duration(), 1.9f);
    struct Row {
        float dt, x;
        bool active;
    };
    const Row rows[] = {
        {0.4f, 0, true},   // still in the waits: nothing written
        {0.5f, 1, true},   // 0.1 s into the member
        {0.9f, 10, true},  // the member done, in the last wait
        {0.09f, 10, true}, {0.01f, 10, false},
    };
    for (const Row& r : rows) {
        Step(r.dt);
        EXPECT_NEAR(x, r.x, 1e-4f);
        EXPECT_EQ(s.IsActive(), r.active);
        if (&r == rows) {
            EXPECT_EQ(writes, 0);  // a wait writes nothing
        }
    }
}

TEST_F(Timelines, CallbacksRunAtTheirPlacesInOrder) {
    // x: 0 -> 10 in 1 s, then 10 -> 20 in 1 s; callbacks read x where they are.
    struct Case {
        std::vector<float> steps;
    };
    const Case cases[] = {
        {{0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f}}, {{0.6f, 0.6f, 0.9f}}, {{5.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.size());
        float x = 0;
        std::vector<std::string> seen;
        auto note = [&](const char* name) {
            return [&seen, &x, name] { seen.push_back(name + std::to_string(int(x))); };
        };
        Sequence s = TweenDriver::NewSequence();
        s.AppendCallback(note("start"))
            .Append(To(x, 10, 1))
            .AppendCallback(note("middle"))
            .Append(To(x, 20, 1))
            .InsertCallback(0.5f, note("half"))
            .AppendCallback(note("end"));
        s.OnComplete(note("done"));
        for (float dt : c.steps) Step(dt);
        EXPECT_FALSE(s.IsActive());
        // The second member is written on arrival, after the callback at its start.
        const std::vector<std::string> expected = {"start0", "half5", "middle10", "end20", "done20"};
        if (c.steps.size() == 8) {
            EXPECT_EQ(seen, expected);
        }
        // With larger steps the members pass their places before the callbacks
        // read them; order and count stay.
        ASSERT_EQ(seen.size(), 5u);
        const char* order[] = {"start", "half", "middle", "end", "done"};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(seen[i].rfind(order[i], 0), 0u) << seen[i];
    }
}

TEST_F(Timelines, InsertPlacesMembersSideBySide) {
    // A drop in y from its start beside a fade: both move together.
    float y = 4, a = 1;
    Sequence s = TweenDriver::NewSequence();
    s.InsertCallback(0, [&y] { y = 4; }).Append(To(a, 0, 1)).Insert(0, To(y, 0, 0.5f));
    EXPECT_FLOAT_EQ(s.Duration(), 1.0f);
    EXPECT_EQ(s.MemberCount(), 3);
    y = 100;  // the callback at the start puts it back before the drop reads it
    Step(0.25f);
    EXPECT_FLOAT_EQ(y, 2);
    EXPECT_FLOAT_EQ(a, 0.75f);
    Step(0.5f);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_FLOAT_EQ(a, 0.25f);
    // A member placed past the end makes the timeline longer.
    float z = 0;
    Sequence longer = TweenDriver::NewSequence();
    longer.Append(To(z, 1, 1)).Insert(2, To(z, 3, 1));
    EXPECT_FLOAT_EQ(longer.Duration(), 3.0f);
    Step(2.5f);
    EXPECT_FLOAT_EQ(z, 2);
}

TEST_F(Timelines, EndlessYoyoTurnsAtBothEndsUntilKilled) {
    // A colour-like pulse: wait 0.3 s, 0 -> 1 in 1 s, wait 0.1 s, for ever.
    float v = 0;
    int writes = 0, done = 0, passes = 0;
    Sequence s = TweenDriver::NewSequence();
    s.AppendInterval(0.3f).Append(To(v, 1, 1, &writes)).AppendInterval(0.1f).AppendCallback([&passes] {
        ++passes;
    });
    s.SetLoops(-1, LoopType::Yoyo);
    s.OnComplete([&done] { ++done; });
    // 1.4 s a pass: forwards, back, forwards.
    struct Row {
        float dt, v;
    };
    const Row rows[] = {{0.8f, 0.5f}, {0.7f, 1.0f}, {0.4f, 0.6f}, {0.7f, 0.0f}, {0.6f, 0.1f}, {0.5f, 0.6f}};
    for (const Row& r : rows) {
        Step(r.dt);
        EXPECT_NEAR(v, r.v, 1e-4f);
    }
    EXPECT_EQ(passes, 1);  // only forward passes run the callback at the end
    // A large step plays the pass it is in to its end: the turn is reached.
    for (int i = 0; i < 200; ++i) Step(0.35f);  // to 73.7 s: 52 passes done, 26 of them forwards
    EXPECT_TRUE(s.IsActive());
    EXPECT_EQ(passes, 26);
    EXPECT_EQ(done, 0);
    // The next effect kills this one without completing it: v stays.
    const float left = v;
    const int before = writes;
    s.Kill();
    EXPECT_FALSE(s.IsActive());
    Sequence next = TweenDriver::NewSequence();
    next.Append(To(v, 5, 1)).SetLoops(-1, LoopType::Yoyo);
    EXPECT_EQ(v, left);
    Step(0.5f);
    EXPECT_EQ(writes, before);
    EXPECT_NEAR(v, left + (5 - left) * 0.5f, 1e-4f);
    EXPECT_EQ(done, 0);
    next.Kill();

    // Through the base handle, -1 loops for ever too.
    float w = 0;
    Sequence other = TweenDriver::NewSequence();
    other.Append(To(w, 1, 1));
    static_cast<Tween&>(other).SetLoops(-1, LoopType::Restart);
    for (int i = 0; i < 10; ++i) Step(0.75f);
    EXPECT_TRUE(other.IsActive());
    EXPECT_NEAR(w, 0.5f, 1e-4f);  // 7.5 s: half way through a restarted pass
    other.Kill(true);             // completing an endless one ends its pass
    EXPECT_EQ(w, 1);
}

TEST_F(Timelines, RestartLoopsRunTheEndBeforeRewinding) {
    float x = 0;
    std::vector<float> atEnd;
    Sequence s = TweenDriver::NewSequence();
    s.Append(To(x, 10, 1)).AppendCallback([&] { atEnd.push_back(x); }).SetLoops(3, LoopType::Restart);
    Step(0.9f);
    Step(0.2f);  // crosses the end of the first pass
    EXPECT_EQ(atEnd, std::vector<float>{10});
    EXPECT_NEAR(x, 1, 1e-4f);
    Step(10);
    EXPECT_EQ(atEnd, (std::vector<float>{10, 10, 10}));
    EXPECT_FALSE(s.IsActive());
}

TEST_F(Timelines, ACallbackKillingItsSequenceStopsTheWalk) {
    float x = 0, y = 0;
    Sequence s = TweenDriver::NewSequence();
    s.Append(To(x, 1, 1)).AppendCallback([&s] { s.Kill(); }).Append(To(y, 1, 1));
    // The DoY pattern: a callback that starts the next sequence in its place.
    Sequence after;
    Sequence first = TweenDriver::NewSequence();
    first.Append(To(y, 2, 0.5f)).AppendCallback([&] {
        first.Kill();
        after = TweenDriver::NewSequence();
        after.Append(To(y, 3, 1)).SetLoops(-1, LoopType::Yoyo);
    });
    Step(5);
    EXPECT_EQ(x, 1);
    EXPECT_FALSE(s.IsActive());
    EXPECT_FALSE(first.IsActive());
    ASSERT_TRUE(after.IsActive());
    EXPECT_EQ(y, 2);  // the new one first steps in the next step
    Step(0.5f);
    EXPECT_NEAR(y, 2.5f, 1e-4f);
    after.Kill();
}

TEST_F(Timelines, BadPlacesAndLateChangesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    float x = 0;
    Sequence s = TweenDriver::NewSequence();
    s.Append(To(x, 1, 1));
    struct Case {
        std::function<void()> call;
        const char* error;
    };
    float y = 0;
    Tween spare = To(y, 1, 1);
    const Case cases[] = {
        {[&] { s.AppendInterval(-0.1f); }, "not a time"},
        {[&] { s.AppendInterval(nan); }, "not a time"},
        {[&] { s.PrependInterval(inf); }, "not a time"},
        {[&] { s.Insert(-1, spare); }, "not a time"},
        {[&] { s.InsertCallback(nan, [] {}); }, "not a time"},
        {[&] { s.AppendCallback(nullptr); }, "no callback"},
        {[&] { s.SetLoops(-2.0); }, "loop count"},
        {[&] { Sequence().AppendInterval(1); }, "not active"},
    };
    for (const Case& c : cases) {
        reports.clear();
        c.call();
        EXPECT_EQ(Errors(c.error), 1u) << c.error;
    }
    EXPECT_FLOAT_EQ(s.Duration(), 1.0f);
    EXPECT_EQ(s.MemberCount(), 1);
    Step(0.5f);
    reports.clear();
    s.AppendInterval(1).PrependInterval(1).AppendCallback([] {}).Insert(0, spare);
    EXPECT_EQ(Errors("has started playing"), 4u);
    EXPECT_FLOAT_EQ(s.Duration(), 1.0f);
    EXPECT_TRUE(spare.IsActive());
    spare.Kill();
    Step(0.5f);
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(x, 1);

    // An endless sequence sought to infinity stays where it was and plays on.
    float z = 0;
    Sequence endless = TweenDriver::NewSequence();
    endless.Append(To(z, 1, 1)).SetLoops(-1, LoopType::Yoyo);
    Step(0.25f);
    endless.Goto(inf);
    EXPECT_FLOAT_EQ(z, 0.25f);
    Step(0.25f);
    EXPECT_FLOAT_EQ(z, 0.5f);
    endless.Kill();
}

}  // namespace
