/*
 * Drives the timer manager with a clock that stands still until a test moves it, so due times can
 * be checked to the single tick. A test sets the time, calls CheckTimer once and compares what the
 * callbacks left in a string, list or counter. The main timer is one static instance shared by the
 * tests, so those that use it first release whatever is there.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimerHandler.h"
#include "core/timers/TimerMgr.h"

namespace BF {
// Sets the last id handed out, so the wrap at the largest int can be tested without two billion
// registrations.
struct TimerMgrProbe {
    static void SetLastId(TimerMgr& m, int id) { m.m_timerid = id; }
};
}  // namespace BF

namespace {

using rt::DateTime;
constexpr int64_t S = rt::TicksPerSecond;

// Members are built in declaration order and mgr takes clock, so clock must stay above it. The
// clock reads now at each call, so assigning now is enough to move time.
struct TimerMgrFixture : ::testing::Test {
    int64_t now = DateTime(2024, 3, 4, 12, 0, 0).Ticks();
    std::shared_ptr<BF::TimeGet> clock = std::make_shared<BF::TimeGet>([this] { return now; });
    BF::TimerMgr mgr{clock};
    std::string trace;

    void CheckAt(int64_t t) {
        now = t;
        mgr.CheckTimer();
    }
    BF::ITimerMgr::Action Mark(std::string name) {
        return [this, name] { trace += name; };
    }
};

TEST_F(TimerMgrFixture, RepeatsRearmFromTheCheckTime) {
    const int64_t n = now;
    int calls = 0;
    int id = mgr.Register(1.5f, 3, [&] { ++calls; });
    EXPECT_EQ(id, 1);
    struct Step {
        int64_t at;
        int calls;
    };
    // Due at N+1.5s; the late second check moves the third call to 1.5s after it.
    const Step steps[] = {{n + 15'000'000 - 1, 0}, {n + 15'000'000, 1},     {n + 30'000'000 - 1, 1},
                          {n + 31'000'000, 2},     {n + 46'000'000 - 1, 2}, {n + 46'000'000, 3},
                          {n + 100'000'000, 3}};
    // Checks one tick before a due tick and then on it show that a timer runs as soon as the clock
    // equals its due tick. The last step finds nothing left to run.
    for (const Step& s : steps) {
        CheckAt(s.at);
        EXPECT_EQ(calls, s.calls) << "at +" << (s.at - n);
    }
    EXPECT_FALSE(mgr.has(id));
    EXPECT_EQ(mgr.Count(), 0u);
}

// A rearmed zero-interval timer is due again at the same tick but waits for the next check,
// otherwise one check would use up all five runs. Counts of 0 and -3 still give one call.
TEST_F(TimerMgrFixture, ZeroIntervalRunsOncePerCheckAndCountsBelowOneRunOnce) {
    int every = 0, once = 0, negative = 0;
    mgr.Register(0.f, 5, [&] { ++every; });
    mgr.Register(0.f, 0, [&] { ++once; });
    mgr.Register(0.f, -3, [&] { ++negative; });
    for (int i = 0; i < 8; ++i) CheckAt(now);
    EXPECT_EQ(every, 5);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(negative, 1);
}

// The first timer runs at both checks and adds 7 twice. The second has a delay of 1 second, so it
// is due only at the second check, behind the first one's older due tick.
TEST_F(TimerMgrFixture, ValuesBoundAtRegistrationReachTheCallback) {
    mgr.Register<int>(
        0.f, 2, [this](int v) { trace += std::to_string(v); }, 7);
    mgr.Register<std::string, char>(
        1.f, 0.f, 1, [this](std::string a, char b) { trace += a + b; }, "s", '!');
    CheckAt(now);
    CheckAt(now + S);
    EXPECT_EQ(trace, "77s!");
}

// At the second check x and the rearmed A, B and C are all due at 2 s; x was queued before they
// were rearmed, so it goes first. The fourth check finds nothing left.
TEST_F(TimerMgrFixture, EqualDueTicksKeepRegistrationOrder) {
    mgr.Register(2.f, 1, Mark("x"));  // due later although registered first
    mgr.Register(1.f, 3, Mark("A"));
    mgr.Register(1.f, 3, Mark("B"));
    mgr.Register(1.f, 3, Mark("C"));
    const int64_t start = now;
    for (int i = 1; i <= 4; ++i) CheckAt(start + i * S);
    EXPECT_EQ(trace, "ABCxABCABC");
}

TEST_F(TimerMgrFixture, CalendarTimersLandOnTheirInstants) {
    struct Case {
        const char* what;
        DateTime at;
        std::function<int(BF::TimerMgr&, BF::ITimerMgr::Action)> reg;
        DateTime due;
    };
    using M = BF::TimerMgr&;
    using A = BF::ITimerMgr::Action;
    // A time equal to the current one counts as passed: at 5:00:00 the next 5:00 is tomorrow's.
    // Weekdays run from 1 for Monday to 7 for Sunday. From March 2097 the next 29 February is in
    // 2104, since 2100 is not a leap year.
    const Case cases[] = {
        {"day, exactly at the time", DateTime(2024, 3, 4, 5),
         [](M m, A f) { return m.RegisterDay(5, 0, 0, 1, f); }, DateTime(2024, 3, 5, 5)},
        {"day, a second before", DateTime(2024, 3, 4, 4, 59, 59),
         [](M m, A f) { return m.RegisterDay(5, 0, 0, 1, f); }, DateTime(2024, 3, 4, 5)},
        {"day across a year end", DateTime(2024, 12, 31, 23),
         [](M m, A f) { return m.RegisterDay(0, 30, 0, 1, f); }, DateTime(2025, 1, 1, 0, 30)},
        {"Monday from a Sunday", DateTime(2024, 3, 10, 9),
         [](M m, A f) { return m.RegisterWeek(1, 8, 0, 0, 1, f); }, DateTime(2024, 3, 11, 8)},
        {"Sunday from a Monday", DateTime(2024, 3, 4, 9),
         [](M m, A f) { return m.RegisterWeek(7, 8, 0, 0, 1, f); }, DateTime(2024, 3, 10, 8)},
        {"month day passed today", DateTime(2024, 3, 15, 1),
         [](M m, A f) { return m.RegisterMonth(15, 0, 0, 0, f); }, DateTime(2024, 4, 15)},
        {"month day after December", DateTime(2024, 12, 31, 12),
         [](M m, A f) { return m.RegisterMonth(31, 0, 0, 0, f); }, DateTime(2025, 1, 31)},
        {"month and day later this year", DateTime(2024, 2, 10),
         [](M m, A f) { return m.RegisterMonth(3, 1, 6, 0, 0, f); }, DateTime(2024, 3, 1, 6)},
        {"month and day passed: next year", DateTime(2024, 3, 2),
         [](M m, A f) { return m.RegisterMonth(3, 1, 0, 0, 0, f); }, DateTime(2025, 3, 1)},
        {"29 February passed: next leap year", DateTime(2024, 3, 1),
         [](M m, A f) { return m.RegisterMonth(2, 29, 0, 0, 0, f); }, DateTime(2028, 2, 29)},
        {"29 February in a common year", DateTime(2025, 1, 10),
         [](M m, A f) { return m.RegisterMonth(2, 29, 0, 0, 0, f); }, DateTime(2028, 2, 29)},
        {"29 February, next leap year after a century", DateTime(2097, 3, 1),
         [](M m, A f) { return m.RegisterMonth(2, 29, 6, 0, 0, f); }, DateTime(2104, 2, 29, 6)},
    };
    for (const Case& c : cases) {
        BF::TimerMgr m(clock);
        int calls = 0;
        // Must come before reg, because the due instant is worked out from the clock at
        // registration.
        now = c.at.Ticks();
        int id = c.reg(m, [&] { ++calls; });
        ASSERT_NE(id, 0) << c.what;
        now = c.due.Ticks() - 1;
        m.CheckTimer();
        EXPECT_EQ(calls, 0) << c.what;
        now = c.due.Ticks();
        m.CheckTimer();
        EXPECT_EQ(calls, 1) << c.what;
    }
}

// A daily timer is rearmed by 24 hours from the check, not set to 5:00 again: run at 5:00:03, it
// is not yet due at 5:00:02 the day after. Each refused registration returns id 0, logs one error
// and leaves no timer behind.
TEST_F(TimerMgrFixture, DailyRepeatsAndFieldsNamingNoTimeAreRefused) {
    now = DateTime(2024, 3, 4, 6).Ticks();
    int calls = 0;
    mgr.RegisterDay(5, 0, 0, 2, [&] { ++calls; });
    CheckAt(DateTime(2024, 3, 5, 5, 0, 3).Ticks());  // a late check shifts the next call
    CheckAt(DateTime(2024, 3, 6, 5, 0, 2).Ticks());
    EXPECT_EQ(calls, 1);
    CheckAt(DateTime(2024, 3, 6, 5, 0, 3).Ticks());
    EXPECT_EQ(calls, 2);

    testsupport::LogCapture log;
    now = DateTime(2024, 1, 31, 12).Ticks();
    EXPECT_EQ(mgr.RegisterDay(24, 0, 0, 1, [] {}), 0);
    EXPECT_EQ(mgr.RegisterWeek(1, 0, 60, 0, 1, [] {}), 0);
    EXPECT_EQ(mgr.RegisterMonth(30, 0, 0, 0, [] {}), 0);  // past the 30th; February has none
    EXPECT_EQ(mgr.RegisterMonth(13, 1, 0, 0, 0, [] {}), 0);
    EXPECT_EQ(mgr.RegisterMonth(2, 30, 0, 0, 0, [] {}), 0);  // no year has it
    EXPECT_EQ(log.Errors(), 5u);
    EXPECT_EQ(mgr.Count(), 0u);
}

TEST_F(TimerMgrFixture, CancelInsideACallback) {
    // The callbacks capture this array by reference, since A is registered before ids[2] and
    // ids[3] have their values and reads them only when it runs.
    int ids[4] = {};
    // A cancels C, which is due in the same check; B cancels itself; D, due
    // later, is cancelled by A and leaves the queue at once.
    ids[0] = mgr.Register(1.f, 5, [&] {
        trace += "A";
        if (trace.size() > 1) return;
        EXPECT_TRUE(mgr.Cancel(ids[2]));
        EXPECT_TRUE(mgr.Cancel(&ids[3]));
        EXPECT_EQ(ids[3], 0);
    });
    std::string big(64, 'b');  // captured state used after the self-cancel
    ids[1] = mgr.Register(1.f, 5, [&, big] {
        // The handler must stay alive until this callback returns, because big lives inside it and
        // is read on the next line.
        mgr.Cancel(ids[1]);
        trace += big.substr(0, 1);
    });
    ids[2] = mgr.Register(1.f, 5, Mark("C"));
    ids[3] = mgr.Register(9.f, 5, Mark("D"));
    EXPECT_EQ(mgr.Count(), 4u);
    const int64_t start = now;
    for (int i = 1; i <= 20; ++i) CheckAt(start + i * S);
    EXPECT_EQ(trace, "AbAAAA");
    EXPECT_FALSE(mgr.has(ids[1]));
    EXPECT_FALSE(mgr.has(ids[2]));
    EXPECT_EQ(mgr.Count(), 0u);
}

TEST_F(TimerMgrFixture, CancelRefAndRegistrationDuringACheck) {
    int unknown = 77;
    // The pointer overload writes 0 back even when the id is unknown, so the caller keeps no stale
    // id. A literal 0 picks the int overload and is refused.
    EXPECT_FALSE(mgr.Cancel(&unknown));
    EXPECT_EQ(unknown, 0);
    EXPECT_FALSE(mgr.Cancel(0));
    EXPECT_FALSE(mgr.has(0));

    int id = mgr.Register(1.f, 1, Mark("x"));
    int copy = id;
    EXPECT_TRUE(mgr.Cancel(&copy));
    EXPECT_EQ(copy, 0);
    EXPECT_FALSE(mgr.has(id));
    EXPECT_FALSE(mgr.Cancel(id));

    // A timer added by a callback, even one due at once, waits for a later check.
    mgr.Register(0.f, 1, [&] {
        trace += "a";
        mgr.Register(0.f, 1, Mark("b"));
    });
    CheckAt(now);
    EXPECT_EQ(trace, "a");
    CheckAt(now);
    EXPECT_EQ(trace, "ab");
}

// An exception ends neither the check nor the timer: the second timer still runs in the same
// check, and each throw uses up one of the three runs.
TEST_F(TimerMgrFixture, ThrowingCallbackIsLoggedAndRearmed) {
    testsupport::LogCapture log;
    int calls = 0;
    mgr.Register(0.f, 3, [&] {
        ++calls;
        throw std::runtime_error("boom");
    });
    mgr.Register(0.f, 1, Mark("after"));
    for (int i = 0; i < 4; ++i) CheckAt(now);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(trace, "after");
    EXPECT_EQ(log.Count(engine::LogType::Exception, "boom"), 3u);
}

// Release drops the running timer as well as L, which is due in the same check. Ids 1 and 2 were
// handed out before it and the counter is not reset.
TEST_F(TimerMgrFixture, ReleaseDropsEverythingAlsoFromACallback) {
    mgr.Register(0.f, 5, [&] {
        trace += "r";
        mgr.Release();
    });
    int later = mgr.Register(0.f, 5, Mark("L"));
    CheckAt(now);
    EXPECT_EQ(trace, "r");
    EXPECT_FALSE(mgr.has(later));
    EXPECT_EQ(mgr.Count(), 0u);
    CheckAt(now);
    EXPECT_EQ(trace, "r");
    EXPECT_EQ(mgr.Register(1.f, 1, [] {}), 3);  // the id counter goes on
}

// The main timer released from one of its own callbacks (its instance was the
// last owner): the check ends there, and the other due timer never runs.
TEST(MainTimerInstance, CallbackMayDestroyTheManager) {
    BF::MainTimer::ReleaseInstance();
    BF::MainTimer::CreateInstance();
    BF::MainTimer& timer = *BF::MainTimer::Instance();
    std::string trace;
    auto big = std::make_shared<std::string>(64, 'x');  // state the released handler owns
    timer.Register(0.f, 3, [&, big] {
        trace += "r" + big->substr(0, 1);
        BF::MainTimer::ReleaseInstance();
        trace += *big == std::string(64, 'x') ? "k" : "?";  // captures outlive the release
    });
    timer.Register(0.f, 3, [&] { trace += "L"; });
    // Leaves the captured copy as the string's only owner, so reading it after the release needs
    // the handler kept alive until its callback ends.
    big.reset();
    timer.CheckTimer();
    EXPECT_EQ(trace, "rxk");
    EXPECT_FALSE(BF::MainTimer::IsHas());
}

// A callback's captured owner that cancels and registers timers of the same
// manager from its destructor, run while Release recycles the handlers.
TEST_F(TimerMgrFixture, ReleaseSurvivesHandlersThatUseTheManagerAsTheyGo) {
    struct Owner {
        Owner(BF::TimerMgr& m, int id) : mgr(m), other(id) {}
        BF::TimerMgr& mgr;
        int other;
        ~Owner() {
            mgr.Cancel(other);
            mgr.Register(1.f, 1, [] {});
        }
    };
    testsupport::LogCapture log;
    int other = mgr.Register(5.f, 1, [] {});
    auto owner = std::make_shared<Owner>(mgr, other);
    mgr.Register(5.f, 1, [owner] {});
    // From here the closure holds the last reference, so it is Release that triggers the
    // destructor.
    owner.reset();
    mgr.Release();
    EXPECT_FALSE(mgr.has(other));
    EXPECT_EQ(mgr.Count(), 1u);  // the one registered while going away
    EXPECT_EQ(log.Errors(), 0u);
    CheckAt(now + 2 * S);
    EXPECT_EQ(mgr.Count(), 0u);
}

// With the counter one below the largest int, the next id is that largest value. The one after
// would be 1, which first still holds, so 2 is given.
TEST_F(TimerMgrFixture, IdsWrapToOneAndSkipIdsInUse) {
    int first = mgr.Register(5.f, 1, [] {});
    EXPECT_EQ(first, 1);
    BF::TimerMgrProbe::SetLastId(mgr, std::numeric_limits<int>::max() - 1);
    EXPECT_EQ(mgr.Register(5.f, 1, [] {}), std::numeric_limits<int>::max());
    EXPECT_EQ(mgr.Register(5.f, 1, [] {}), 2);  // past the largest id: 0 never, 1 is in use
    EXPECT_EQ(mgr.Register(5.f, 1, [] {}), 3);
    mgr.Cancel(first);
    BF::TimerMgrProbe::SetLastId(mgr, std::numeric_limits<int>::max());
    EXPECT_EQ(mgr.Register(5.f, 1, [] {}), 1);  // free again
}

// -1e30f times ten million is still a finite float, near -1e37, but far outside int64_t, where a
// plain cast is undefined. NaN becomes 0.
TEST(TimerSeconds, ToTicksTruncatesInSinglePrecisionAndSaturates) {
    EXPECT_EQ(BF::TimerMgr::ToTicks(1.5f), 15'000'000);
    EXPECT_EQ(BF::TimerMgr::ToTicks(0.1f), 1'000'000);  // 0.1f * 1e7f rounds to 1e6 in float
    EXPECT_EQ(BF::TimerMgr::ToTicks(-0.25f), -2'500'000);
    EXPECT_EQ(BF::TimerMgr::ToTicks(std::numeric_limits<float>::infinity()),
              std::numeric_limits<int64_t>::max());
    EXPECT_EQ(BF::TimerMgr::ToTicks(-1e30f), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(BF::TimerMgr::ToTicks(std::numeric_limits<float>::quiet_NaN()), 0);
}

// 10^5 pending timers with many equal due ticks; a fifth are cancelled from
// outside and every seventh callback cancels another timer. The firing order
// must be ascending due tick, then registration, with every cancel honoured.
TEST_F(TimerMgrFixture, OrderAndCancelHoldAtScale) {
    constexpr int N = 100000;
    std::mt19937 rng(7);
    struct Timer {
        int id = 0;
        int second = 0;
        int target = -1;
        bool alive = true;
    };
    std::vector<Timer> t(N);
    std::vector<int> fired;
    fired.reserve(N);
    for (int i = 0; i < N; ++i) {
        t[i].second = int(rng() % 500);
        if (i % 7 == 0) t[i].target = int(rng() % N);
    }
    for (int i = 0; i < N; ++i)
        t[i].id = mgr.Register(float(t[i].second), 1, [&, i] {
            fired.push_back(i);
            if (t[i].target >= 0) mgr.Cancel(t[t[i].target].id);
        });
    for (int i = 0; i < N; ++i)
        if (rng() % 5 == 0) {
            EXPECT_TRUE(mgr.Cancel(t[i].id));
            t[i].alive = false;
        }

    std::vector<std::vector<int>> bySecond(500);
    for (int i = 0; i < N; ++i) bySecond[t[i].second].push_back(i);
    std::vector<int> expected;
    const int64_t start = now;
    for (int s = 0; s < 500; ++s) {
        for (int i : bySecond[s]) {
            if (!t[i].alive) continue;
            t[i].alive = false;
            expected.push_back(i);
            // A target later in the same second is struck out before the loop reaches it; one that
            // has already fired is unaffected.
            if (t[i].target >= 0) t[t[i].target].alive = false;
        }
        // As a float, 499 s becomes 4,990,000,128 ticks, 128 past the whole second, so a check
        // exactly on the second would miss it. Half a second covers this without reaching the next
        // bucket.
        CheckAt(start + s * S + S / 2);  // seconds become ticks in single precision
    }
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(mgr.Count(), 0u);
}

// Holding first keeps the manager usable after the release, which shows that ReleaseInstance
// cancels the pending timers and does not merely drop the pointer.
TEST(MainTimerInstance, CreateKeepsTheFirstAndReleaseCancels) {
    BF::MainTimer::ReleaseInstance();
    BF::MainTimer::ReleaseInstance();  // none: only clears the flag
    EXPECT_FALSE(BF::MainTimer::IsHas());
    BF::MainTimer::CreateInstance();
    auto first = BF::MainTimer::Instance();
    BF::MainTimer::CreateInstance();
    EXPECT_EQ(BF::MainTimer::Instance(), first);
    int id = first->Register(1.f, 1, [] {});
    EXPECT_TRUE(first->has(id));
    BF::MainTimer::ReleaseInstance();
    EXPECT_EQ(BF::MainTimer::Instance(), nullptr);
    EXPECT_FALSE(first->has(id));
}

// The handler holds one timer at a time. The first would add -1 at 5 s if it were still alive; the
// second runs at 2, 3 and 4 s.
TEST(TimerHandlerTest, RegisterCancelsThePreviousTimer) {
    int64_t now = 0;
    auto mgr = std::make_shared<BF::TimerMgr>(std::make_shared<BF::TimeGet>([&] { return now; }));
    BF::TimerHandler h(mgr);
    EXPECT_FALSE(h.isVaild());
    std::vector<int64_t> at;
    int first = h.Register(5.f, 1, [&] { at.push_back(-1); });
    h.Register(2.f, 1.f, 3, [&] { at.push_back(now); });
    EXPECT_FALSE(mgr->has(first));
    for (now = 0; now <= 10 * S; now += S / 2) mgr->CheckTimer();
    EXPECT_EQ(at, (std::vector<int64_t>{2 * S, 3 * S, 4 * S}));
    EXPECT_TRUE(h.isVaild());  // stays set after the timer ran out
    h.Cancel();
    EXPECT_FALSE(h.isVaild());
}

}  // namespace
