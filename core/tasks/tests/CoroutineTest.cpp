/*
 * Checks the task runner by comparing traces of "frame:label" entries, so both the frame and the
 * order of every noted step count. Frames supplies the hand-moved clock, a fake main timer and a
 * runner, and small routines write their labels into its trace. A task's first step runs inside
 * Begin and is therefore noted under frame 0 when started before the first Step. The later tests
 * run their tasks on MainCoroutine, which they must create first and release at the end because it
 * is static.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/tasks/Coroutine.h"
#include "core/tasks/Coroutines.h"
#include "core/tasks/CustomYield.h"
#include "core/tasks/MainCoroutine.h"
#include "core/tasks/WaitForSeconds.h"

using BF::IC;
using BF::wThread::Coroutine;

namespace {

// Hand-stepped frames of 250 ms: each frame checks the fake main timer, then
// steps the runner, as the application does.
struct Frames {
    struct Timer {
        // In milliseconds on the nowMs clock.
        long due;
        std::function<void()> action;
    };

    std::shared_ptr<Coroutine> runner = Coroutine::Create();
    std::vector<std::string> trace;
    std::vector<Timer> timers;
    int frame = 0;
    long nowMs = 0;

    Frames() {
        // The timer slot is shared by the whole process and the stored function captures this, so
        // the destructor has to clear it, and two Frames must not be alive at once.
        BF::WaitForSeconds::SetMainTimer([this](float s, std::function<void()> a) {
            timers.push_back({nowMs + std::lround(s * 1000), std::move(a)});
        });
    }
    ~Frames() { BF::WaitForSeconds::SetMainTimer(nullptr); }

    void Note(const std::string& what) { trace.push_back(std::to_string(frame) + ":" + what); }
    void Step() {
        ++frame;
        nowMs += 250;
        // Due timers are split off before any action runs, so an action that arms a new timer adds
        // to the kept list without disturbing the loop.
        std::vector<Timer> due, later;
        for (auto& t : timers) (t.due <= nowMs ? due : later).push_back(std::move(t));
        timers = std::move(later);
        // Actions run before the Update, so a task whose timer is due continues in this same
        // frame. A 1 s wait begun at 0 is due at 1000 ms, which is frame 4.
        for (auto& t : due) t.action();
        runner->Update();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    rt::Ref<IC> Begin(rt::Routine r) {
        auto ic = runner->BeginCoroutine(std::move(r));
        // The handler is set after the first step has run, so a task that ends in that step
        // returns no handle and leaves no "end" in the trace.
        if (ic) ic->onEnd([this](const rt::Ref<IC>&) { Note("end"); });
        return ic;
    }
};

// Counted like a wait object but not an IYield, so the runner takes it as a plain value and goes
// on in the next Update.
struct Plain : rt::RefCounted {};

// Three yields make four steps: one in Begin and three in Updates, the last of which also ends the
// task.
rt::Routine NullYields(Frames& f) {
    f.Note("a");
    co_yield nullptr;
    f.Note("b");
    co_yield nullptr;
    f.Note("c");
    co_yield nullptr;
    f.Note("d");
}

rt::Routine EndsAtOnce(Frames& f) {
    f.Note("a");
    co_return;
}

rt::Routine OneYieldChild(Frames& f) {
    f.Note("c");
    co_yield nullptr;
    f.Note("d");
}

// The child's first step runs in the step that yields it, and the parent goes on in the step where
// the child ends: "0:a", "0:c", then "1:d", "1:b".
rt::Routine WithChild(Frames& f) {
    f.Note("a");
    co_yield OneYieldChild(f);
    f.Note("b");
}

rt::Routine ThrowingChild(Frames& f) {
    f.Note("x");
    throw std::runtime_error("child failed");
    // Never reached, but it makes the function a coroutine; without it the exception would leave
    // the call itself instead of a step of the task.
    co_return;
}

rt::Routine WithThrowingChild(Frames& f) {
    f.Note("a");
    co_yield ThrowingChild(f);
    f.Note("b");
    // A further yield after the child's failure shows that the parent is still an ordinary running
    // task, with "c" in the next frame.
    co_yield nullptr;
    f.Note("c");
}

rt::Routine ThrowsLater(Frames& f) {
    f.Note("a");
    co_yield nullptr;
    throw std::runtime_error("root failed");
}

rt::Routine Waits(Frames& f, float seconds) {
    f.Note("a");
    co_yield BF::WaitForSeconds::Create(seconds);
    f.Note("b");
}

rt::Routine Innermost(Frames& f) {
    f.Note("d");
    co_return;
}

rt::Routine Middle(Frames& f) {
    co_yield Innermost(f);
    f.Note("c");
}

// Three levels without a plain yield: the whole chain runs inside Begin, so the task has ended
// before a handle could be returned.
rt::Routine DeepNesting(Frames& f) {
    f.Note("a");
    co_yield Middle(f);
    f.Note("b");
}

rt::Routine YieldsPlainObject(Frames& f) {
    f.Note("a");
    co_yield rt::MakeRef<Plain>();
    f.Note("b");
}

// The name is taken by value, so it lives in the coroutine's own frame; a reference to the
// caller's temporary string would dangle after the first yield. The loop has no exit, so such a
// task stops by cancelling or release.
rt::Routine Forever(Frames& f, std::string name) {
    for (;;) {
        f.Note(name);
        co_yield nullptr;
    }
}

}  // namespace

TEST(Coroutine, RoutineTable) {
    struct Case {
        const char* name;
        // A plain function pointer; routines that need a wait time are wrapped in lambdas without
        // captures, which convert to it.
        rt::Routine (*make)(Frames&);
        // Whether Begin returns a handle; false for tasks that end in their first step.
        bool handle;
        std::vector<std::string> trace;
        size_t exceptions;
    };
    const Case cases[] = {
        {"three null yields", NullYields, true, {"0:a", "1:b", "2:c", "3:d", "3:end"}, 0},
        {"ends in first step", EndsAtOnce, false, {"0:a"}, 0},
        {"nested runs in the yielding step", WithChild, true, {"0:a", "0:c", "1:d", "1:b", "1:end"}, 0},
        {"throwing child resumes parent", WithThrowingChild, true, {"0:a", "0:x", "0:b", "1:c", "1:end"}, 1},
        {"throwing root ends with onEnd", ThrowsLater, true, {"0:a", "1:end"}, 1},
        {"1 s wait continues in the due frame",
         [](Frames& f) { return Waits(f, 1.0f); },
         true,
         {"0:a", "4:b", "4:end"},
         0},
        {"0.3 s wait ends at the first check after",
         [](Frames& f) { return Waits(f, 0.3f); },
         true,
         {"0:a", "2:b", "2:end"},
         0},
        {"nested chain ends within one step", DeepNesting, false, {"0:a", "0:d", "0:c", "0:b"}, 0},
        {"plain object waits one frame", YieldsPlainObject, true, {"0:a", "1:b", "1:end"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        Frames f;
        auto ic = f.Begin(c.make(f));
        EXPECT_EQ(static_cast<bool>(ic), c.handle);
        // The longest case ends in frame 4, so six frames leave room for a stray extra step to
        // show up in the trace.
        f.Steps(6);
        EXPECT_EQ(f.trace, c.trace);
        EXPECT_EQ(log.Count(engine::LogType::Exception), c.exceptions);
        EXPECT_TRUE(f.runner->CoroutineList.empty());
    }
}

TEST(Coroutine, CancelStopsTheTaskWithoutOnEnd) {
    {  // due task
        Frames f;
        auto ic = f.Begin(NullYields(f));
        f.Step();
        // Cancelling drops the end action too, so neither "c" nor "end" follows.
        ic->cannel();
        f.Steps(4);
        EXPECT_EQ(f.trace, (std::vector<std::string>{"0:a", "1:b"}));
    }
    {  // waiting on a timer: the timer still fires, the task does not continue
        Frames f;
        auto ic = f.Begin(Waits(f, 0.5f));
        // The timer stays armed and fires in frame 2, at 500 ms; its resume action then finds a
        // cancelled task.
        ic->cannel();
        f.Steps(4);
        EXPECT_TRUE(f.timers.empty());
        EXPECT_EQ(f.trace, (std::vector<std::string>{"0:a"}));
        EXPECT_TRUE(f.runner->CoroutineList.empty());
    }
    {  // cancelled from inside its own step
        Frames f;
        rt::Ref<IC> self;
        // The routine takes self by reference because the handle is assigned after the first step
        // has returned; by value it would hold null. Everything comes in as parameters, not
        // captures: the lambda object is gone after this statement, while the coroutine runs on.
        self = f.Begin([](Frames& fr, rt::Ref<IC>& me) -> rt::Routine {
            fr.Note("a");
            co_yield nullptr;
            me->cannel();
            // Cancelling does not interrupt the running step, so "b" is still noted; the task just
            // gets no step after the next yield.
            fr.Note("b");
            co_yield nullptr;
            fr.Note("never");
        }(f, self));
        f.Steps(3);
        EXPECT_EQ(f.trace, (std::vector<std::string>{"0:a", "1:b"}));
    }
}

TEST(Coroutine, OrderAndAdditionsDuringAWalk) {
    Frames f;
    auto wait = rt::MakeRef<BF::CustomYield>();
    // Started on the runner directly, so its end adds no entry to the trace.
    f.runner->BeginCoroutine([](Frames& fr, rt::Ref<BF::CustomYield> w) -> rt::Routine {
        co_yield w;
        fr.Note("W");
    }(f, wait));
    auto a = f.Begin(Forever(f, "A"));
    f.runner->BeginCoroutine([](Frames& fr, rt::Ref<BF::CustomYield> w) -> rt::Routine {
        fr.Note("B");
        co_yield nullptr;
        fr.Note("B");
        fr.runner->BeginCoroutine(Forever(fr, "D"));  // first step now, then next Update
        w->OnEnd();                                   // resumed during the walk: next Update
        co_yield nullptr;
    }(f, wait));
    auto c = f.Begin(Forever(f, "C"));
    f.Steps(2);
    // In frame 1, D takes its first step inside B's step, ahead of C. In frame 2, D and W come
    // between A and C, at the place in the walk where B added them; B itself ends there without a
    // note.
    EXPECT_EQ(f.trace, (std::vector<std::string>{"0:A", "0:B", "0:C", "1:A", "1:B", "1:D", "1:C", "2:A",
                                                 "2:D", "2:W", "2:C"}));
}

TEST(Coroutine, CustomYieldResumesOnceOnTheNextUpdate) {
    Frames f;
    auto wait = rt::MakeRef<BF::CustomYield>();
    f.Begin([](Frames& fr, rt::Ref<BF::CustomYield> w) -> rt::Routine {
        fr.Note("a");
        co_yield w;
        fr.Note("b");
        co_yield nullptr;
        fr.Note("c");
    }(f, wait));
    f.Steps(2);
    // Called between frames 2 and 3, so the task goes on in frame 3. If the second call scheduled
    // a step as well, "c" would come in frame 3 instead of 4.
    wait->OnEnd();
    wait->OnEnd();  // handed over: the second call schedules nothing
    f.Steps(3);
    EXPECT_EQ(f.trace, (std::vector<std::string>{"0:a", "3:b", "4:c", "4:end"}));
}

TEST(Coroutine, FailuresInCallbacksAreLoggedAndContained) {
    testsupport::LogCapture log;
    Frames f;
    struct BadWait : BF::IYield {
        // Fails without ever calling the resume action; the task still goes on in the next Update,
        // as "1:b" shows.
        void OnYield(std::function<void()>) override { throw std::runtime_error("cannot arm"); }
    };
    auto ic = f.runner->BeginCoroutine([](Frames& fr) -> rt::Routine {
        fr.Note("a");
        co_yield rt::MakeRef<BadWait>();
        fr.Note("b");
    }(f));
    ic->onEnd([](const rt::Ref<IC>&) { throw std::runtime_error("end handler failed"); });
    auto other = f.Begin(NullYields(f));
    f.Steps(4);
    EXPECT_EQ(f.trace, (std::vector<std::string>{"0:a", "0:a", "1:b", "1:b", "2:c", "3:d", "3:end"}));
    // One from OnYield and one from the end handler. The other task's trace runs on to "3:end", so
    // neither failure stops the walk.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);

    BF::WaitForSeconds::SetMainTimer(nullptr);  // no timer: logged, the task goes on next Update
    f.trace.clear();
    // The frame counter was not reset with the trace, so this task starts in frame 4.
    f.Begin(Waits(f, 5));
    f.Step();
    EXPECT_EQ(f.trace, (std::vector<std::string>{"4:a", "5:b", "5:end"}));
    EXPECT_EQ(log.Errors("no main timer"), 1u);
}

TEST(Coroutine, ReleaseDropsTasks) {
    {  // Release from inside a step drops the due tasks and the rest of the walk,
       // without onEnd; the running task is not due and carries on
        Frames f;
        f.Begin(Forever(f, "A"));
        f.runner->BeginCoroutine([](Frames& fr) -> rt::Routine {
            co_yield nullptr;
            fr.Note("release");
            // A has already had its step in this walk and C has not; both are dropped, so frame 2
            // holds just "after".
            fr.runner->Release();
            co_yield nullptr;
            fr.Note("after");
        }(f));
        f.Begin(Forever(f, "C"));
        f.Steps(3);
        EXPECT_EQ(f.trace, (std::vector<std::string>{"0:A", "0:C", "1:A", "1:release", "2:after"}));
    }
    {  // a waiting task resumed after its runner is gone does nothing
        Frames f;
        f.Begin(Waits(f, 0.25f));
        f.runner.reset();
        ASSERT_EQ(f.timers.size(), 1u);
        // Called by hand because Step() would use the runner that is gone. The action outlives the
        // runner inside the timer list.
        f.timers[0].action();
        EXPECT_EQ(f.trace, (std::vector<std::string>{"0:a"}));
    }
}

// Dropped routines whose locals start new tasks on the runner as they go.
TEST(Coroutine, ReleaseSurvivesRoutinesThatStartTasksAsTheyGo) {
    auto runner = Coroutine::Create();
    int started = 0;
    // Lives as a local in a coroutine's frame, so its destructor runs when the routine is dropped,
    // in the middle of the runner's Release().
    struct StartsOnExit {
        Coroutine& runner;
        int& started;
        ~StartsOnExit() {
            runner.BeginCoroutine([](int& n) -> rt::Routine {
                ++n;
                co_yield nullptr;
            }(started));
        }
    };
    for (int i = 0; i < 8; ++i)
        runner->BeginCoroutine([](Coroutine& r, int& n) -> rt::Routine {
            // Built in the first step, inside BeginCoroutine; the endless loop keeps it alive
            // until the routine is destroyed.
            StartsOnExit guard{r, n};
            for (;;) co_yield nullptr;
        }(*runner, started));
    // Drops eight routines, and each one's guard starts a new task that counts once in its first
    // step, so started becomes 8.
    runner->Release();
    EXPECT_EQ(started, 8);
    EXPECT_EQ(runner->CoroutineList.size(), 8u);  // the tasks started on the way are due
    // The eight new routines hold no guard, so dropping them starts nothing more.
    runner->Release();
}

TEST(MainCoroutine, InstanceLifecycle) {
    BF::MainCoroutine::CreateInstance();
    auto first = BF::MainCoroutine::Instance();
    BF::MainCoroutine::CreateInstance();
    EXPECT_EQ(BF::MainCoroutine::Instance(), first);
    EXPECT_TRUE(BF::MainCoroutine::IsHas());

    // A step that releases the instance while it is being updated.
    std::vector<int> seen;
    first->BeginCoroutine([](std::vector<int>& s) -> rt::Routine {
        s.push_back(1);
        co_yield nullptr;
        s.push_back(2);
        BF::MainCoroutine::Instance()->Release();
        co_yield nullptr;
        s.push_back(3);
    }(seen));
    // Gives up the test's own reference, leaving the static pointer and the temporaries that
    // Instance() returns to hold the instance.
    first.reset();
    BF::MainCoroutine::Instance()->Update();
    EXPECT_FALSE(BF::MainCoroutine::IsHas());
    EXPECT_EQ(BF::MainCoroutine::Instance(), nullptr);
    // The step that released the instance still ran to its yield; the third one never came.
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Coroutines, OwnerTracksAndEndsItsTasks) {
    testsupport::LogCapture log;
    BF::MainCoroutine::CreateInstance();
    auto main = BF::MainCoroutine::Instance();
    Frames f;  // for the trace only; the tasks run on MainCoroutine
    BF::Coroutines owner;

    auto a = owner.BeginCoroutine(NullYields(f));
    auto b = owner.BeginCoroutine(Forever(f, "B"));
    // Ended in its first step, so there is no handle and the list stays at two.
    EXPECT_EQ(owner.BeginCoroutine(EndsAtOnce(f)), nullptr);
    ASSERT_EQ(owner.enumerators.size(), 2u);

    rt::Routine stranger;
    owner.EndCoroutine(stranger);  // not running: nothing changes
    EXPECT_EQ(owner.enumerators.size(), 2u);

    // The first Begin step noted "a"; the three Updates bring "b", "c" and "d", and the last one
    // fires the end handler that removes the handle.
    for (int i = 0; i < 3; ++i) main->Update();  // `a` ends and leaves the list
    ASSERT_EQ(owner.enumerators.size(), 1u);
    EXPECT_EQ(owner.enumerators[0], b);

    // The lookup compares addresses, so it needs the very routine stored in the task, which the
    // handle b keeps alive.
    owner.EndCoroutine(b->enumerator());
    EXPECT_TRUE(owner.enumerators.empty());
    f.trace.clear();
    main->Update();
    EXPECT_TRUE(f.trace.empty());

    owner.BeginCoroutine(Forever(f, "C"));
    owner.BeginCoroutine(Forever(f, "D"));
    owner.EndAllCoroutine();
    EXPECT_TRUE(owner.enumerators.empty());
    f.trace.clear();
    main->Update();
    EXPECT_TRUE(f.trace.empty());
    // Cancelled tasks never call the end handler, so no lookup in the emptied list could fail and
    // log.
    EXPECT_EQ(log.Errors(), 0u);

    // An end for a handle the owner no longer knows is reported.
    auto e = owner.BeginCoroutine(NullYields(f));
    // Clearing the list by hand leaves the task running with its end handler set; three Updates
    // later it ends and is not found.
    owner.enumerators.clear();
    for (int i = 0; i < 3; ++i) main->Update();
    EXPECT_EQ(log.Errors("OnEndCoroutine not find ic!"), 1u);

    // Tasks outlive an owner that goes away.
    f.trace.clear();
    {
        BF::Coroutines shortLived;
        // The owner's destructor clears the end handler at the end of this block, so the task's
        // end reaches no dead object and logs no new error.
        shortLived.BeginCoroutine(NullYields(f));
    }
    for (int i = 0; i < 3; ++i) main->Update();
    // Frame 0, because these Updates go to MainCoroutine and f.Step() is never called.
    EXPECT_EQ(f.trace.back(), "0:d");
    EXPECT_EQ(log.Errors(), 1u);
    BF::MainCoroutine::ReleaseInstance();
}

// A resume action serves one suspension once: called again, or kept from an
// earlier wait and called during a later one, it steps nothing.
TEST(Coroutine, AResumeActionStepsItsTaskOnce) {
    // Stores the actions instead of using them, so a test can call them late, twice or out of
    // turn. Entry 0 belongs to the first wait and entry 1 to the second.
    struct KeepsActions : BF::IYield {
        std::vector<std::function<void()>> actions;
        void OnYield(std::function<void()> a) override { actions.push_back(std::move(a)); }
    };
    // Offers two reasons to go on, the called action and the failure, of which just one may lead
    // to a step.
    struct ResumesThenThrows : BF::IYield {
        void OnYield(std::function<void()> a) override {
            a();
            throw std::runtime_error("armed twice");
        }
    };
    struct Case {
        const char* what;
        std::function<void(KeepsActions&)> resume;  // after both waits were yielded
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"second wait resumed once", [](KeepsActions& w) { w.actions[1](); },
         {"0:a", "1:b", "2:c", "3:d", "3:end"}},
        {"second wait resumed twice", [](KeepsActions& w) { w.actions[1](), w.actions[1](); },
         {"0:a", "1:b", "2:c", "3:d", "3:end"}},
        {"a copy called too",
         [](KeepsActions& w) {
             auto copy = w.actions[1];
             w.actions[1]();
             copy();
         },
         {"0:a", "1:b", "2:c", "3:d", "3:end"}},
        {"the first wait's action again", [](KeepsActions& w) { w.actions[0](); }, {"0:a", "1:b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        Frames f;
        auto wait = rt::MakeRef<KeepsActions>();
        f.Begin([](Frames& fr, rt::Ref<KeepsActions> w) -> rt::Routine {
            fr.Note("a");
            co_yield w;
            fr.Note("b");
            co_yield w;
            fr.Note("c");
            co_yield nullptr;
            fr.Note("d");
        }(f, wait));
        wait->actions[0]();
        wait->actions[0]();  // the same suspension again
        f.Step();
        // The cases index entry 1, which exists once frame 1 has reached the second yield.
        ASSERT_EQ(wait->actions.size(), 2u);
        c.resume(*wait);
        f.Steps(2);
        EXPECT_EQ(f.trace, c.trace);
        wait->actions.clear();  // a task still waiting and its wait object hold each other
    }
    {  // resumed from inside OnYield, which then throws: one step, not two
        testsupport::LogCapture log;
        Frames f;
        f.Begin([](Frames& fr) -> rt::Routine {
            fr.Note("a");
            co_yield rt::MakeRef<ResumesThenThrows>();
            fr.Note("b");
            co_yield nullptr;
            fr.Note("c");
        }(f));
        f.Steps(2);
        // Two scheduled steps would put "c" into frame 1 beside "b"; it comes in frame 2.
        EXPECT_EQ(f.trace, (std::vector<std::string>{"0:a", "1:b", "2:c", "2:end"}));
        EXPECT_EQ(log.Count(engine::LogType::Exception, "armed twice"), 1u);
    }
}
