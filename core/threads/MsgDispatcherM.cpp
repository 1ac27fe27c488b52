/*
 * Post numbers handlers into one deque under the lock; Update, RunBefore and Destroy take them
 * from the front through GetOneBefore and run them in Call with the lock free. Several workers can
 * therefore share the queue, and a handler may post to it again. Closing is final, as nothing
 * clears closed_.
 */
#include "core/threads/MsgDispatcherM.h"

#include <exception>
#include <limits>

#include "core/log/Log.h"

namespace BF {

void MsgDispatcherM::Post(PoolPtr<TS::IHandler> handler) {
    if (!handler) return;
    std::lock_guard lock(mutex_);
    mMessages.emplace_back(posted_++, std::move(handler));
    // Later posts need no notify: the event stays set until GetOneBefore finds the deque empty.
    if (mMessages.size() == 1) {
        eventSet_ = true;
        isReset = false;
        event_.notify_all();
    }
}

void MsgDispatcherM::SetEvent() {
    std::lock_guard lock(mutex_);
    eventSet_ = true;
    isReset = false;
    event_.notify_all();
}

bool MsgDispatcherM::Update(std::stop_token stop) {
    {
        std::unique_lock lock(mutex_);
        if (closed_) return false;
        event_.wait(lock, stop, [this] { return eventSet_ || closed_; });
        if (closed_) return false;
    }
    // The stop is checked between handlers: under steady posting the queue
    // may never run dry.
    while (!stop.stop_requested()) {
        auto handler = GetOne();
        if (!handler) break;
        Call(std::move(handler));
    }
    return true;
}

PoolPtr<TS::IHandler> MsgDispatcherM::GetOne() { return GetOneBefore(std::numeric_limits<uint64_t>::max()); }

uint64_t MsgDispatcherM::Mark() {
    std::lock_guard lock(mutex_);
    return posted_;
}

PoolPtr<TS::IHandler> MsgDispatcherM::GetOneBefore(uint64_t mark) {
    std::lock_guard lock(mutex_);
    if (!mMessages.empty()) {
        // Numbers start at 0, so a mark of 3 lets 0, 1 and 2 through.
        if (mMessages.front().first >= mark) return nullptr;  // later work stays queued, the event set
        PoolPtr<TS::IHandler> first = std::move(mMessages.front().second);
        mMessages.pop_front();
        return first;
    }
    // Reset under the same lock that saw the deque empty, so no post can slip in between and lose
    // its wake-up.
    if (!isReset) eventSet_ = false;
    isReset = true;
    return nullptr;
}

void MsgDispatcherM::RunBefore(uint64_t mark) {
    while (auto handler = GetOneBefore(mark)) Call(std::move(handler));
}

void MsgDispatcherM::Release() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    event_.notify_all();
}

// Handlers posted by those run here run too, since closing waits for an empty queue.
void MsgDispatcherM::Destroy() {
    while (auto handler = GetOne()) Call(std::move(handler));
    Release();
}

void MsgDispatcherM::Call(PoolPtr<TS::IHandler> handler) {
    // An exception escaping a worker's thread function would terminate the process.
    try {
        handler->OnCall();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    // `handler` is recycled here, outside the lock.
}

}  // namespace BF
