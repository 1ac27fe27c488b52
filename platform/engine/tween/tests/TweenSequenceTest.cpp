// Tween sequences stepped by hand: members in order with start values read
// on arrival, restart and yoyo loops, one handle killing every member, bad
// loop counts, refused appends and stale handles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/tween/Tween.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Sequence;
using engine::Tween;
using engine::TweenDriver;

class Sequences : public enginetest::EngineTest {
protected:
    Sequences() { TweenDriver::SetManualUpdate(true); }
    ~Sequences() override { TweenDriver::SetManualUpdate(false); }

    // A linear float tween towards `end` over `duration`, counting setter calls.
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

TEST_F(Sequences, LoopsEndOnTheValueTheirCountImplies) {
    // 0 -> 10 in 1 s, then on to 30 in 1 s: the second reads 10 on arrival.
    struct Case {
        int loops;
        LoopType type;
        float end;
    };
    const Case cases[] = {
        {1, LoopType::Yoyo, 30}, {2, LoopType::Yoyo, 0},  {3, LoopType::Yoyo, 30},
        {4, LoopType::Yoyo, 0},  {0, LoopType::Yoyo, 30}, {3, LoopType::Restart, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loops << (c.type == LoopType::Yoyo ? " yoyo" : " restart"));
        float x = 0;
        int done = 0;
        Sequence s = TweenDriver::NewSequence();
        s.Append(To(x, 10, 1)).Append(To(x, 30, 1)).SetLoops(c.loops, c.type);
        s.OnComplete([&done] { ++done; });
        EXPECT_EQ(s.MemberCount(), 2);
        EXPECT_FLOAT_EQ(s.Duration(), 2.0f);
        const int passes = c.loops < 1 ? 1 : c.loops;
        for (int i = 0; i < passes * 8 - 1; ++i) Step(0.25f);
        EXPECT_TRUE(s.IsActive());
        EXPECT_EQ(done, 0);
        Step(0.25f);
        EXPECT_FALSE(s.IsActive());
        EXPECT_EQ(x, c.end);
        EXPECT_EQ(done, 1);
    }

    // The values along two yoyo passes, and a single step over a whole pass.
    float x = 0;
    Sequence s = TweenDriver::NewSequence();
    s.Append(To(x, 10, 1)).Append(To(x, 30, 1)).SetLoops(2, LoopType::Yoyo);
    const float expected[] = {5, 10, 20, 30, 20, 10, 5, 0};  // every 0.5 s
    for (float e : expected) {
        Step(0.5f);
        EXPECT_FLOAT_EQ(x, e);
    }
    float y = 0;
    Sequence jump = TweenDriver::NewSequence();
    jump.Append(To(y, 10, 1)).Append(To(y, 30, 1)).SetLoops(3, LoopType::Yoyo);
    Step(4.5f);  // into the third pass, forwards at 0.5 s
    EXPECT_FLOAT_EQ(y, 5);
    Step(1.0f);  // 1.5 s into the pass: the second member from 10
    EXPECT_FLOAT_EQ(y, 20);
}

TEST_F(Sequences, AFadeOutAndBackTwiceInYoyoLoops) {
    // Alpha 1 -> 0 in 0.1 s and back in 0.1 s, two yoyo passes: 0.4 s.
    float alpha = 1;
    Sequence s = TweenDriver::NewSequence();
    s.Append(To(alpha, 0, 0.1f)).Append(To(alpha, 1, 0.1f)).SetLoops(2, LoopType::Yoyo);
    const float expected[] = {0.5f, 0, 0.5f, 1, 0.5f, 0, 0.5f, 1};  // every 0.05 s
    for (float e : expected) {
        Step(0.05f);
        EXPECT_NEAR(alpha, e, 1e-5f);
    }
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(alpha, 1);
}

TEST_F(Sequences, AKillStopsEveryMember) {
    float x = 0, y = 0;
    int writesX = 0, writesY = 0, done = 0, memberDone = 0;
    Tween a = To(x, 10, 1, &writesX);
    Tween b = To(y, 10, 1, &writesY).OnComplete([&memberDone] { ++memberDone; });
    Sequence s = TweenDriver::NewSequence();
    s.Append(a).Append(b).SetLoops(4, LoopType::Yoyo);
    s.OnComplete([&done] { ++done; });
    for (int i = 0; i < 5; ++i) Step(0.5f);  // second pass, backwards: b is back at 5
    EXPECT_FLOAT_EQ(y, 5);
    EXPECT_EQ(memberDone, 1);  // once, when the first pass passed its end
    EXPECT_TRUE(a.IsActive());
    EXPECT_TRUE(b.IsActive());
    s.Kill();
    EXPECT_FALSE(s.IsActive());
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
    const int wx = writesX, wy = writesY;
    for (int i = 0; i < 10; ++i) Step(0.5f);
    EXPECT_EQ(writesX, wx);
    EXPECT_EQ(writesY, wy);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(TweenDriver::Instance()->ActiveCount(), 0);

    // A second sequence on the same value after killing the first: only the
    // new one writes, and it reads the value where the first left it.
    float alpha = 1;
    Sequence first = TweenDriver::NewSequence();
    first.Append(To(alpha, 0, 0.1f)).Append(To(alpha, 1, 0.1f)).SetLoops(2, LoopType::Yoyo);
    Step(0.05f);
    first.Kill();
    alpha = 1;
    Sequence second = TweenDriver::NewSequence();
    second.Append(To(alpha, 0, 0.1f)).Append(To(alpha, 1, 0.1f)).SetLoops(2, LoopType::Yoyo);
    Step(0.1f);
    EXPECT_NEAR(alpha, 0, 1e-6f);
    Step(0.3f);
    EXPECT_EQ(alpha, 1);
    EXPECT_FALSE(second.IsActive());

    // Killed with completing: every member at its end, the callback once.
    float z = 0;
    int completed = 0;
    Sequence c = TweenDriver::NewSequence();
    c.Append(To(z, 4, 1)).Append(To(z, 8, 1)).SetLoops(3, LoopType::Restart);
    c.OnComplete([&completed] { ++completed; });
    Step(0.5f);
    c.Kill(true);
    EXPECT_EQ(z, 8);
    EXPECT_EQ(completed, 1);

    // Its target destroyed: no member writes again.
    engine::SceneObject* owner = engine::SceneObject::Create("owner");
    float w = 0;
    int writesW = 0;
    Sequence t = TweenDriver::NewSequence();
    t.Append(To(w, 1, 1, &writesW)).SetTarget(owner);
    Step(0.25f);
    engine::Object::DestroyImmediate(owner);
    const int before = writesW;
    Step(0.25f);
    EXPECT_EQ(writesW, before);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(Sequences, MembersKilledOrThrowingAreSkippedAndTheRestPlays) {
    float x = 0, y = 0;
    Tween a = To(x, 10, 1);
    Tween thrower = TweenDriver::To([] { return 0.0f; },
                                    [](float) { throw std::runtime_error("setter broke"); }, 1.0f, 1.0f);
    Sequence s = TweenDriver::NewSequence();
    s.Append(a).Append(thrower).Append(To(y, 10, 1));
    Step(0.5f);
    a.Kill();
    Step(1.0f);       // into the thrower
    EXPECT_EQ(x, 5);  // a was left where it was when killed
    EXPECT_EQ(Errors("setter broke"), 1u);
    EXPECT_FALSE(thrower.IsActive());
    Step(1.5f);
    EXPECT_EQ(y, 10);
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(Errors("setter broke"), 1u);
}

TEST_F(Sequences, BadLoopCountsAreRefusedAndTheCountKept) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    float x = 0;
    Sequence s = TweenDriver::NewSequence();
    s.Append(To(x, 1, 1)).SetLoops(2, LoopType::Yoyo);
    for (double bad : {nan, -2.0, -0.5, 1.5}) {
        reports.clear();
        s.SetLoops(bad, LoopType::Restart);
        EXPECT_EQ(Errors("loop count"), 1u) << bad;
    }
    reports.clear();
    static_cast<Tween&>(s).SetLoops(-3);  // only -1 (for ever) may be negative
    EXPECT_EQ(Errors("loop count"), 1u);
    Step(1.5f);
    EXPECT_FLOAT_EQ(x, 0.5f);  // still two yoyo passes: on the way back
    Step(0.5f);
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(x, 0);

    // +infinity loops for ever.
    float y = 0;
    Sequence endless = TweenDriver::NewSequence();
    endless.Append(To(y, 1, 1)).SetLoops(std::numeric_limits<double>::infinity(), LoopType::Yoyo);
    for (int i = 0; i < 101; ++i) Step(1.0f);
    EXPECT_TRUE(endless.IsActive());
    EXPECT_EQ(y, 1);
    endless.Kill();
}

TEST_F(Sequences, AnEmptySequenceCompletesOnItsFirstStep) {
    int done = 0;
    Sequence s = TweenDriver::NewSequence();
    s.OnComplete([&done] { ++done; });
    EXPECT_TRUE(s.IsActive());
    EXPECT_EQ(s.MemberCount(), 0);
    Step(0.0f);
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(done, 1);
    Step(1.0f);
    EXPECT_EQ(done, 1);
}

TEST_F(Sequences, RefusedAppendsAndMemberSettings) {
    float x = 0, y = 0, u = 0, v = 0;
    Tween looping = To(u, 1, 1).SetLoops(-1);
    Tween started = To(v, 1, 1);
    Step(0.1f);
    Sequence s = TweenDriver::NewSequence();
    Sequence other = TweenDriver::NewSequence();
    Tween member = To(x, 1, 1);
    other.Append(member);
    struct Case {
        Tween t;
        const char* error;
    };
    const Case cases[] = {
        {Tween(), "not active"},           {looping, "for ever"},    {started, "has started"},
        {member, "already in a sequence"}, {other, "is a sequence"}, {s, "is a sequence"},
    };
    for (const Case& c : cases) {
        reports.clear();
        s.Append(c.t);
        EXPECT_EQ(Errors(c.error), 1u) << c.error;
    }
    EXPECT_EQ(s.MemberCount(), 0);
    looping.Kill();
    started.Kill();

    // A member's own playing settings belong to its sequence.
    reports.clear();
    member.Pause();
    member.Goto(0.5f);
    member.SetLoops(3);
    member.SetUpdate(engine::UpdateType::Late);
    EXPECT_EQ(Errors("plays in a sequence"), 4u);
    Step(0.5f);
    EXPECT_FLOAT_EQ(x, 0.5f);  // played by its sequence in the update group
    // Once a sequence has started, nothing more is appended.
    reports.clear();
    other.Append(To(y, 2, 1));
    EXPECT_EQ(Errors("has started playing"), 1u);
    EXPECT_EQ(other.MemberCount(), 1);
    other.Kill();
}

TEST_F(Sequences, HandlesOfEndedSequencesAreHarmless) {
    float x = 0;
    Tween member = To(x, 1, 1);
    Sequence s = TweenDriver::NewSequence();
    s.Append(member);
    Step(1.0f);
    ASSERT_FALSE(s.IsActive());
    EXPECT_FALSE(member.IsActive());
    Step(0.0f);  // the ended records are dropped and their slots free
    // New tweens take the freed slots; the old handles must not reach them.
    float y = 0, z = 0;
    Tween fresh = To(y, 1, 1);
    Sequence next = TweenDriver::NewSequence();
    next.Append(To(z, 1, 1));
    s.Kill();
    s.Pause();
    s.SetLoops(5, LoopType::Yoyo);
    member.Kill(true);
    member.Goto(0.9f);
    reports.clear();
    float unused = 0;
    Tween refused = To(unused, 5, 1);
    s.Append(refused);
    EXPECT_EQ(Errors("not active"), 1u);
    refused.Kill();
    EXPECT_EQ(s.MemberCount(), 0);
    EXPECT_TRUE(fresh.IsActive());
    EXPECT_TRUE(next.IsActive());
    EXPECT_EQ(next.MemberCount(), 1);
    Step(0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    EXPECT_FLOAT_EQ(z, 0.5f);
    EXPECT_EQ(x, 1);
    // A handle kept past its driver's end reads inactive.
    engine::Object::DestroyImmediate(TweenDriver::Instance()->sceneObject());
    EXPECT_FALSE(next.IsActive());
    next.Kill();
    next.Append(To(y, 1, 1));
}

}  // namespace
