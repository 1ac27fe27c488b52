/*
 * Runs a small pool of threads on one io_context, started by the first context() call and ended by
 * Release. Both take mutex_, which guards the thread list, the work guard and the running count.
 * Each thread lowers the count under that mutex when it leaves its loop, and Release waits for the
 * count to reach zero, within a time limit, before it joins.
 */
#include "net/transport/IoService.h"

#include <algorithm>
#include <exception>

#include "core/log/Log.h"

namespace BF::Network {

IoService& IoService::Shared() {
    static IoService service;
    return service;
}

IoService::~IoService() { Release(); }

boost::asio::io_context& IoService::context() {
    std::lock_guard lock(mutex_);
    if (threads_.empty()) {
        // After a stop, run() would return at once, so a new start needs restart() first. The
        // guard then keeps run() from returning while no work is queued.
        context_.restart();
        guard_ = std::make_unique<Guard>(context_.get_executor());
        running_ = threadCount;
        for (int i = 0; i < threadCount; ++i) {
            threads_.emplace_back([this] {
                for (;;) {
                    try {
                        context_.run();
                        break;
                    } catch (...) {
                        // Handlers catch their own errors; anything else is
                        // logged and the thread goes on serving.
                        Log::Exception(std::current_exception());
                    }
                }
                std::lock_guard lock(mutex_);
                --running_;
                ended_.notify_all();
            });
        }
    }
    return context_;
}

bool IoService::OnIoThread() const {
    std::lock_guard lock(mutex_);
    const auto self = std::this_thread::get_id();
    return std::any_of(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == self; });
}

void IoService::Release() {
    std::vector<std::thread> threads;
    bool ended = false;
    {
        std::unique_lock lock(mutex_);
        const auto self = std::this_thread::get_id();
        const bool onIoThread =
            std::any_of(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == self; });
        guard_.reset();
        context_.stop();
        // threads_ stays filled here, so a later Release from another thread can still join them.
        if (onIoThread) return;
        // The wait gives up mutex_, which the ending threads need to lower running_.
        ended = ended_.wait_for(lock, stopTimeout, [this] { return running_ == 0; });
        if (!ended)
            Log::Error("IoService.Release: {0} I/O thread(s) still in a handler after {1} ms; left to end on their own",
                       running_, static_cast<long long>(stopTimeout.count()));
        threads.swap(threads_);
    }
    // Every thread is out of its loop: joining is short. Else they are let go.
    for (auto& t : threads) ended ? t.join() : t.detach();
}

}  // namespace BF::Network
