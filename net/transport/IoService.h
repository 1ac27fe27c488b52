#pragma once
// The network's I/O threads: one io_context run by a few threads, started on
// first use. Connections keep their operations on a strand of it. Release
// stops the context and joins the threads (handlers in flight finish first;
// handlers still queued stay queued and run if the service starts again).
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace BF::Network {

class IoService {
public:
    static constexpr int threadCount = 2;
    // How long Release waits for a handler in flight; a thread still busy
    // then is logged and left to end on its own.
    static inline std::chrono::milliseconds stopTimeout{5000};

    static IoService& Shared();

    IoService() = default;
    ~IoService();
    IoService(const IoService&) = delete;
    IoService& operator=(const IoService&) = delete;

    // The context, with its threads running.
    boost::asio::io_context& context();
    // Stops and joins the threads; the next context() starts them again.
    // Called from an I/O thread it only stops (a thread cannot join itself).
    void Release();
    // True on one of this service's threads.
    bool OnIoThread() const;

private:
    using Guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    mutable std::mutex mutex_;
    boost::asio::io_context context_;
    std::unique_ptr<Guard> guard_;
    std::vector<std::thread> threads_;
    std::condition_variable ended_;
    int running_ = 0;  // threads started and not yet out of their loop
};

}  // namespace BF::Network
