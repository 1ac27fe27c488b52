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

TargetMoveTask::~TargetMoveTask() {
    Release();
}

void TargetMoveTask::BeginThread() {
    std::lock_guard lock(postLock_);
    if (isRunning_.load(std::memory_order_acquire)) return;
    if (thread_.joinable() || threadId_.load(std::memory_order_acquire) != std::thread::id()) {
        Log::Error("TargetMoveTask.BeginThread: the task was released; it does not start again");
        return;
    }
    isRunning_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { ThreadUpdate(); });
    threadId_.store(thread_.get_id(), std::memory_order_release);
}

void TargetMoveTask::ThreadUpdate() {
    ThreadPriority::Apply();
    threadNice_.store(ThreadPriority::CurrentNice(), std::memory_order_release);
    while (isRunning_.load(std::memory_order_acquire)) {
        if (!msg.Update()) break;
    }
    // The steps queued before Release still run, here, before the thread ends.
    msg.Destroy();
}

void TargetMoveTask::Release() {
    {
        std::lock_guard lock(postLock_);
        isRunning_.store(false, std::memory_order_release);
    }
    msg.SetEvent();
    if (!thread_.joinable()) return;
    if (std::this_thread::get_id() == thread_.get_id()) {
        // Dropped by its own last step: the loop ends on its own once the step returns.
        thread_.detach();
        return;
    }
    thread_.join();
}

bool TargetMoveTask::Post(std::function<void()> action, const char* what) {
    {
        std::lock_guard lock(postLock_);
        if (isRunning_.load(std::memory_order_acquire)) {
            msg.Message(std::move(action));
            return true;
        }
    }
    Log::Error("TargetMoveTask: {0} dropped, the mover thread is not running", what);
    return false;
}

TargetMoveTask::Item* TargetMoveTask::Add(PathMoveData* order, IBuildParent* parent, ZoneObjects::Data* zo,
                                          float speed) {
    Item* item = Item::Take();
    // A record let go of once too often comes back below zero; it starts over.
    item->ResetRef();
    item->AddRef();
    Item::sLive.fetch_add(1, std::memory_order_acq_rel);
    item->task = this;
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
    if (task == nullptr) {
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
                Log::Warning("TargetMoveTask: the walker's path has no search task; it keeps its path");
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
    task = nullptr;
    parent = nullptr;
    ResetRef();
    sLive.fetch_sub(1, std::memory_order_acq_rel);
    if (oldMove != nullptr) oldMove->SubRef();
    if (oldZo != nullptr) oldZo->SubRef();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTargetMoveTask) {
    using BF::TargetMoveTask;
    rt::Class<TargetMoveTask>(m, "BF.TargetMoveTask")
        .Method("BeginThread", &TargetMoveTask::BeginThread)
        .Method("Release", &TargetMoveTask::Release)
        .Method("isRunning", &TargetMoveTask::isRunning);
}
