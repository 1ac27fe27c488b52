/*
 * Checks the timer holders that sit on top of a TimerMgr: SimpleTimer with many ids, SingleTimer
 * with one, and the pair bound to a scene object. Time is a plain tick counter that the parent
 * manager reads through a function, so nothing fires until After() moves the counter and calls
 * CheckTimer. Callbacks add different amounts to one counter, which lets a single sum tell how
 * often each timer ran.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LogCapture.h"
#include "app/host/App.h"
#include "core/timers/ComponentTimerClassExtension.h"
#include "core/timers/SimpleTimer.h"
#include "core/timers/TimerMgr.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"

namespace {

constexpr int64_t S = rt::TicksPerSecond;

// The clock function captures this and reads now at each call, so a change to now is seen at once.
struct Facades : ::testing::Test {
    int64_t now = rt::DateTime(2024, 3, 4, 12, 0, 0).Ticks();
    std::shared_ptr<BF::TimerMgr> parent =
        std::make_shared<BF::TimerMgr>(std::make_shared<BF::TimeGet>([this] { return now; }));
    int calls = 0;

    // Does one check per step, after the time has moved.
    void After(double seconds) {
        now += int64_t(seconds * S);
        parent->CheckTimer();
    }
};

// After three seconds the sum is 3 * 1 + 3 * 100 = 303. The first timer has used up its calls and
// is gone from both lists, while the other has two left and stays until Release.
TEST_F(Facades, SimpleTimerListsItsIdsUntilTheLastCallOrRelease) {
    auto st = BF::SimpleTimer::Create(parent);
    int id = st->Register(1, 3, [&] { ++calls; });
    int other = st->Register(1, 5, [&] { calls += 100; });
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(st->has(id)) << i;
        After(1);
    }
    EXPECT_EQ(calls, 303);
    EXPECT_FALSE(st->has(id));
    EXPECT_FALSE(parent->has(id));
    EXPECT_TRUE(st->has(other));

    BF::SimpleTimer::Release(st);  // cancels `other` on the parent
    EXPECT_EQ(st, nullptr);
    EXPECT_FALSE(parent->has(other));
    After(1);
    EXPECT_EQ(calls, 303);
}

// A count of 0 gives one call here: two seconds yield 1 from it and 10 from the timer that cancels
// itself in its first call, so 11.
TEST_F(Facades, SimpleTimerCountsOfZeroAndCancelsFromInsideTheCall) {
    auto st = BF::SimpleTimer::Create(parent);
    int once = st->Register(1, 0, [&] { ++calls; });
    int self = 0;
    self = st->Register(1, 3, [&] {
        calls += 10;
        // Cancel takes the id by address so that it can zero the caller's variable.
        EXPECT_TRUE(st->Cancel(&self));  // the running record is dropped mid-call
        EXPECT_EQ(self, 0);
    });
    After(1);
    After(1);
    EXPECT_EQ(calls, 11);
    EXPECT_TRUE(st->has(once));  // the parent is done with it; the facade keeps it listed
    EXPECT_FALSE(st->Cancel(0));
    EXPECT_TRUE(st->Cancel(once));
    EXPECT_FALSE(st->has(once));
    BF::SimpleTimer::Release(st);
}

// Registering again cancels the timer before it, so the first action never adds its 1. After the
// last call the id falls back to 0.
TEST_F(Facades, SingleTimerKeepsOnlyItsLatestTimer) {
    auto single = BF::SingleTimer::Create(parent);
    single->Register(1, 1, [&] { calls += 1; });
    int second = single->Register(1, 1, [&] { calls += 10; });
    EXPECT_EQ(parent->Count(), 1u);
    EXPECT_EQ(single->timerid, second);
    EXPECT_TRUE(single->isValid());
    After(1);
    EXPECT_EQ(calls, 10);
    EXPECT_FALSE(single->isValid());
    EXPECT_EQ(single->timerid, 0);

    single->Register(1, 1, [&] { calls += 100; });
    auto kept = single.get();
    // Given no new manager, an existing holder is reused: same object, same parent, with its
    // pending timer cancelled.
    BF::SingleTimer::ResetNew(single, nullptr);  // cancels, keeps its manager
    EXPECT_EQ(single.get(), kept);
    EXPECT_EQ(single->mgr, parent);
    EXPECT_EQ(parent->Count(), 0u);
    BF::SingleTimer::Release(single);
    EXPECT_EQ(single, nullptr);
}

class ObjectTimers : public Facades {
protected:
    ObjectTimers() : player(std::make_unique<engine::Player>(clock)) { app.mainTimer(parent); }
    // Members die in reverse order, which would take app away before the player. The explicit
    // reset destroys the scene objects while app and the parent manager still exist.
    ~ObjectTimers() override { player.reset(); }
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    BF::App app;
};

// An object and its transform lead to the same timer. Both timers have one call left when the
// object is switched off, so the sum would pass 11 if either survived.
TEST_F(ObjectTimers, DisablingTheObjectCancelsItsTimers) {
    auto* go = engine::SceneObject::Create("owner");
    BF::SimpleTimer* st = BF::ComponentTimerClassExtension::GetTimer(go);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(BF::ComponentTimerClassExtension::GetTimer(go->transform()), st);
    st->Register(1, 2, [&] { ++calls; });
    BF::SingleTimer* single = BF::ComponentSingleTimerClassExtension::GetSingleTimer(go);
    single->Register(1, 2, [&] { calls += 10; });
    After(1);
    EXPECT_EQ(calls, 11);

    go->SetActive(false);
    EXPECT_EQ(parent->Count(), 0u);
    After(1);
    EXPECT_EQ(calls, 11);

    go->SetActive(true);
    BF::SimpleTimer* fresh = BF::ComponentTimerClassExtension::GetTimer(go);
    ASSERT_NE(fresh, nullptr);
    // Ids from before the switch-off must not come back with the object.
    EXPECT_TRUE(fresh->Datas.empty());
}

// The lookup depends on the app's main timer. Without it, each of the two calls logs one error and
// returns null.
TEST_F(ObjectTimers, WithoutTheAppTheyLogAndGiveNull) {
    testsupport::LogCapture log;
    auto* go = engine::SceneObject::Create("owner");
    app.mainTimer(nullptr);
    EXPECT_EQ(BF::ComponentTimerClassExtension::GetTimer(go), nullptr);
    EXPECT_EQ(BF::ComponentSingleTimerClassExtension::GetSingleTimer(go), nullptr);
    EXPECT_EQ(log.Errors("no App main timer"), 2u);
}

}  // namespace
