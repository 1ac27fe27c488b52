#include "core/threads/MsgDispatcherM.h"

#include <exception>

#include "core/log/Log.h"

namespace BF {

void MsgDispatcherM::Post(PoolPtr<TS::IHandler> handler) {
    if (!handler) return;
    std::lock_guard lock(mutex_);
    mMessages.push_back(std::move(handler));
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

void MsgDispatcherM::Update(std::stop_token stop) {
    {
        std::unique_lock lock(mutex_);
        if (closed_) return;
        event_.wait(lock, stop, [this] { return eventSet_ || closed_; });
        if (closed_) return;
    }
    while (auto handler = GetOne()) Call(std::move(handler));
}

PoolPtr<TS::IHandler> MsgDispatcherM::GetOne() {
    std::lock_guard lock(mutex_);
    if (!mMessages.empty()) {
        PoolPtr<TS::IHandler> first = std::move(mMessages.front());
        mMessages.pop_front();
        return first;
    }
    if (!isReset) eventSet_ = false;
    isReset = true;
    return nullptr;
}

void MsgDispatcherM::Release() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    event_.notify_all();
}

void MsgDispatcherM::Destroy() {
    while (auto handler = GetOne()) Call(std::move(handler));
    Release();
}

void MsgDispatcherM::Call(PoolPtr<TS::IHandler> handler) {
    try {
        handler->OnCall();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    // `handler` is recycled here, outside the lock.
}

}  // namespace BF
