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
        context_.restart();
        guard_ = std::make_unique<Guard>(context_.get_executor());
        for (int i = 0; i < threadCount; ++i) {
            threads_.emplace_back([this] {
                for (;;) {
                    try {
                        context_.run();
                        return;
                    } catch (...) {
                        // Handlers catch their own errors; anything else is
                        // logged and the thread goes on serving.
                        Log::Exception(std::current_exception());
                    }
                }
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
    {
        std::lock_guard lock(mutex_);
        const auto self = std::this_thread::get_id();
        for (auto& t : threads_) {
            if (t.get_id() == self) {
                Log::Error("IoService.Release on an I/O thread");
                return;
            }
        }
        guard_.reset();
        context_.stop();
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
}

}  // namespace BF::Network
