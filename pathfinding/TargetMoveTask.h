#pragma once
// TargetMoveTask: the mover thread. The main thread asks for one step of a
// walker (an Item) per frame; the mover thread advances the walker's cursor,
// keeps it from walking into other walkers of its terrain (through the
// terrain's occupancy set), asks the main thread for a new path when the way
// is blocked and hands the new position back through App.mainDispatcher.
//
// Threads: Add, Set, NormalUpdate, EndNow, SetSpeed and the callbacks
// onUpdate and onRequestEnd run on the main thread; Update, RequestPath's
// posting, the cursor's Move and the blocking rule run on the mover thread.
// Between NormalUpdate and its onUpdate the main thread must not read the
// item's position fields. Flags read on both sides are atomic. Each walker
// holds a reference to its task, so a task lives as long as the walkers it
// made; the mover thread shares the queue and flags it runs on, so a task
// freed by a step on its own thread leaves that thread whole to finish.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/containers/RefCount.h"
#include "core/threads/MsgDispatcherM.h"
#include "engine/math/Vector.h"
#include "grids/diamond/ZoneObjects.h"
#include "pathfinding/PathMoveData.h"
#include "pathfinding/TargetMoveTo.h"
#include "runtime/Object.h"

namespace BF {

class IBuildParent;

class TargetMoveTask final : public rt::Instance {
public:
    class Item;

    // How a walker asks for a new path (main thread): from `from` to `to`,
    // answering `onEnd` later on the main thread with the new path (borrowed:
    // the walker adds its own reference; null keeps the current path), once
    // for each request taken. False when `current` has no search task to ask
    // (a path not made by a path request) or the task refuses: the walker then
    // goes on along its current path. The router fills it when the framework
    // module is built (the router that made the current path searches); while
    // empty, each request logs an error and the walker goes on.
    using PathRequest = std::function<bool(PointPath* current, engine::Vector2 from, engine::Vector2 to,
                                           std::function<void(PointPath*)> onEnd)>;
    static inline PathRequest requestPath;

    TargetMoveTask();
    // Releases (joins the thread) when still running; on the mover thread
    // itself the thread ends after the step and the main thread joins it.
    ~TargetMoveTask() override;
    TargetMoveTask(const TargetMoveTask&) = delete;
    TargetMoveTask& operator=(const TargetMoveTask&) = delete;

    // Starts the mover thread at the workers' priority. A second call while
    // running does nothing.
    void BeginThread();
    // Stops taking work, lets the thread finish what is queued and joins it.
    // Called on the mover thread itself (a step let go of the task), the
    // thread cannot join itself: it finishes the queue and ends, and the join
    // is posted to App.mainDispatcher (with none, the thread ends detached).
    // Later posts are dropped with an error line. A second call does nothing.
    void Release();
    bool isRunning() const noexcept { return worker_->isRunning.load(std::memory_order_acquire); }

    // A walker moving `order` from the pool, with one reference (the caller's);
    // the walker holds one on the task. Null (logged) for a task no reference
    // holds (one not made counted, as by rt::New).
    Item* Add(PathMoveData* order, IBuildParent* parent, ZoneObjects::Data* zo, float speed);

    // Queues work for the mover thread; false (logged with `what`) once
    // released or before BeginThread.
    bool Post(std::function<void()> action, const char* what);

    // The mover thread's id (for checks); default before BeginThread.
    std::thread::id threadId() const noexcept { return worker_->threadId.load(std::memory_order_acquire); }
    // The nice value the mover thread ran at, once it has started.
    int32_t threadNice() const noexcept { return worker_->threadNice.load(std::memory_order_acquire); }
    // Mover threads started and not yet ended, over the process (leak checks).
    static int32_t LiveThreads() noexcept { return sLiveThreads.load(std::memory_order_acquire); }

private:
    // What the mover thread runs on. The thread holds it as well, so the
    // queue and the flags outlive a task freed by one of its own steps.
    struct Worker {
        MsgDispatcherM msg;
        std::mutex postLock;  // orders posts against Release
        std::atomic<bool> isRunning{false};
        bool started = false;  // guarded by postLock
        std::atomic<std::thread::id> threadId{};
        std::atomic<int32_t> threadNice{0};
    };
    static void ThreadUpdate(Worker& w);

    std::shared_ptr<Worker> worker_;
    std::thread thread_;
    static inline std::atomic<int32_t> sLiveThreads{0};
};

class TargetMoveTask::Item final : public RefCount<Item> {
public:
    static constexpr bool kLockedPool = true;
    // 0 moving, 1 wants a new path, 2 waiting for a new path.
    enum State : int32_t { Moving = 0, WantsPath = 1, WaitingPath = 2 };

    Item();

    std::atomic<int32_t> state{Moving};
    TargetMoveTo* moveTo = nullptr;     // counted; made on first Set
    std::atomic<bool> isCanMove{true};  // false pauses the walker
    engine::Vector2 currentPosition;    // the last accepted position
    engine::Vector2 currentDir;
    std::atomic<bool> isUpdatePosition{false};  // the last step moved the walker
    bool isNext = false;
    std::atomic<bool> isEnd{false};  // the walker reached the end
    float delta = 0;                 // the frame time of the step running (mover thread)
    // Run on the main thread after each step; it owns the reference the step
    // took and releases it (without one set, the step releases it itself).
    std::function<void(Item*)> onUpdate;
    rt::Ref<TargetMoveTask> task;  // counted: the task lives while its walkers do
    IBuildParent* parent = nullptr;
    bool isRequestPath = false;  // re-path mode (mover thread)
    engine::Vector2 check_time_position;
    std::function<void(bool)> onend;  // the caller's end callback

    // The walker's occupancy stamp; setting it moves the references.
    ZoneObjects::Data* zo() const noexcept { return zo_; }
    void zo(ZoneObjects::Data* value);

    void Set(IBuildParent* buildParent, PathMoveData* order, ZoneObjects::Data* stamp, float speed);
    // Asks the mover thread for one step of `deltaTime`; `update` runs after it.
    void NormalUpdate(float deltaTime, std::function<void(Item*)> update);
    // Mover thread: one step by the state.
    void Update(float deltaTime);
    // Mover thread: asks the main thread for a new path to dstPoint.
    void RequestPath();
    engine::Vector2 dstPoint() const;
    void SetSpeed(float speed);
    // Calls the caller's end callback once, with value.
    void EndNow(bool value);

    void Free() override;

    static int32_t LiveCount() noexcept { return sLive.load(std::memory_order_acquire); }

private:
    friend class TargetMoveTask;
    void OnEnd(bool value);
    void OnMessage(float deltaTime);
    void OnRequestEnd(PointPath* path);
    bool IsCanSetPosition(const TargetMoveTo::SetPositionData& data);
    // The request's reference is dropped and the walker goes on as it is.
    void KeepPath();

    ZoneObjects::Data* zo_ = nullptr;
    // The item's own callbacks, made once.
    std::function<void(PointPath*)> onRequestEnd_;
    std::function<void(bool)> onEnd_;
    static inline std::atomic<int32_t> sLive{0};
};

}  // namespace BF
