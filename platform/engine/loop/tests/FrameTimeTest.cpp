#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/loop/WaitForSeconds.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::SceneObject;

struct Host : engine::Behaviour {};

// Frames at a steady rate: every wait of exactly N frames' time ends on the
// N-th frame, and the frame times add up to the clock's exact total.
TEST(FrameTime, ExactWaitsAtCommonFrameRates) {
    const int rates[] = {24, 25, 30, 48, 50, 60, 72, 75, 90, 100, 120, 144, 165, 240};
    for (int rate : rates) {
        SCOPED_TRACE(::testing::Message() << rate << " frames per second");
        engine::ManualClock clock;
        auto player = std::make_unique<engine::Player>(clock);
        auto* host = SceneObject::Create("host")->AddComponent<Host>();
        // Waits of 1 s, 7 frames, half a second (rounded down to whole frames) and 1 s of real time.
        const int waits[] = {rate, 7, rate / 2};
        std::vector<int> endedAt(4, -1);
        for (int i = 0; i < 3; ++i) {
            float seconds = static_cast<float>(static_cast<double>(waits[i]) / rate);
            host->StartCoroutine([](float s, int* out) -> rt::Routine {
                co_yield rt::MakeRef<engine::WaitForSeconds>(s);
                *out = engine::Time::frameCount();
            }(seconds, &endedAt[i]));
        }
        host->StartCoroutine([](int* out) -> rt::Routine {
            co_yield rt::MakeRef<engine::WaitForSecondsRealtime>(1.0f);
            *out = engine::Time::frameCount();
        }(&endedAt[3]));
        engine::Handle<SceneObject> doomed(SceneObject::Create("doomed"));
        engine::Object::Destroy(doomed.get(), 1.0f);

        int doomedGoneAfter = -1;
        for (int frame = 1; frame <= 1000; ++frame) {
            clock.Advance(1.0 / rate);
            player->Step();
            if (!doomed && doomedGoneAfter < 0) doomedGoneAfter = frame;
        }
        EXPECT_EQ(endedAt, (std::vector<int>{rate, 7, rate / 2, rate}));
        EXPECT_EQ(doomedGoneAfter, rate);
        const double exact = 1000.0 / rate;
        EXPECT_EQ(clock.NowTicks(), std::llround(exact * engine::TicksPerSecond));
        // Times are read in whole ticks: within half a tick of the exact total.
        const double halfTick = 0.5 / engine::TicksPerSecond + 1e-12;
        EXPECT_NEAR(engine::Time::timeAsDouble(), exact, halfTick);
        EXPECT_NEAR(engine::Time::unscaledTimeAsDouble(), exact, halfTick);
        EXPECT_NEAR(engine::Time::realtimeSinceStartupAsDouble(), exact, halfTick);
    }
}

TEST(FrameTime, ManualClockMixesTicksAndSeconds) {
    engine::ManualClock clock;
    clock.AdvanceTicks(5);
    for (int i = 0; i < 1'000'000; ++i) clock.Advance(1.0 / 144);
    EXPECT_EQ(clock.NowTicks(), 5 + std::llround(1e6 / 144 * engine::TicksPerSecond));
    clock.Advance(-1e6 / 144);
    EXPECT_EQ(clock.NowTicks(), 5);
}

}  // namespace
