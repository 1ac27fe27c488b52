#include "core/threads/MsgDispatcher.h"

#include <exception>

#include "core/log/Log.h"

namespace BF {

MsgDispatcher::~MsgDispatcher() {
    if (drain_) {
        drain_->destroyed = true;
        drain_->batch.swap(mTempMessages);
    }
}

void MsgDispatcher::Post(PoolPtr<TS::IHandler> handler) {
    if (!handler) return;
    std::lock_guard lock(mutex_);
    mMessages.Add(std::move(handler));
    count_.store(mMessages.Count(), std::memory_order_release);
}

void MsgDispatcher::Update() {
    if (draining_ || count_.load(std::memory_order_acquire) == 0) return;
    {
        // Both lists keep their storage: the batch list is empty here, so
        // exchanging them moves every posted handler out in one step.
        std::lock_guard lock(mutex_);
        mMessages.swap(mTempMessages);
        count_.store(0, std::memory_order_release);
    }
    draining_ = true;
    Drain drain;
    drain_ = &drain;
    const int32_t n = mTempMessages.Count();
    auto* items = mTempMessages.buff();  // stays with the batch if the queue goes
    for (int32_t i = 0; i < n; ++i) {
        PoolPtr<TS::IHandler> handler = std::move(items[i]);  // recycled at the end of the turn
        try {
            handler->OnCall();
        } catch (...) {
            Log::Exception(std::current_exception());
        }
        if (drain.destroyed) return;  // the rest of the batch is recycled with `drain`
    }
    drain_ = nullptr;
    mTempMessages.ClearOnlySize();  // every slot was moved out
    draining_ = false;
}

void MsgDispatcher::Release() {
    BestList<PoolPtr<TS::IHandler>> dropped;
    {
        std::lock_guard lock(mutex_);
        mMessages.swap(dropped);
        count_.store(0, std::memory_order_release);
    }
    // Recycled outside the lock: a bound value's destructor may post again.
}

}  // namespace BF
