#include "net/connection/NetDispatcher.h"

#include <exception>

#include "core/log/Log.h"

namespace BF::Network {

NetDispatcher::~NetDispatcher() {
    if (destroyed_) *destroyed_ = true;
}

void NetDispatcher::Post(PoolPtr<TS::IHandler> handler) {
    if (!handler) return;
    std::lock_guard lock(mutex_);
    mMessages.Add(std::move(handler));
    posted_.store(mMessages.Count(), std::memory_order_release);
}

void NetDispatcher::Update() {
    if (isStopMessage || draining_) return;
    if (posted_.load(std::memory_order_acquire) > 0) {
        std::lock_guard lock(mutex_);
        const int32_t n = mMessages.Count();
        if (head_ == Waiting.Count()) {
            Waiting.ClearOnlySize();
            head_ = 0;
        }
        if (head_ == 0 && Waiting.Count() == 0) {
            // The usual frame: exchanging the lists moves the batch in one step.
            mMessages.swap(Waiting);
        } else {
            auto* items = mMessages.buff();
            for (int32_t i = 0; i < n; ++i) Waiting.Add(std::move(items[i]));
            mMessages.ClearOnlySize();
        }
        posted_.store(0, std::memory_order_release);
    }
    draining_ = true;
    bool destroyed = false;
    destroyed_ = &destroyed;
    while (!isStopMessage && head_ < Waiting.Count()) {
        PoolPtr<TS::IHandler> handler = std::move(Waiting.buff()[head_++]);
        try {
            handler->OnCall();
        } catch (...) {
            // OnCall logs what its callback throws; this catches the rest.
            Log::Exception(std::current_exception());
        }
        handler.reset();
        if (destroyed) return;
    }
    destroyed_ = nullptr;
    draining_ = false;
    if (head_ == Waiting.Count()) {
        Waiting.ClearOnlySize();
        head_ = 0;
    } else if (head_ > 0 && head_ >= Waiting.Count() / 2) {
        // Paused with handlers left: move them to the front so the list
        // does not grow by what was already run.
        Waiting.RemoveRange(0, head_);
        head_ = 0;
    }
}

void NetDispatcher::Release() {
    isStopMessage = false;
    // Recycled in place, outside the lock: a bound value's destructor may
    // post, which only touches mMessages. The storage is kept.
    const int32_t n = Waiting.Count();
    auto* items = Waiting.buff();
    for (int32_t i = head_; i < n; ++i) items[i].reset();
    Waiting.ClearOnlySize();
    head_ = 0;
}

void NetDispatcher::Destroy() {
    Release();
    BestList<PoolPtr<TS::IHandler>> dropped;
    {
        std::lock_guard lock(mutex_);
        mMessages.swap(dropped);
        posted_.store(0, std::memory_order_release);
    }
}

}  // namespace BF::Network
