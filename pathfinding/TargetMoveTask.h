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
// item's position fields. Flags read on both sides are atomic. Walkers keep
// a plain pointer to their task: the task outlives the walkers it made.
#include <atomic>
#include <cstdint>
#include <functional>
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
    // the walker adds its own reference; null keeps the current path). False
    // when `current` has no search task to ask (a path not made by a path
    // request): the walker then goes on along its current path. Set by the
    // routing; while empty, each request logs an error and the walker goes on.
    using PathRequest = std::function<bool(PointPath* current, engine::Vector2 from, engine::Vector2 to,
                                           std::function<void(PointPath*)> onEnd)>;
    static inline PathRequest requestPath;

    TargetMoveTask() = default;
    // Releases (joins the thread) when still running.
    ~TargetMoveTask() override;
    TargetMoveTask(const TargetMoveTask&) = delete;
    TargetMoveTask& operator=(const TargetMoveTask&) = delete;

    // Starts the mover thread at the workers' priority. A second call while
    // running does nothing.
    void BeginThread();
    // Stops taking work, lets the thread finish what is queued and joins it.
    // Later posts are dropped with an error line. A second call does nothing.
    void Release();
    bool isRunning() const noexcept { return isRunning_.load(std::memory_order_acquire); }

    // A walker moving `order` from the pool, with one reference (the caller's).
    Item* Add(PathMoveData* order, IBuildParent* parent, ZoneObjects::Data* zo, float speed);

    // Queues work for the mover thread; false (logged with `what`) once
    // released or before BeginThread.
    bool Post(std::function<void()> action, const char* what);

    // The mover thread's id (for checks); default before BeginThread.
    std::thread::id threadId() const noexcept { return threadId_.load(std::memory_order_acquire); }
    // The nice value the mover thread ran at, once it has started.
    int32_t threadNice() const noexcept { return threadNice_.load(std::memory_order_acquire); }

private:
    void ThreadUpdate();

    std::thread thread_;
    std::atomic<bool> isRunning_{false};
    std::atomic<std::thread::id> threadId_{};
    std::atomic<int32_t> threadNice_{0};
    std::mutex postLock_;  // orders posts against Release
    MsgDispatcherM msg;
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
    TargetMoveTask* task = nullptr;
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
