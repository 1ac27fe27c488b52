#include "pathfinding/TargetMoveTask.h"

#include <memory>
#include <utility>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "core/threads/MsgDispatcher.h"
#include "pathfinding/ThreadPriority.h"
#include "runtime/Builder.h"

namespace BF {

namespace {

// Queues action on the main thread; false (logged) when there is no main queue.
bool PostMain(std::function<void()> action, const char* what) {
    App* app = App::my();
    std::shared_ptr<MsgDispatcher> main = app != nullptr ? app->mainDispatcher() : nullptr;
    if (!main) {
        Log::Error("TargetMoveTask: no main dispatcher to hand back {0}", what);
        return false;
    }
    main->Message(std::move(action));
    return true;
}

// Another walker this close (squared) blocks the step.
constexpr float kBlockSqr = 0.25f;
// A walker in re-path mode tests again once this far (squared) from where it stopped.
constexpr float kLeaveSqr = 1.0f;

}  // namespace

// ---- the thread

namespace {

// A mover thread whose task was freed on it; joined on the main thread (or,
// when never run there, by whoever drops it; detached on the thread itself).
struct Joiner {
    std::thread thread;
    explicit Joiner(std::thread t) : thread(std::move(t)) {}
    Joiner(const Joiner&) = delete;
    Joiner& operator=(const Joiner&) = delete;
    void Join() {
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();  // the thread only finishes its queue: bounded
    }
    ~Joiner() { Join(); }
};

}  // namespace

TargetMoveTask::TargetMoveTask() : worker_(std::make_shared<Worker>()) {}

TargetMoveTask::~TargetMoveTask() {
    Release();
}

void TargetMoveTask::BeginThread() {
    Worker& w = *worker_;
    std::lock_guard lock(w.postLock);
    if (w.isRunning.load(std::memory_order_acquire)) return;
    if (w.started) {
        Log::Error("TargetMoveTask.BeginThread: the task was released; it does not start again");
        return;
    }
    w.started = true;
    w.isRunning.store(true, std::memory_order_release);
    sLiveThreads.fetch_add(1, std::memory_order_acq_rel);
    // The thread keeps its own hold on what it runs on.
    thread_ = std::thread([shared = worker_] { ThreadUpdate(*shared); });
    w.threadId.store(thread_.get_id(), std::memory_order_release);
}

void TargetMoveTask::ThreadUpdate(Worker& w) {
    ThreadPriority::Apply();
    w.threadNice.store(ThreadPriority::CurrentNice(), std::memory_order_release);
    while (w.isRunning.load(std::memory_order_acquire)) {
        if (!w.msg.Update()) break;
    }
    // The steps queued before Release still run, here, before the thread ends.
    w.msg.Destroy();
    sLiveThreads.fetch_sub(1, std::memory_order_acq_rel);
}

void TargetMoveTask::Release() {
    Worker& w = *worker_;
    {
        std::lock_guard lock(w.postLock);
        w.isRunning.store(false, std::memory_order_release);
    }
    w.msg.SetEvent();
    if (!thread_.joinable()) return;
    if (std::this_thread::get_id() != thread_.get_id()) {
        thread_.join();
        return;
    }
    // Released by one of its own steps (the task may be freed right after):
    // the loop ends once the step returns, on the state the thread holds,
    // and the main thread joins it.
    auto joiner = std::make_shared<Joiner>(std::move(thread_));
    App* app = App::my();
    std::shared_ptr<MsgDispatcher> main = app != nullptr ? app->mainDispatcher() : nullptr;
    if (!main) {
        Log::Warning(
            "TargetMoveTask: released on its own mover thread with no main dispatcher; the thread "
            "ends detached");
        return;  // the joiner detaches here
    }
    main->Message([joiner] { joiner->Join(); });
}

bool TargetMoveTask::Post(std::function<void()> action, const char* what) {
    Worker& w = *worker_;
    {
        std::lock_guard lock(w.postLock);
        if (w.isRunning.load(std::memory_order_acquire)) {
            w.msg.Message(std::move(action));
            return true;
        }
    }
    Log::Error("TargetMoveTask: {0} dropped, the mover thread is not running", what);
    return false;
}

TargetMoveTask::Item* TargetMoveTask::Add(PathMoveData* order, IBuildParent* parent, ZoneObjects::Data* zo,
                                          float speed) {
    if (RefCountValue() <= 0) {
        Log::Error("TargetMoveTask.Add: the task is held by no reference (make it counted); no walker");
        return nullptr;
    }
    Item* item = Item::Take();
    // A record let go of once too often comes back below zero; it starts over.
    item->ResetRef();
    item->AddRef();
    Item::sLive.fetch_add(1, std::memory_order_acq_rel);
    item->task = rt::Ref<TargetMoveTask>(this);
    item->Set(parent, order, zo, speed);
    return item;
}

// ---- the walker

TargetMoveTask::Item::Item() {
    onRequestEnd_ = [this](PointPath* path) { OnRequestEnd(path); };
    onEnd_ = [this](bool value) { OnEnd(value); };
}

void TargetMoveTask::Item::zo(ZoneObjects::Data* value) {
    if (value == zo_) return;
    if (value != nullptr) value->AddRef();
    ZoneObjects::Data* old = std::exchange(zo_, value);
    if (old != nullptr) old->SubRef();
}

void TargetMoveTask::Item::Set(IBuildParent* buildParent, PathMoveData* order, ZoneObjects::Data* stamp,
                               float speed) {
    if (order == nullptr) {
        Log::Error("TargetMoveTask.Item.Set: no movement order");
        return;
    }
    onend = order->onEnd;
    order->onEnd = onEnd_;
    if (moveTo == nullptr) {
        moveTo = TargetMoveTo::GetOrCreate();
        moveTo->isCanSetPosition = [this](const TargetMoveTo::SetPositionData& d) {
            return IsCanSetPosition(d);
        };
    }
    parent = buildParent;
    zo(stamp);
    moveTo->speed = speed;
    if (order->path != nullptr) {
        // An empty path logs its count and starts the walker at the origin.
        currentPosition = order->path->GetFirstPoint();
    } else {
        Log::Error("PointPath points count {0}", 0);
        currentPosition = {0, 0};
    }
    moveTo->Reset(order);
}

void TargetMoveTask::Item::NormalUpdate(float deltaTime, std::function<void(Item*)> update) {
    if (!task) {
        Log::Error("TargetMoveTask.Item.NormalUpdate: the walker belongs to no mover");
        return;
    }
    onUpdate = std::move(update);
    AddRef();  // onUpdate's
    // The frame time travels with the step: steps may queue up behind each other.
    if (!task->Post([this, deltaTime] { OnMessage(deltaTime); }, "a walker's step")) SubRef();
}

void TargetMoveTask::Item::OnMessage(float deltaTime) {
    delta = deltaTime;
    isUpdatePosition.store(false, std::memory_order_release);
    Update(delta);
    const bool posted = PostMain(
        [this] {
            if (onUpdate)
                onUpdate(this);
            else
                SubRef();
        },
        "a walker's step");
    if (!posted) SubRef();
}

void TargetMoveTask::Item::Update(float deltaTime) {
    switch (state.load(std::memory_order_acquire)) {
        case WaitingPath:
            return;
        case WantsPath:
            RequestPath();
            return;
        default:
            if (moveTo != nullptr && isCanMove.load(std::memory_order_acquire))
                moveTo->Move(moveTo->currentDis + moveTo->speed * deltaTime);
    }
}

void TargetMoveTask::Item::RequestPath() {
    state.store(WaitingPath, std::memory_order_release);
    AddRef();  // the request's, released by onRequestEnd
    const engine::Vector2 from = currentPosition;
    const engine::Vector2 to = dstPoint();
    const bool posted = PostMain(
        [this, from, to] {
            if (!requestPath) {
                Log::Error("TargetMoveTask: no path request is installed; the walker keeps its path");
                KeepPath();
                return;
            }
            PointPath* current = moveTo != nullptr ? moveTo->path() : nullptr;
            if (!requestPath(current, from, to, onRequestEnd_)) {
                Log::Warning(
                    "TargetMoveTask: no search task took the walker's path request; it keeps its path");
                KeepPath();
            }
        },
        "a path request");
    if (!posted) KeepPath();
}

void TargetMoveTask::Item::KeepPath() {
    state.store(Moving, std::memory_order_release);
    SubRef();
}

void TargetMoveTask::Item::OnRequestEnd(PointPath* path) {
    if (SubRef()) return;  // the walker ended while it waited
    if (moveTo != nullptr && path != nullptr) moveTo->ResetPath(path);
    state.store(Moving, std::memory_order_release);
}

engine::Vector2 TargetMoveTask::Item::dstPoint() const {
    PointPath* p = moveTo != nullptr ? moveTo->path() : nullptr;
    if (p == nullptr) return currentPosition;
    return p->GetLastPoint();
}

void TargetMoveTask::Item::SetSpeed(float speed) {
    if (moveTo != nullptr) moveTo->speed = speed;
}

void TargetMoveTask::Item::OnEnd(bool) {
    isEnd.store(true, std::memory_order_release);
}

void TargetMoveTask::Item::EndNow(bool value) {
    std::function<void(bool)> end = std::exchange(onend, nullptr);
    if (end) end(value);
}

bool TargetMoveTask::Item::IsCanSetPosition(const TargetMoveTo::SetPositionData& data) {
    const engine::Vector2 p = data.position;
    if (isRequestPath) {
        if ((p - check_time_position).sqrMagnitude() >= kLeaveSqr) isRequestPath = false;
    } else if (zo_ != nullptr && zo_->objs() != nullptr) {
        ZoneObjects::Data* nearest = nullptr;
        if (zo_->objs()->GetMinDistance(zo_, p, nearest) <= kBlockSqr) {
            isRequestPath = true;
            check_time_position = currentPosition;
            RequestPath();
            return false;
        }
    }
    currentPosition = p;
    currentDir = data.dir;
    zo(zo_ != nullptr ? zo_->SetNow(p) : ZoneObjects::Create(parent, p));
    isUpdatePosition.store(true, std::memory_order_release);
    return true;
}

void TargetMoveTask::Item::Free() {
    TargetMoveTo* oldMove = std::exchange(moveTo, nullptr);
    ZoneObjects::Data* oldZo = std::exchange(zo_, nullptr);
    // Taken out first: the caller's objects may end when they are dropped.
    auto end = std::move(onend);
    onend = nullptr;
    auto update = std::move(onUpdate);
    onUpdate = nullptr;
    state.store(Moving, std::memory_order_release);
    isUpdatePosition.store(false, std::memory_order_release);
    isNext = false;
    isEnd.store(false, std::memory_order_release);
    isCanMove.store(true, std::memory_order_release);
    isRequestPath = false;
    currentPosition = currentDir = check_time_position = {0, 0};
    delta = 0;
    // The task may end with its last walker: dropped last, outside any lock.
    rt::Ref<TargetMoveTask> oldTask = std::move(task);
    task = nullptr;
    parent = nullptr;
    ResetRef();
    sLive.fetch_sub(1, std::memory_order_acq_rel);
    if (oldMove != nullptr) oldMove->SubRef();
    if (oldZo != nullptr) oldZo->SubRef();
    oldTask.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTargetMoveTask) {
    using BF::TargetMoveTask;
    rt::Class<TargetMoveTask>(m, "BF.TargetMoveTask")
        .Method("BeginThread", &TargetMoveTask::BeginThread)
        .Method("Release", &TargetMoveTask::Release)
        .Method("isRunning", &TargetMoveTask::isRunning);
}
