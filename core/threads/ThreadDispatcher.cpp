#include "core/threads/ThreadDispatcher.h"

namespace BF {

ThreadDispatcher::ThreadDispatcher() : msg(std::make_shared<MsgDispatcherM>()) {}

ThreadDispatcher::ThreadDispatcher(int num) : ThreadDispatcher() {
    Init(num);
}

ThreadDispatcher::~ThreadDispatcher() {
    Release();
}

void ThreadDispatcher::Init(int threadnum) {
    isRunning.store(true, std::memory_order_release);
    for (int i = 0; i < threadnum; ++i) mThreads.emplace_back(&ThreadDispatcher::ThreadUpdate, msg);
}

void ThreadDispatcher::ThreadUpdate(std::stop_token stop, std::shared_ptr<MsgDispatcherM> queue) {
    // At least one pass, so work queued before a Release that comes before
    // the worker is scheduled still runs.
    do {
        queue->Update(stop);
    } while (!stop.stop_requested());
}

void ThreadDispatcher::Release() {
    isRunning.store(false, std::memory_order_release);
    // A stop request wakes a worker blocked on the queue, also one that
    // reaches its wait only after another worker has reset the event.
    for (auto& t : mThreads) t.request_stop();
    const auto self = std::this_thread::get_id();
    for (auto& t : mThreads) {
        if (t.get_id() == self)
            t.detach();  // cannot join itself; it ends after this action
        else if (t.joinable())
            t.join();
    }
    mThreads.clear();
}

}  // namespace BF
