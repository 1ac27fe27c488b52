#pragma once
// The delivery queue of network results: any thread posts (receive threads
// their routed messages and offline reports), the main thread runs them in
// posting order in Update, before the application's main-thread queue.
// Delivery can be paused: what was not run waits, in order, for the frames
// after the pause is lifted.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/containers/BestList.h"
#include "core/threads/IDispatcher.h"

namespace BF::Network {

class NetDispatcher final : public IDispatcher {
public:
    using IDispatcher::Message;

    NetDispatcher() = default;
    NetDispatcher(const NetDispatcher&) = delete;
    NetDispatcher& operator=(const NetDispatcher&) = delete;
    ~NetDispatcher() override;

    // Any thread. Null is ignored.
    void Post(PoolPtr<TS::IHandler> handler) override;
    void OnMessage(PoolPtr<TS::IHandler> handler) { Post(std::move(handler)); }

    // Main thread. Nothing while paused; otherwise moves everything posted
    // so far behind the waiting handlers (one lock), then runs them from
    // the front until none is left or one of them pauses delivery. A
    // handler's exception is logged and the loop goes on. A call from inside
    // a handler does nothing.
    void Update();
    // Unpauses and drops the waiting handlers; posted ones stay.
    void Release();
    // Unpauses and drops the waiting and the posted handlers.
    void Destroy();

    // The pause flag; main thread.
    bool isStopMessage = false;

    // Posted, not yet taken by Update (readable without the lock).
    int32_t PostedCount() const noexcept { return posted_.load(std::memory_order_acquire); }
    // Taken by Update and not yet run (main thread).
    int32_t WaitingCount() const noexcept { return Waiting.Count() - head_; }

private:
    std::mutex mutex_;
    BestList<PoolPtr<TS::IHandler>> mMessages;  // guarded by mutex_
    std::atomic<int32_t> posted_{0};            // mMessages' count
    // Main thread: the handlers taken from mMessages; [head_, Count) wait.
    BestList<PoolPtr<TS::IHandler>> Waiting;
    int32_t head_ = 0;
    bool draining_ = false;
    bool* destroyed_ = nullptr;  // set while Update runs; told when a handler destroys the queue
};

}  // namespace BF::Network
