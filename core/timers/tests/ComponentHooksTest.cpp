/*
 * Steps engine frames and the frame-callback manager by hand to check that component update hooks,
 * a check shared by one component type, and MonoUpdate run, stop and register again as components
 * are toggled, destroyed or throw. Hooks append marks to one global string, so an expected value
 * such as "12" tests order and number of calls together. The fixture starts each test with an
 * empty trace and a new manager. At the end it destroys the objects, then the manager, and puts
 * back the static settings of Checked, which would otherwise leak into the next test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <utility>
#include <functional>
#include <stdexcept>
#include <string>

#include "LogCapture.h"
#include "core/timers/CustomMonoUpdate.h"
#include "core/timers/MonoActiveList.h"
#include "core/timers/MonoUpdate.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"

namespace {

// Marks in call order. Frame() does not clear it, so expected values build up over the frames
// unless a test clears it itself.
std::string g_trace;

// The mark is written before the throw, so a failing call still shows in the trace.
struct Ticker : BF::CustomMonoUpdate {
    std::string mark = "u";
    bool fail = false;
    void CustomUpdate() override {
        g_trace += mark;
        if (fail) throw std::runtime_error("update failed");
    }
};

// Keeps the inherited group, which has to run after group 1 even when this component was created
// first.
struct LateBase : BF::CustomMonoLateUpdate {
    void CustomLateUpdate() override { g_trace += "2"; }
};
struct LateOne : BF::CustomMonoLateUpdate {
    int late_update_group() const override { return 1; }
    void CustomLateUpdate() override { g_trace += "1"; }
};

// The instances share static state: the Actives list, one frame handle, the group number and the
// add and remove hooks.
struct Checked : BF::MonoActiveList<Checked>, BF::IActive {
    std::string mark;
    std::function<void()> then;  // run after the mark, once
    void OnCheck() override {
        g_trace += mark;
        // The action is moved out of the member before the call, so a later check cannot run it
        // again, and the local copy keeps the closure alive while it changes the list.
        if (auto f = std::exchange(then, nullptr)) f();
    }
};

// Hand-stepped frames: the engine's frame, then the frame-callback manager's
// update and late update, as the application steps them.
class Hooks : public ::testing::Test {
protected:
    // The player is built from clock, so clock must stay declared before it.
    Hooks() : player(std::make_unique<engine::Player>(clock)) {
        g_trace.clear();
        // CreateInstance keeps a manager that already exists, so an old one has to be released
        // first.
        BF::TimerMgrObj::ReleaseInstance();
        BF::TimerMgrObj::CreateInstance();
    }
    // A test must leave a manager in place when it ends, because mgr() dereferences the instance
    // here.
    ~Hooks() override {
        player.reset();  // destroys every object: their frames are cancelled first
        mgr().DestroySelf();
        Checked::lateupdate_group = -1;
        Checked::isDisableRemove = true;
        Checked::sOnAdd = nullptr;
        Checked::sOnRemove = nullptr;
    }
    static BF::TimerMgrObj& mgr() { return *BF::TimerMgrObj::Instance(); }
    void Frame() {
        clock.Advance(0.1);
        player->Step();
        mgr().Update();
        mgr().LateUpdate();
    }
    // The pointer is not owned by the caller: it stays valid until its object is destroyed, at the
    // latest by the player's reset in the destructor.
    template <class T>
    T* Make(const char* name = "go") {
        return engine::SceneObject::Create(name)->AddComponent<T>();
    }

    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
};

// Each switch-off cancels the pending frame and each switch-on registers a new one, so just the
// last registration may run: one "u", not three.
TEST_F(Hooks, EnabledDisabledEnabledInOneFrameRunsOnce) {
    auto* t = Make<Ticker>();
    t->enabled(false);
    t->enabled(true);
    t->sceneObject()->SetActive(false);
    t->sceneObject()->SetActive(true);
    Frame();
    EXPECT_EQ(g_trace, "u");
    Frame();
    EXPECT_EQ(g_trace, "uu");
    t->enabled(false);
    EXPECT_EQ(t->update_frame, nullptr);
    // The cancelled entry may stay in the list until a walk reaches it, so the total is compared
    // after one more frame.
    Frame();
    EXPECT_EQ(g_trace, "uu");
    EXPECT_EQ(mgr().TotalCount(), 0);
}

// The trace reads "uo" for the first frame, where t marks and then throws, and "onu" for the
// second: other kept its place, next was registered after it, and t came last by registering
// again.
TEST_F(Hooks, AThrowingUpdateIsDroppedAndTheComponentCanRegisterAgain) {
    testsupport::LogCapture log;
    auto* t = Make<Ticker>();
    auto* other = Make<Ticker>();
    other->mark = "o";
    t->fail = true;
    Frame();
    EXPECT_EQ(log.Count(engine::LogType::Exception, "update failed"), 1u);
    EXPECT_EQ(t->update_frame, nullptr);  // no handle to a frame back in its pool
    auto* next = Make<Ticker>();          // takes the frame the failed one gave back
    next->mark = "n";
    t->fail = false;
    t->enabled(false);  // must not cancel next's frame
    t->enabled(true);
    Frame();
    EXPECT_EQ(g_trace, "uoonu");
}

TEST_F(Hooks, LateHooksRunInTheirGroup) {
    Make<LateBase>();
    Make<LateOne>();
    Frame();
    EXPECT_EQ(g_trace, "12");
}

// Both instances hang on a single manager entry, hence a total of 1. The shared handle turns null
// once the last instance has left, whether by its own switch or by its object's.
TEST_F(Hooks, MonoActiveListSharesOneCheckWhileListed) {
    auto* a = Make<Checked>("a");
    a->mark = "a";
    auto* b = Make<Checked>("b");
    b->mark = "b";
    EXPECT_EQ(mgr().TotalCount(), 1);
    Frame();
    EXPECT_EQ(g_trace, "ab");

    a->enabled(false);
    b->sceneObject()->SetActive(false);
    EXPECT_EQ(Checked::lateupdate_frame, nullptr);
    Frame();
    EXPECT_EQ(g_trace, "ab");
    EXPECT_EQ(mgr().TotalCount(), 0);

    Checked::lateupdate_group = -2;  // from the update list
    b->sceneObject()->SetActive(true);
    // Only the update list is stepped, so the extra "b" proves that the check moved there. The
    // group is read when the check is registered, which is why it is set while nothing is listed.
    // a is still disabled and adds nothing.
    mgr().Update();
    EXPECT_EQ(g_trace, "abb");
}

// An exception from a hook must not break the bookkeeping: after the add hook throws, the instance
// is listed and checked, and after the remove hook throws, the list is empty and the shared frame
// is gone.
TEST_F(Hooks, ThrowingListHooksAreLoggedAndTheInstanceIsStillChecked) {
    testsupport::LogCapture log;
    Checked::sOnAdd = [](Checked*) { throw std::runtime_error("add hook"); };
    Checked::sOnRemove = [](Checked*) { throw std::runtime_error("remove hook"); };
    auto* a = Make<Checked>("a");
    a->mark = "a";
    Frame();
    EXPECT_EQ(g_trace, "a");
    a->enabled(false);
    EXPECT_TRUE(Checked::Actives.empty());
    EXPECT_EQ(Checked::lateupdate_frame, nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "add hook"), 1u);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "remove hook"), 1u);
}

// With isDisableRemove off, disabling leaves the instance in Actives, so enabling it again must
// not add a second entry. Destroying the object still has to take it out.
TEST_F(Hooks, KeptWhileDisabledAnInstanceIsListedOnceUntilDestroyed) {
    Checked::isDisableRemove = false;
    auto* a = Make<Checked>("a");
    a->mark = "a";
    a->enabled(false);
    a->enabled(true);
    EXPECT_EQ(Checked::Actives.size(), 1u);
    Frame();
    EXPECT_EQ(g_trace, "a");
    engine::Object::DestroyImmediate(a->sceneObject());
    EXPECT_TRUE(Checked::Actives.empty());
    EXPECT_EQ(Checked::lateupdate_frame, nullptr);
}

// The check walks the instances listed when it started: one unlisted
// meanwhile (also destroyed) is not called, the others are, each once, and one
// listed meanwhile waits for the next check.
TEST_F(Hooks, ListChangesDuringTheCheckWalkWhatWasListedAtItsStart) {
    // The actor is an index into the three instances a, b and c. Both expected strings are
    // complete traces of one frame, since the trace is cleared before each.
    struct Case {
        const char* what;
        int actor;  // whose check changes the list
        std::function<void(Checked* all[3], Hooks&)> change;
        const char* first;  // this check
        const char* next;   // the check after it
    };
    // For example, when a unlists b, the running check skips b and gives "ac". When b unlists a, a
    // has already run, so the check still gives "abc" and the change shows in the next one, "bc".
    const Case cases[] = {
        {"unlists itself", 0, [](Checked* all[3], Hooks&) { Checked::Remove(all[0]); }, "abc", "bc"},
        {"unlists a later one", 0, [](Checked* all[3], Hooks&) { Checked::Remove(all[1]); }, "ac", "ac"},
        {"unlists an earlier one", 1, [](Checked* all[3], Hooks&) { Checked::Remove(all[0]); }, "abc", "bc"},
        {"disables a later one", 0, [](Checked* all[3], Hooks&) { all[2]->enabled(false); }, "ab", "ab"},
        {"destroys a later one", 0,
         [](Checked* all[3], Hooks&) { engine::Object::DestroyImmediate(all[1]->sceneObject()); }, "ac", "ac"},
        {"lists a new one", 0, [](Checked*[3], Hooks&) {
             engine::SceneObject::Create("d")->AddComponent<Checked>()->mark = "d";
         }, "abc", "abcd"},
        {"unlists and lists itself again", 1,
         [](Checked* all[3], Hooks&) {
             // b rejoins at the end of the list, so the next check gives "acb". It has had its
             // call in this check and must not get another.
             all[1]->enabled(false);
             all[1]->enabled(true);
         },
         "abc", "acb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        const char* marks[] = {"a", "b", "c"};
        Checked* all[3];
        for (int i = 0; i < 3; ++i) (all[i] = Make<Checked>(marks[i]))->mark = marks[i];
        // The closure refers to the loop's locals. That holds because the actor's check uses it up
        // in the first Frame() of the same round.
        all[c.actor]->then = [&] { c.change(all, *this); };
        g_trace.clear();
        Frame();
        EXPECT_EQ(g_trace, c.first);
        g_trace.clear();
        Frame();
        EXPECT_EQ(g_trace, c.next);
        EXPECT_EQ(log.count(), 0u);  // no false range errors
        // Walks a copy, because destroying an object removes its entry from Actives.
        for (Checked* k : std::vector<Checked*>(Checked::Actives)) engine::Object::DestroyImmediate(k->sceneObject());
        for (Checked* k : all) Checked::Remove(k);  // those left unlisted but alive
        EXPECT_TRUE(Checked::Actives.empty());
    }
}

// The expected "nab" shows three things: n runs although t, the former user of its frame, was
// disabled; a is still listed after the restart and shares the check that b registered; and the
// update list runs before the late check.
TEST_F(Hooks, AManagerRestartLeavesTheOldFramesAlone) {
    auto* t = Make<Ticker>();
    auto* a = Make<Checked>("a");
    a->mark = "a";
    mgr().DestroySelf();  // its frames go back to their pools
    BF::TimerMgrObj::CreateInstance();
    auto* b = Make<Checked>("b");  // registers the shared check on the new manager
    b->mark = "b";
    auto* n = Make<Ticker>();  // takes t's old frame from the pool
    n->mark = "n";
    t->enabled(false);  // leaves it alone
    Frame();
    EXPECT_EQ(g_trace, "nab");
}

// A second action of the same kind is refused with an error and the first stays, so neither "x"
// nor "y" appears. Unlike a plain action added to a TimerFrame, which runs once, these repeat each
// frame.
TEST_F(Hooks, MonoUpdateKeepsOneActionOfEachKindUntilReleased) {
    testsupport::LogCapture log;
    auto mu = BF::MonoUpdate::Create();
    mu->AddUpdate([] { g_trace += "u"; });
    mu->AddUpdate([] { g_trace += "x"; });
    mu->AddLateUpdate(2, [] { g_trace += "l"; });
    // The call without a group competes for the same slot as the call with group 2.
    mu->AddLateUpdate([] { g_trace += "y"; });
    EXPECT_EQ(log.Errors("AddUpdate updateFrame != null"), 1u);
    EXPECT_EQ(log.Errors("AddLateUpdate lateUpdateFrame != null"), 1u);
    Frame();
    Frame();
    EXPECT_EQ(g_trace, "ulul");
    // Release takes the caller's pointer by reference and clears it, besides stopping both
    // actions.
    BF::MonoUpdate::Release(mu);
    EXPECT_EQ(mu, nullptr);
    Frame();
    EXPECT_EQ(g_trace, "ulul");
    EXPECT_EQ(mgr().TotalCount(), 0);
}

}  // namespace
