#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "LogCapture.h"
#include "core/timers/OnceTimerFrame.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerFrame.h"
#include "core/timers/TimerMgrObj.h"

namespace {

using BF::TimerFrame;

TEST(FrameList, StayingAndAddedCallbacksKeepArrivalOrder) {
    TimerFrame list;
    std::string trace;
    bool added = false;
    list.Add([&] { return trace += "A", true; });
    list.Add([&] {
        trace += "B";
        if (!added) {
            added = true;
            list.Add([&] { return trace += "D", true; });
            EXPECT_EQ(list.Count(), 5);  // the walk's three, A again, and D
        }
        return true;
    });
    list.Add([&] { return trace += "C", true; });
    list.Update();
    EXPECT_EQ(trace, "ABC");
    trace.clear();
    list.Update();
    EXPECT_EQ(trace, "ADBC");
    EXPECT_EQ(list.Count(), 4);
}

TEST(FrameList, ActionsRunOnceAndPredicatesUntilFalse) {
    TimerFrame list;
    int action = 0, predicate = 0, later = 0, bound = 0;
    list.Add([&] { ++action; });
    list.Add([&] { return ++predicate < 3; });  // true, true, false
    list.Add([&](int a, int b, int c) { bound = a * 100 + b * 10 + c; }, 1, 2, 3);
    list.Add([&] {
        list.Add([&] { ++later; });
        return false;
    });
    EXPECT_EQ(list.Count(), 4);
    list.Update();
    EXPECT_EQ(bound, 123);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(list.Count(), 2);  // the predicate and the action added during the walk
    for (int i = 0; i < 4; ++i) list.Update();
    EXPECT_EQ(action, 1);
    EXPECT_EQ(predicate, 3);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(list.Count(), 0);
}

TEST(FrameList, CancelledCallbacksNeverRunAgain) {
    TimerFrame list;
    int self = 0, victim = 0;
    TimerFrame::Handle own;
    TimerFrame::Handle other;
    own = list.Add([&] {
        ++self;
        own.Cannel();
        return true;  // stays in the list until its next turn
    });
    list.Add([&] {
        other.Cannel();  // cancelled before its turn in this walk
        return false;
    });
    other = list.Add([&] { return ++victim, true; });
    for (int i = 0; i < 3; ++i) list.Update();
    EXPECT_EQ(self, 1);
    EXPECT_EQ(victim, 0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(FrameList, ThrowingCallbackIsLoggedAndDropped) {
    testsupport::LogCapture log;
    TimerFrame list;
    int calls = 0, next = 0;
    list.Add([&]() -> bool {
        ++calls;
        throw std::runtime_error("frame boom");
    });
    list.Add([&] { return ++next, true; });
    list.Update();
    list.Update();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "frame boom"), 1u);
    EXPECT_EQ(list.Count(), 1);
}

TEST(FrameList, ReleaseFromACallbackEndsTheWalkSafely) {
    TimerFrame list;
    std::string trace;
    list.Add([&] {
        trace += "r";
        list.Release();
        return true;
    });
    list.Add([&] { return trace += "x", true; });
    list.Update();
    list.Update();
    EXPECT_EQ(trace, "r");
    EXPECT_EQ(list.Count(), 0);
}

TEST(FrameList, DestroyedFromACallbackEndsTheWalkSafely) {
    auto list = std::make_unique<TimerFrame>();
    TimerFrame* raw = list.get();
    std::string trace;
    auto bound = std::make_shared<int>(1);
    list->Add([&] {
        trace += "d";
        list.reset();
        return true;
    });
    list->Add([&](std::shared_ptr<int>) { return trace += "x", true; }, bound);
    raw->Update();
    EXPECT_EQ(trace, "d");
    EXPECT_EQ(bound.use_count(), 1);  // the rest of the walk was recycled
}

struct FrameMgrFixture : ::testing::Test {
    float realtime = 0;
    void SetUp() override {
        BF::TimeReal::SetFrameSource([this] { return BF::FrameTimes{0.016f, 0.016f, realtime}; });
        BF::TimeReal::Update();
        BF::TimerMgrObj::ReleaseInstance();
        BF::TimerMgrObj::CreateInstance();
    }
    void TearDown() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
        BF::TimeReal::SetFrameSource({});
    }
    BF::TimerMgrObj& mgr() { return *BF::TimerMgrObj::Instance(); }
};

TEST_F(FrameMgrFixture, LateGroupsRunInOrderWithinOneLateUpdate) {
    std::string trace;
    mgr().AddLateUpdate(2, [&] { trace += "2"; });
    mgr().AddLateUpdate(
        1, [&](char c) { trace += c; }, '1');
    mgr().AddLateUpdate([&] {
        trace += "0";
        mgr().AddLateUpdate(2, [&] { trace += "a"; });  // same late update
        mgr().AddLateUpdate([&] { trace += "b"; });     // group 0 again: next late update
        mgr().AddUpdate([&] { trace += "u"; });         // next frame's update
    });
    mgr().AddUpdate([&] {
        trace += "U";
        mgr().AddLateUpdate(1, [&] { trace += "l"; });  // this frame's late update
    });
    EXPECT_EQ(mgr().TotalCount(), 4);
    mgr().Update();
    mgr().LateUpdate();
    EXPECT_EQ(trace, "U01l2a");
    mgr().Update();
    mgr().LateUpdate();
    EXPECT_EQ(trace, "U01l2aub");
    EXPECT_EQ(mgr().TotalCount(), 0);

    testsupport::LogCapture log;
    EXPECT_EQ(mgr().AddLateUpdate(3, [] {}), nullptr);
    EXPECT_EQ(log.Errors("late group 3"), 1u);
}

// A handle kept after its registration ended (also by hot code across a
// restart) goes stale: its frame is back in the pool and serves the next
// callback, which a cancel through the old handle must leave alone.
TEST_F(FrameMgrFixture, AStaleHandleCancelsNothing) {
    struct Case {
        const char* what;
        std::function<BF::TimerFrame::Handle(BF::TimerMgrObj&)> add;
        std::function<void(BF::TimerMgrObj&, const BF::TimerFrame::Handle&)> end;
    };
    auto step = [](BF::TimerMgrObj& m, const BF::TimerFrame::Handle&) { m.Update(); };
    const Case cases[] = {
        {"once-action ran", [](BF::TimerMgrObj& m) { return m.AddUpdate([] {}); }, step},
        {"predicate returned false", [](BF::TimerMgrObj& m) { return m.AddUpdate([] { return false; }); },
         step},
        {"callback threw", [](BF::TimerMgrObj& m) { return m.AddUpdate([] { throw std::runtime_error("x"); }); },
         step},
        {"cancelled and dropped", [](BF::TimerMgrObj& m) { return m.AddUpdate([] { return true; }); },
         [](BF::TimerMgrObj& m, const BF::TimerFrame::Handle& h) {
             h.Cannel();
             m.Update();
         }},
        {"list released", [](BF::TimerMgrObj& m) { return m.AddUpdate([] { return true; }); },
         [](BF::TimerMgrObj& m, const BF::TimerFrame::Handle&) { m.mTimerFrameUpdate.Release(); }},
        {"manager restarted", [](BF::TimerMgrObj& m) { return m.AddUpdate([] { return true; }); },
         [](BF::TimerMgrObj& m, const BF::TimerFrame::Handle&) {
             m.DestroySelf();
             BF::TimerMgrObj::CreateInstance();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        BF::TimerFrame::Handle kept = c.add(mgr());
        BF::TimerFrame::Frame* frame = kept.get();
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(kept.bCannel());
        c.end(mgr(), kept);
        EXPECT_EQ(kept, nullptr);

        int runs = 0;
        BF::TimerFrame::Handle next = mgr().AddUpdate([&] { return ++runs, true; });
        EXPECT_EQ(next.get(), frame);  // the pooled frame serves the new callback
        kept.Cannel();
        EXPECT_FALSE(next.bCannel());
        mgr().Update();
        mgr().Update();
        EXPECT_EQ(runs, 2);
        EXPECT_FALSE(kept == next);
        next.Cannel();
        mgr().Update();
        EXPECT_EQ(next, nullptr);
    }
}

TEST_F(FrameMgrFixture, CountsFramesAndMeasuresTheRateOncePerSecond) {
    std::vector<int> rates;
    mgr().OnUpdateFPS = [&](int fps) { rates.push_back(fps); };
    mgr().Update();
    EXPECT_EQ(BF::TimerMgrObj::frameCount, 1);
    EXPECT_TRUE(rates.empty());
    for (int i = 1; i <= 120; ++i) {
        realtime = float(i) / 60.f;
        BF::TimeReal::Update();
        mgr().Update();
    }
    EXPECT_EQ(rates, (std::vector<int>{61, 60}));  // the first second also holds the first frame
    EXPECT_EQ(BF::TimerMgrObj::Fps, 60);

    auto first = BF::TimerMgrObj::Instance();
    BF::TimerMgrObj::CreateInstance();  // keeps the first
    EXPECT_EQ(BF::TimerMgrObj::Instance(), first);
}

// The manager torn down from one of its own callbacks (the instance was its
// last owner): the walk in progress runs nothing more after DestroySelf, and a
// late update whose instance was released finishes its groups.
TEST_F(FrameMgrFixture, CallbackMayDestroyTheManager) {
    std::string trace;
    mgr().AddUpdate([&] {
        trace += "u";
        BF::TimerMgrObj::Instance()->DestroySelf();
    });
    mgr().AddUpdate([&] { return trace += "x", true; });
    mgr().Update();
    EXPECT_EQ(trace, "u");
    EXPECT_FALSE(BF::TimerMgrObj::IsHas());

    BF::TimerMgrObj::CreateInstance();
    mgr().AddLateUpdate([&] {
        trace += "0";
        BF::TimerMgrObj::ReleaseInstance();  // leaves the lists: this late update finishes
    });
    mgr().AddLateUpdate(2, [&] { trace += "2"; });
    mgr().LateUpdate();
    EXPECT_EQ(trace, "u02");
}

TEST_F(FrameMgrFixture, OnceTimerFrameKeepsOnePendingCallback) {
    testsupport::LogCapture log;
    BF::OnceTimerFrame once;
    std::string trace;
    once.AddUpdate([&] { trace += "1"; });
    once.AddUpdate([&] { trace += "2"; });
    EXPECT_EQ(log.Errors("AddUpdate lateFrame != null"), 1u);
    mgr().Update();
    EXPECT_EQ(trace, "1");
    EXPECT_EQ(once.lateFrame, nullptr);
    once.AddLateUpdate([&] { trace += "L"; });
    once.AddLateUpdate([&] { trace += "M"; });
    EXPECT_EQ(log.Errors("AddLateUpdate lateFrame != null"), 1u);
    mgr().LateUpdate();
    EXPECT_EQ(trace, "1L");

    once.AddUpdate([&] { trace += "x"; });
    once.Release();  // cancels the pending callback
    {
        BF::OnceTimerFrame gone;
        gone.AddUpdate([&] { trace += "y"; });
    }  // destroyed with a callback pending
    mgr().Update();
    mgr().Update();
    EXPECT_EQ(trace, "1L");
    EXPECT_EQ(mgr().TotalCount(), 0);
}

// After the manager's tear-down the pending frame is back in its pool and may
// be handed to someone else: releasing the holder must not cancel that one,
// and the holder accepts a new callback.
TEST_F(FrameMgrFixture, OnceTimerFrameForgetsAFrameOfATornDownManager) {
    BF::OnceTimerFrame once;
    std::string trace;
    once.AddUpdate([&] { trace += "old"; });
    mgr().DestroySelf();
    BF::TimerMgrObj::CreateInstance();
    mgr().AddUpdate([&] { trace += "other"; });  // likely reuses the pooled frame
    once.Release();
    mgr().Update();
    EXPECT_EQ(trace, "other");

    once.AddUpdate([&] { trace += "old"; });
    mgr().DestroySelf();
    BF::TimerMgrObj::CreateInstance();
    testsupport::LogCapture log;
    once.AddLateUpdate([&] { trace += "new"; });
    EXPECT_EQ(log.Errors(), 0u);
    mgr().LateUpdate();
    EXPECT_EQ(trace, "othernew");
}

}  // namespace
