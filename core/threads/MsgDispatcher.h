#pragma once
// The queue drained once per frame by the main thread: any thread posts, the
// main thread runs the batch in Update without holding the lock.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/containers/BestList.h"
#include "core/threads/IDispatcher.h"

namespace BF {

class MsgDispatcher final : public IDispatcher {
public:
    using IDispatcher::Message;

    MsgDispatcher() = default;
    MsgDispatcher(const MsgDispatcher&) = delete;
    MsgDispatcher& operator=(const MsgDispatcher&) = delete;
    // Destroyed by one of its actions: the rest of that batch is dropped.
    ~MsgDispatcher() override;

    void Post(PoolPtr<TS::IHandler> handler) override;
    // Runs, in posting order, everything posted before the batch was taken.
    // Posts made meanwhile, also by the actions themselves, run in the next
    // Update. Main thread only; a call from inside an action does nothing.
    void Update();
    // Drops the posted handlers without running them. The queue stays usable.
    void Release();

    // The number of posted handlers, readable without the lock.
    int32_t Count() const noexcept { return count_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    BestList<PoolPtr<TS::IHandler>> mMessages;      // guarded by mutex_
    BestList<PoolPtr<TS::IHandler>> mTempMessages;  // the batch being run; main thread only
    std::atomic<int32_t> count_{0};                 // mMessages' count
    bool draining_ = false;
    // The drain in progress; told when an action destroys the queue.
    struct Drain {
        bool destroyed = false;
        BestList<PoolPtr<TS::IHandler>> batch;  // the batch, taken over at destruction
    };
    Drain* drain_ = nullptr;
};

}  // namespace BF
