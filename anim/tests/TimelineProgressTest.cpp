// The looped progress of timeline clips: each loop type through a clip's
// length, the plain forms, and lengths that are no length.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/TimelineProgress.h"

namespace {

using zel::Animator::LoopType;
using zel::Animator::TimelineProgressByLoop;

TEST(TimelineProgress, LoopTable) {
    struct Case {
        LoopType type;
        int32_t count;
        float time, duration, want;
    };
    const Case cases[] = {
        // Yoyo, twice over 2 s: up to 1 at 1 s and back down to 0.
        {LoopType::Yoyo, 2, 0.0f, 2.0f, 0.0f},
        {LoopType::Yoyo, 2, 0.5f, 2.0f, 0.5f},
        {LoopType::Yoyo, 2, 1.0f, 2.0f, 1.0f},
        {LoopType::Yoyo, 2, 1.5f, 2.0f, 0.5f},
        {LoopType::Yoyo, 2, 2.0f, 2.0f, 0.0f},
        // Restart jumps back at each repetition; an exact multiple gives 0.
        {LoopType::Restart, 2, 0.5f, 2.0f, 0.5f},
        {LoopType::Restart, 2, 1.0f, 2.0f, 0.0f},
        {LoopType::Restart, 2, 1.5f, 2.0f, 0.5f},
        {LoopType::Restart, 2, 2.0f, 2.0f, 0.0f},
        // Incremental keeps rising.
        {LoopType::Incremental, 2, 1.5f, 2.0f, 1.5f},
        {LoopType::Incremental, 2, 2.0f, 2.0f, 2.0f},
        // No loop, or no repetitions: time over the length.
        {LoopType::None, 3, 0.5f, 2.0f, 0.25f},
        {LoopType::Yoyo, 0, 1.5f, 2.0f, 0.75f},
        {LoopType::Restart, -1, 3.0f, 2.0f, 1.5f},
        // No length: over at once.
        {LoopType::None, 1, 0.5f, 0.0f, 1.0f},
        {LoopType::Restart, 2, 0.0f, 0.0f, 1.0f},
        {LoopType::Yoyo, 2, 0.3f, -1.0f, 1.0f},
        {LoopType::Incremental, 1, 0.3f, std::numeric_limits<float>::quiet_NaN(), 1.0f},
        // A repetition too short to be above 0.
        {LoopType::Restart, 1 << 30, 1e-40f, 1e-40f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimelineProgressByLoop(c.type, c.count, c.time, c.duration), c.want)
            << int(c.type) << " x" << c.count << " at " << c.time << " of " << c.duration;
}

TEST(TimelineProgress, RestartSubtractsRepetitionsInFloat) {
    // Repeated subtraction in float32, not an exact remainder: four quarters
    // of 0.7 taken off 0.7 leave it just short of the last one, so the end of
    // the clip reads nearly 1 where an exact remainder would give 0.
    const float d = 0.7f / 4.0f;
    float t = 0.7f;
    while (t >= d) t -= d;
    const float got = TimelineProgressByLoop(LoopType::Restart, 4, 0.7f, 0.7f);
    EXPECT_EQ(got, t / d);
    EXPECT_GT(got, 0.99f);
}

TEST(TimelineProgress, ManyRepetitionsTakeOneExactRemainder) {
    // Within a few repetitions: subtracted one at a time, as above. More:
    // one exact remainder, so a clip of many repetitions costs the same per
    // frame as a clip of one.
    const float d = 1.0f / 60000.0f;
    float slow = 0.9999f;
    while (slow >= d) slow -= d;
    const float exact = std::fmod(0.9999f, d) / d;
    ASSERT_NE(slow / d, exact);  // the two ways differ here
    EXPECT_EQ(TimelineProgressByLoop(LoopType::Restart, 60000, 0.9999f, 1.0f), exact);
    // At the bound and below it the subtractions still run.
    float few = 0.7f;
    const float q = 0.7f / 16.0f;
    while (few >= q) few -= q;
    EXPECT_EQ(TimelineProgressByLoop(LoopType::Restart, 16, 0.7f, 0.7f), few / q);
}

TEST(TimelineProgress, FarTimesStayBoundedAndFinite) {
    // Far outside the clip, huge or infinite: an answer at once, no hang.
    const float far = TimelineProgressByLoop(LoopType::Restart, 1, 1e30f, 1e-3f);
    EXPECT_GE(far, 0.0f);
    EXPECT_LT(far, 1.0f);
    const float many = TimelineProgressByLoop(LoopType::Restart, 4, 3e5f, 4.0f);
    EXPECT_GE(many, 0.0f);
    EXPECT_LT(many, 1.0f);
    EXPECT_TRUE(std::isnan(
        TimelineProgressByLoop(LoopType::Restart, 1, std::numeric_limits<float>::infinity(), 1.0f)));
    const float yoyo = TimelineProgressByLoop(LoopType::Yoyo, 1, 1e30f, 1.0f);
    EXPECT_TRUE(std::isfinite(yoyo));
    // Before the clip: negative progress, as the formulas give it.
    EXPECT_EQ(TimelineProgressByLoop(LoopType::Yoyo, 1, -0.5f, 1.0f), -0.5f);
    EXPECT_EQ(TimelineProgressByLoop(LoopType::Yoyo, 1, -1.5f, 1.0f), 1.5f);
    EXPECT_TRUE(
        std::isnan(TimelineProgressByLoop(LoopType::Yoyo, 2, std::numeric_limits<float>::quiet_NaN(), 1.0f)));
}

}  // namespace
