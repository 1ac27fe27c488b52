/*
 * Drives path walkers on a real mover thread and checks where they stand, when they end and who
 * still holds them. An order wraps a path, the task's Add turns it into a walker with its own
 * cursor, and each step runs on the mover thread while its answer comes back through the main
 * queue, which the test has to pump. Orders, paths, walkers and cursors are reference counted, so
 * each test gives back what it took and the fixture compares live counts at the end. The first
 * tests use the cursor and the straight-line mover alone, without a thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Watchdog.h"
#include "anim/Path.h"
#include "app/host/App.h"
#include "core/threads/MsgDispatcher.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/ByteArray.h"
#include "grids/diamond/IAStartFindTask.h"
#include "grids/diamond/ZoneObjects.h"
#include "pathfinding/ObjectMoveTask.h"
#include "pathfinding/PathMoveData.h"
#include "pathfinding/PointPath.h"
#include "pathfinding/TargetMoveState.h"
#include "pathfinding/TargetMoveTask.h"
#include "pathfinding/TargetMoveTo.h"
#include "pathfinding/ThreadPriority.h"

namespace {

using namespace std::chrono_literals;
using BF::PathMoveData;
using BF::PointPath;
using BF::TargetMoveTask;
using BF::TargetMoveTo;
using engine::Vector2;
using Item = TargetMoveTask::Item;

void ExpectNear(Vector2 a, Vector2 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// An order (one reference, the caller's) along a path of the given points.
PathMoveData* Order(std::vector<Vector2> pts) {
    PointPath* path = PointPath::GetOrCreate();
    path->points = std::move(pts);
    path->ResetLength();
    PathMoveData* pmd = PathMoveData::GetOrCreate();
    pmd->SetPP(path);
    // The order took its own reference in SetPP, so this drops the creator's and leaves the order
    // as the sole holder. Without it the path would outlive the order and the fixture's live
    // counts would not match.
    path->SubRef();
    return pmd;
}

// ---- the cursor alone

TEST(TargetMoveTo, OvershootClampsToTheEndAndCallsOnEndTrue) {
    PathMoveData* pmd = Order({{0, 0}, {2, 0}});
    std::vector<bool> ends;
    pmd->onEnd = [&](bool v) { ends.push_back(v); };
    TargetMoveTo* to = TargetMoveTo::GetOrCreate();
    to->Reset(pmd);
    // One second at speed 10 asks for 10 units on a path of 2, so the distance must stop at 2
    // while the heading of the last segment is kept.
    to->speed = 10;
    EXPECT_TRUE(to->Update(1.0f));
    EXPECT_FLOAT_EQ(to->currentDis, 2);
    EXPECT_TRUE(to->isArrivalEnd());
    ExpectNear(to->setData.position, {2, 0});
    ExpectNear(to->setData.dir, {1, 0});
    EXPECT_EQ(ends, std::vector<bool>{true});
    to->SubRef();
    EXPECT_EQ(pmd->refCount(), 1);  // the cursor let go of the order
    pmd->SubRef();
}

TEST(TargetMoveTo, AVetoedStepLeavesTheCursorAndLosesTheDistance) {
    PathMoveData* pmd = Order({{0, 0}, {4, 0}});
    TargetMoveTo* to = TargetMoveTo::GetOrCreate();
    to->Reset(pmd);
    bool allow = false;
    // The cursor asks this before it takes a new position. A refused step is not saved up: after
    // one refused and one allowed Move(1) the distance is 1, not 2. The index becomes 1 as soon as
    // the first segment is entered, since it names the point ahead.
    to->isCanSetPosition = [&](const TargetMoveTo::SetPositionData&) { return allow; };
    EXPECT_FALSE(to->Move(1));
    EXPECT_FLOAT_EQ(to->currentDis, 0);
    EXPECT_EQ(to->currentIndex, 0);
    allow = true;
    EXPECT_FALSE(to->Move(1));
    EXPECT_FLOAT_EQ(to->currentDis, 1);
    EXPECT_EQ(to->currentIndex, 1);
    to->SubRef();
    pmd->SubRef();
}

TEST(TargetMoveState, MovesStraightAndStopsExactlyOnTheTarget) {
    struct Target : BF::TargetMoveState::ITarget {
        Vector2 at;
        void SetPosition(float x, float y) override { at = {x, y}; }
    } target;
    BF::TargetMoveState s(&target);
    // Before the first MoveTo the elapsed time reads -1, which tells a mover that never started
    // from one at time 0.
    EXPECT_FLOAT_EQ(s.moveTotalTime, -1);
    s.MoveTo(2, {0, 0}, {2, 0}, {1, 0}, 1);
    EXPECT_FLOAT_EQ(s.leftTime(), 2);
    EXPECT_FALSE(s.Update(0.5f));
    ExpectNear(target.at, {0.5f, 0});
    EXPECT_FLOAT_EQ(s.moveTotalTime, 0.5f);
    // The move takes 2 seconds and 0.5 have passed, so this update runs to 2.5. The target must
    // land on the end point itself instead of half a unit beyond it.
    EXPECT_TRUE(s.Update(2));
    ExpectNear(target.at, {2, 0});
}

// ---- walkers on a real mover thread; the test pumps the main queue

class MoverTest : public ::testing::Test {
protected:
    testsupport::LogCapture log;
    BF::App app;
    std::shared_ptr<BF::MsgDispatcher> main = std::make_shared<BF::MsgDispatcher>();
    rt::Ref<TargetMoveTask> task = rt::New<TargetMoveTask>();
    // Live counts are shared by the whole process, so they are compared with their values at the
    // start of the test rather than with zero.
    int32_t itemsBefore = 0, cursorsBefore = 0, pathsBefore = 0, ordersBefore = 0;
    // The request hook is static and some tests replace it, so it is put back in TearDown to keep
    // one test from affecting the next.
    TargetMoveTask::PathRequest savedRequest;

    void SetUp() override {
        // The main queue is installed before the mover thread starts, so it is in place when the
        // first step answers.
        app.mainDispatcher(main);
        itemsBefore = Item::LiveCount();
        cursorsBefore = TargetMoveTo::LiveCount();
        pathsBefore = PointPath::LiveCount();
        ordersBefore = PathMoveData::LiveCount();
        savedRequest = TargetMoveTask::requestPath;
        task->BeginThread();
    }
    void TearDown() override {
        // The order matters. Release lets the mover thread finish its queued steps and joins it,
        // then one pump delivers the answers still waiting, whose callbacks drop walker
        // references. Counting before that pump could find walkers still held. The task is null in
        // tests that let go of it themselves.
        if (task) task->Release();
        main->Update();
        TargetMoveTask::requestPath = savedRequest;
        // Every walker and cursor went back to its pool.
        EXPECT_EQ(Item::LiveCount(), itemsBefore);
        EXPECT_EQ(TargetMoveTo::LiveCount(), cursorsBefore);
        EXPECT_EQ(PointPath::LiveCount(), pathsBefore);
        EXPECT_EQ(PathMoveData::LiveCount(), ordersBefore);
        main->Release();
    }

    // One step of each walker; pumps the main queue until every step answered.
    void Step(std::vector<Item*> items, float dt) {
        // A plain counter is enough because the callbacks run inside main->Update() on this
        // thread, not on the mover thread.
        size_t answered = 0;
        for (Item* it : items)
            it->NormalUpdate(dt, [&answered](Item* i) {
                ++answered;
                // A pending step holds one reference on its walker, and the callback has to give
                // it back.
                i->SubRef();
            });
        // The number of rounds is bounded so that a lost answer fails the assertion below instead
        // of hanging the test.
        for (int k = 0; k < 4000 && answered < items.size(); ++k) {
            main->Update();
            if (answered < items.size()) std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(answered, items.size());
    }
};

TEST_F(MoverTest, OnePointEndsAtOnceOnThatPointWithNoHeading) {
    testsupport::Watchdog dog(20s, "one point");
    PathMoveData* pmd = Order({{3, 4}});
    int ends = 0;
    // A call with false adds 100, so one sum shows both how often the callback ran and with which
    // value.
    pmd->onEnd = [&](bool v) { ends += v ? 1 : 100; };
    Item* it = task->Add(pmd, nullptr, nullptr, 1);
    Step({it}, 0.1f);
    EXPECT_TRUE(it->isEnd);
    EXPECT_TRUE(it->isUpdatePosition);
    ExpectNear(it->currentPosition, {3, 4});
    ExpectNear(it->currentDir, {0, 0});
    EXPECT_EQ(ends, 0);  // the caller's callback waits for EndNow
    it->EndNow(true);
    EXPECT_EQ(ends, 1);
    it->SubRef();
    EXPECT_EQ(pmd->refCount(), 1);
    EXPECT_EQ(pmd->path->refCount(), 1);
    pmd->SubRef();
}

TEST_F(MoverTest, AZeroLengthSegmentIsPassedWithNoHeadingAndFiresOnArrivalPoint) {
    testsupport::Watchdog dog(20s, "zero-length segment");
    PathMoveData* pmd = Order({{0, 0}, {0, 0}, {2, 0}});
    std::vector<int32_t> arrivals;  // written on the mover thread, read after the step answered
    pmd->OnArrivalPoint = [&](const std::vector<Vector2>&, int32_t index) { arrivals.push_back(index); };
    Item* it = task->Add(pmd, nullptr, nullptr, 1);
    // A step of zero time still passes the first segment, because that segment has no length.
    // Point 1 is reported, and the heading stays (0, 0) since two equal points give no direction.
    Step({it}, 0);
    ExpectNear(it->currentPosition, {0, 0});
    ExpectNear(it->currentDir, {0, 0});
    EXPECT_EQ(arrivals, std::vector<int32_t>{1});
    Step({it}, 0.5f);
    ExpectNear(it->currentPosition, {0.5f, 0});
    ExpectNear(it->currentDir, {1, 0});
    // Index 2 is reported at x 0.5, long before the point at x 2. The callback fires when the
    // walker turns to the next point, not when it stands on it.
    EXPECT_EQ(arrivals, (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(it->isEnd);
    it->SubRef();
    pmd->SubRef();
}

TEST_F(MoverTest, OvershootStandsOnTheLastPointAndEndNowTwiceCallsTheCallerOnce) {
    testsupport::Watchdog dog(20s, "overshoot");
    PathMoveData* pmd = Order({{0, 0}, {1, 0}, {1, 2}});
    std::vector<bool> ends;
    pmd->onEnd = [&](bool v) { ends.push_back(v); };
    Item* it = task->Add(pmd, nullptr, nullptr, 5);
    // Speed 5 for 0.2 seconds gives 1 unit, exactly the first corner. The next step asks for 5
    // more, 6 in all, and is cut to the path length of 1 + 2 = 3.
    Step({it}, 0.2f);  // 1 of 3
    EXPECT_FALSE(it->isEnd);
    Step({it}, 1.0f);  // 6 of 3
    EXPECT_TRUE(it->isEnd);
    ExpectNear(it->currentPosition, {1, 2});
    ExpectNear(it->currentDir, {0, 1});
    EXPECT_FLOAT_EQ(it->moveTo->currentDis, 3);
    it->EndNow(true);
    // The first EndNow settles the result, so this second call with the opposite value must not
    // reach the caller.
    it->EndNow(false);
    EXPECT_EQ(ends, std::vector<bool>{true});
    it->SubRef();
    pmd->SubRef();
}

TEST_F(MoverTest, ATweenPathIsWalkedInWorldAndInLocalForm) {
    testsupport::Watchdog dog(20s, "tween path");
    auto* go = engine::SceneObject::Create("path");
    go->transform()->localPosition({10, 20, 0});
    auto* tween = go->AddComponent<zel::Animator::TweenPath>();
    tween->path->points.Add({0, 0, 0});
    tween->path->points.Add({3, 4, 0});
    // The points were added directly to the list, so the path is marked dirty before Init reads
    // it.
    tween->path->SetDirty();
    std::vector<Item*> items;
    std::vector<PathMoveData*> orders;
    // The same tween gives two walkers: the local form ignores the object's position, the world
    // form is shifted by (10, 20).
    for (bool world : {false, true}) {
        PointPath* path = PointPath::GetOrCreate();
        path->Init(tween, world);
        PathMoveData* pmd = PathMoveData::GetOrCreate();
        pmd->SetPP(path);
        path->SubRef();
        orders.push_back(pmd);
        items.push_back(task->Add(pmd, nullptr, nullptr, 1));
    }
    // Add already places a walker on the start of its path, before any step has run.
    ExpectNear(items[0]->currentPosition, {0, 0});
    ExpectNear(items[1]->currentPosition, {10, 20});
    // The segment is 5 long, so 2.5 units is the middle: (1.5, 2) locally and (11.5, 22) in the
    // world. The heading is (3/5, 4/5) in both forms, as the object is only moved, not turned.
    Step(items, 2.5f);
    ExpectNear(items[0]->currentPosition, {1.5f, 2});
    ExpectNear(items[1]->currentPosition, {11.5f, 22});
    ExpectNear(items[1]->currentDir, {0.6f, 0.8f});
    Step(items, 10);
    EXPECT_TRUE(items[0]->isEnd && items[1]->isEnd);
    ExpectNear(items[0]->currentPosition, {3, 4});
    ExpectNear(items[1]->currentPosition, {13, 24});
    for (Item* it : items) it->SubRef();
    for (PathMoveData* pmd : orders) {
        EXPECT_EQ(pmd->refCount(), 1);
        pmd->SubRef();
    }
    engine::Object::DestroyImmediate(go);
}

TEST_F(MoverTest, AnEmptyPathLogsItsCountAndStartsAtTheOrigin) {
    PathMoveData* pmd = Order({});
    Item* it = task->Add(pmd, nullptr, nullptr, 1);
    // An empty path is reported but not refused. Add still returns a walker, which has to be
    // released like any other.
    EXPECT_EQ(log.Errors("PointPath points count 0"), 1u);
    ExpectNear(it->currentPosition, {0, 0});
    it->SubRef();
    pmd->SubRef();
}

TEST_F(MoverTest, ReleaseRunsTheQueuedStepsJoinsAndDropsLaterOnes) {
    testsupport::Watchdog dog(20s, "release");
    PathMoveData* pmd = Order({{0, 0}, {100, 0}});
    Item* it = task->Add(pmd, nullptr, nullptr, 1);
    int answered = 0;
    // Fifty steps of one unit on a path of 100 never reach the end, so the final distance shows
    // how many steps really ran.
    for (int i = 0; i < 50; ++i)
        it->NormalUpdate(1, [&](Item* i2) {
            ++answered;
            i2->SubRef();
        });
    // Release waits for the mover thread but must not wait for the answers, because this same
    // thread is the one that would pump them. TearDown calls Release again, so a repeated call has
    // to be harmless.
    task->Release();  // the main queue is not pumped meanwhile
    EXPECT_FALSE(task->isRunning());
    EXPECT_EQ(main->Count(), 50);
    it->NormalUpdate(1, [&](Item* i2) {
        ++answered;
        i2->SubRef();
    });
    EXPECT_EQ(log.Errors("dropped, the mover thread is not running"), 1u);
    // One reference is the test's and 50 belong to answers still in the main queue.
    EXPECT_EQ(it->refCount(), 51);  // the dropped step kept no count
    main->Update();
    EXPECT_EQ(answered, 50);
    EXPECT_FLOAT_EQ(it->moveTo->currentDis, 50);
    it->SubRef();
    pmd->SubRef();
}

TEST_F(MoverTest, AnUnbalancedReleaseLogsAndNeverFreesTwice) {
    PathMoveData* pmd = Order({{0, 0}, {1, 0}});
    Item* it = task->Add(pmd, nullptr, nullptr, 1);
    // SubRef returns true when it drops the last reference and the walker goes back to its pool.
    EXPECT_TRUE(it->SubRef());
    EXPECT_FALSE(it->SubRef());  // let go of once more: logged, not freed again
    EXPECT_EQ(log.Errors("SubRef below zero"), 1u);
    EXPECT_EQ(Item::LiveCount(), itemsBefore);
    Item* again = task->Add(pmd, nullptr, nullptr, 1);
    // A walker added afterwards starts at one reference, so the surplus call left no wrong count
    // behind.
    EXPECT_EQ(again->refCount(), 1);
    EXPECT_TRUE(again->SubRef());
    pmd->SubRef();
}

TEST_F(MoverTest, RequestPathWithoutASearchTaskGoesOnAlongTheCurrentPath) {
    testsupport::Watchdog dog(20s, "request without a task");
    PathMoveData* pmd = Order({{0, 0}, {4, 0}});
    Item* it = task->Add(pmd, nullptr, nullptr, 1);
    // No request installed: one error line, back to moving.
    TargetMoveTask::requestPath = nullptr;
    it->state = Item::WantsPath;
    Step({it}, 1);
    // The walker may return to Moving through a later message on the main queue, so pumping goes
    // on for a bounded number of rounds until it does.
    for (int k = 0; k < 100 && it->state != Item::Moving; ++k) main->Update();
    EXPECT_EQ(it->state, Item::Moving);
    EXPECT_EQ(log.Errors("no path request is installed"), 1u);
    // A request that finds no task for a path filled by hand.
    int asked = 0;
    TargetMoveTask::requestPath = [&](PointPath* current, Vector2, Vector2, std::function<void(PointPath*)>) {
        ++asked;
        // A path filled by hand has no navigate, so this returns false: no search was started,
        // done will not be called, and the walker must go on by itself.
        return current != nullptr && current->navigate != nullptr;
    };
    it->state = Item::WantsPath;
    Step({it}, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(it->state, Item::Moving);
    Step({it}, 1);
    // Three steps of one second have run, but the two taken in WantsPath did not advance the
    // walker, so it stands at x 1 and not 3.
    ExpectNear(it->currentPosition, {1, 0});  // the path is kept and walked
    EXPECT_EQ(it->refCount(), 1);
    it->SubRef();
    pmd->SubRef();
}

TEST_F(MoverTest, TheMoverThreadRunsBelowNormalPriority) {
    testsupport::Watchdog dog(20s, "priority");
    PathMoveData* pmd = Order({{0, 0}, {1, 0}});
    Item* it = task->Add(pmd, nullptr, nullptr, 1);
    Step({it}, 0.1f);  // the thread has started and stepped
    // A higher nice value means a lower priority, and 0 is the normal level.
    EXPECT_GT(task->threadNice(), 0);
    EXPECT_NE(task->threadId(), std::this_thread::get_id());
    it->SubRef();
    pmd->SubRef();
}

// ---- who keeps the task alive

TEST_F(MoverTest, AWalkerKeepsItsTaskAliveAfterTheOwnerLetsGo) {
    testsupport::Watchdog dog(20s, "walker outlives its owner's hold");
    PathMoveData* pmd = Order({{0, 0}, {10, 0}});
    Item* it = task->Add(pmd, nullptr, nullptr, 1);
    const int32_t threads = TargetMoveTask::LiveThreads();
    task.reset();  // the owner lets go without Release; the walker holds the task
    Step({it}, 1);
    ExpectNear(it->currentPosition, {1, 0});
    EXPECT_EQ(log.Errors("dropped, the mover thread is not running"), 0u);
    EXPECT_EQ(TargetMoveTask::LiveThreads(), threads);
    // The last walker goes: the task ends with it and joins its thread.
    it->SubRef();
    // The last reference is dropped on this thread, so the join happens inside SubRef and the
    // count can be checked at once, without polling.
    EXPECT_EQ(TargetMoveTask::LiveThreads(), threads - 1);
    pmd->SubRef();
}

TEST_F(MoverTest, ATaskFreedByItsOwnStepFinishesItsQueueAndIsJoinedOnTheMainThread) {
    testsupport::Watchdog dog(20s, "freed on its own thread");
    const int32_t threads = TargetMoveTask::LiveThreads();
    rt::Ref<TargetMoveTask> held = task;  // the last hold, dropped by a step
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Written on the mover thread and polled here, hence atomic.
    std::atomic<bool> laterRan{false};
    ASSERT_TRUE(task->Post(
        [&held, opened] {
            // The gate keeps the mover thread inside this step until the later step is queued and
            // the test's own reference is gone, so held is certain to be the last one. The wait
            // has a limit, so a failed assertion cannot block the thread for good.
            opened.wait_for(10s);
            held.reset();  // the task is freed here, on its own mover thread
        },
        "the last holder"));
    ASSERT_TRUE(task->Post([&laterRan] { laterRan = true; }, "a later step"));
    task.reset();
    gate.set_value();
    // A thread cannot join itself, so the finished mover thread leaves its join to the main queue.
    // The loop therefore pumps while it waits for both the later step and the thread's end.
    for (int k = 0; k < 4000 && (!laterRan || TargetMoveTask::LiveThreads() != threads - 1); ++k) {
        main->Update();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(laterRan.load());  // the queue outlived the task and still ran
    EXPECT_EQ(TargetMoveTask::LiveThreads(), threads - 1);
    main->Update();  // the join handed to the main thread
    EXPECT_EQ(main->Count(), 0);
    EXPECT_EQ(log.Errors(""), 0u);
}

TEST_F(MoverTest, AddOnATaskNoReferenceHoldsMakesNoWalker) {
    TargetMoveTask loose;  // not counted
    PathMoveData* pmd = Order({{0, 0}, {1, 0}});
    // A walker holds a reference on its task, which makes no sense for a task on the stack that
    // nobody counts. Add returns null, and the fixture's counts show that it kept no hold on the
    // order.
    EXPECT_EQ(loose.Add(pmd, nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(log.Errors("held by no reference"), 1u);
    pmd->SubRef();
}

// ---- two walkers head-on on one occupancy set

// Cells of 0.25 units on a 200 × 200 grid from the origin.
class GridTask final : public BF::IAStartFindTask {
public:
    void CheckModelGrid() override {}
    Vector2 FindNearWalkPoint(Vector2 s) override { return s; }
    bool isCanWalker(Vector2) override { return true; }
    Vector2 RandomWalker() override { return {}; }
    void Release() override {}
    void SetDataDirty(int32_t) override {}
    bool ToPathFindPoint(Vector2 p, engine::Vector2Int& cell) override {
        cell = {int32_t(p.x * 4), int32_t(p.y * 4)};
        // Negative positions are tested before the conversion can hide them: the cast cuts towards
        // zero, so x -0.1 becomes -0.4 and then cell 0, which looks valid. At the far side, x 50
        // gives cell 200, the first one outside.
        if (p.x < 0 || p.y < 0 || cell.x >= 200 || cell.y >= 200) {
            cell = {0, 0};
            return false;
        }
        return true;
    }
};

TEST_F(MoverTest, HeadOnWalkersRepathAndPass) {
    testsupport::Watchdog dog(30s, "head-on walkers");
    auto set = rt::New<BF::ZoneObjects>(nullptr, rt::New<GridTask>().get());
    // The routing stand-in: a detour one unit to the walker's left.
    int requests = 0;
    TargetMoveTask::requestPath = [&](PointPath*, Vector2 from, Vector2 to,
                                      std::function<void(PointPath*)> done) {
        ++requests;
        // Left depends on the direction of travel. From y 5 the eastbound walker is sent along y 6
        // and the westbound one along y 4, so the detours run 2 units apart.
        const float side = to.x > from.x ? 1.0f : -1.0f;
        PointPath* p = PointPath::GetOrCreate();
        p->points = {from, from + Vector2(0, side), to + Vector2(0, side), to};
        p->ResetLength();
        // The answer is delivered through the main queue after the request has returned. The
        // creator's reference on p is dropped once done has run, so the path cannot go back to its
        // pool in between.
        main->Message([p, done] {
            done(p);
            p->SubRef();
        });
        return true;
    };
    PathMoveData* east = Order({{2, 5}, {12, 5}});
    PathMoveData* west = Order({{12, 5}, {2, 5}});
    // The third argument is the walker's stamp on the shared set, through which the two notice
    // each other. The other tests pass null and walk without one.
    Item* a = task->Add(east, nullptr, set->Get(2, 5), 1);
    Item* b = task->Add(west, nullptr, set->Get(12, 5), 1);
    BF::ByteArray model(200, 200);
    set->RefreshGrid(model);  // both stamps join the set
    ASSERT_EQ(set->Count(), 2);
    BF::ZoneObjects::Data* stamps[] = {a->zo(), b->zo()};
    for (auto* st : stamps) st->AddRef();  // the test's, to see the others let go
    float closest = 1e9f;
    // 400 steps of 0.25 seconds give 100 seconds for a way of 10 units, ample for waits and
    // detours. Walkers that block each other for good run out of rounds and fail the check below.
    for (int k = 0; k < 400 && !(a->isEnd && b->isEnd); ++k) {
        Step({a, b}, 0.25f);
        main->Update();  // the answers to requests made in this step
        // The distance is kept squared, so the limit of 0.25 below stands for 0.5 units.
        closest = std::min(closest, (a->currentPosition - b->currentPosition).sqrMagnitude());
    }
    EXPECT_TRUE(a->isEnd && b->isEnd);
    EXPECT_GE(requests, 2);
    ExpectNear(a->currentPosition, {12, 5});
    ExpectNear(b->currentPosition, {2, 5});
    EXPECT_GT(closest, 0.25f);      // they never came within 0.5
    EXPECT_EQ(a->zo(), stamps[0]);  // moved on the set, never replaced
    EXPECT_EQ(b->zo(), stamps[1]);
    a->SubRef();
    b->SubRef();
    east->SubRef();
    west->SubRef();
    set->Release();
    for (auto* st : stamps) {
        EXPECT_EQ(st->refCount(), 1);  // the walkers and the set let go
        st->SubRef();
    }
}

TEST(ObjectMoveTask, UpdatesDoNothing) {
    BF::ObjectMoveTask t;
    t.objs.resize(1);
    t.objs[0].current = {1, 2};
    // Both the task's update and the object's own are called, and neither may move the object.
    t.Update(1);
    t.objs[0].Update(1);
    ExpectNear(t.objs[0].current, {1, 2});
}

}  // namespace
