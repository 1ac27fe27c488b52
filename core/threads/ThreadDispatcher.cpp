#include "core/threads/ThreadDispatcher.h"

namespace BF {

namespace {
// The queue of the dispatcher whose worker this thread is.
thread_local const MsgDispatcherM* tl_workerOf = nullptr;
}  // namespace

ThreadDispatcher::ThreadDispatcher() : msg(std::make_shared<MsgDispatcherM>()) {}

ThreadDispatcher::ThreadDispatcher(int num) : ThreadDispatcher() {
    Init(num);
}

ThreadDispatcher::~ThreadDispatcher() {
    Release();
    // Destroyed from inside one of its own actions: that worker cannot be
    // joined here; it ends on its own after the action.
    const auto self = std::this_thread::get_id();
    std::lock_guard lock(threadsLock_);
    for (auto& t : ended_)
        if (t.get_id() == self) t.detach();
}

void ThreadDispatcher::Init(int threadnum) {
    std::lock_guard lock(threadsLock_);
    isRunning.store(true, std::memory_order_release);
    for (int i = 0; i < threadnum; ++i) {
        auto cutoff = std::make_shared<std::atomic<uint64_t>>(0);
        mThreads.emplace_back(&ThreadDispatcher::ThreadUpdate, msg, cutoff);
        cutoffs_.push_back(std::move(cutoff));
    }
}

void ThreadDispatcher::ThreadUpdate(std::stop_token stop, std::shared_ptr<MsgDispatcherM> queue,
                                    Cutoff cutoff) {
    tl_workerOf = queue.get();
    while (!stop.stop_requested())
        if (!queue->Update(stop)) return;  // the queue was closed
    // Stopped: finish what was queued before the Release, leave the rest.
    queue->RunBefore(cutoff->load(std::memory_order_acquire));
}

bool ThreadDispatcher::IsWorker() const {
    return tl_workerOf == msg.get();
}

void ThreadDispatcher::Release() {
    const auto self = std::this_thread::get_id();
    std::unique_lock release(releaseLock_, std::defer_lock);
    if (IsWorker()) {
        // A Release already running joins this worker: waiting for it here
        // would wait for ourselves.
        if (!release.try_lock()) return;
    } else {
        release.lock();
    }
    isRunning.store(false, std::memory_order_release);
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(threadsLock_);
        const uint64_t mark = msg->Mark();
        // The cutoff is stored before the stop request, which publishes it.
        // A stop request also wakes a worker blocked on the queue, one that
        // reaches its wait after another worker has reset the event included.
        for (size_t i = 0; i < mThreads.size(); ++i) {
            cutoffs_[i]->store(mark, std::memory_order_release);
            mThreads[i].request_stop();
        }
        threads = std::move(mThreads);
        mThreads.clear();
        cutoffs_.clear();
        for (auto& t : ended_) threads.push_back(std::move(t));
        ended_.clear();
    }
    std::jthread own;
    for (auto& t : threads) {
        if (t.get_id() == self)
            own = std::move(t);  // cannot join itself; it ends after this action
        else if (t.joinable())
            t.join();
    }
    if (own.joinable()) {
        std::lock_guard lock(threadsLock_);
        ended_.push_back(std::move(own));
    }
}

}  // namespace BF
