#pragma once
// A fixed set of worker threads sharing one blocking queue. Free workers take
// actions in posting order; with several workers they may finish in any order.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/threads/MsgDispatcherM.h"

namespace BF {

class ThreadDispatcher final : public IDispatcher {
public:
    using IDispatcher::Message;

    ThreadDispatcher();
    explicit ThreadDispatcher(int num);
    ThreadDispatcher(const ThreadDispatcher&) = delete;
    ThreadDispatcher& operator=(const ThreadDispatcher&) = delete;
    ~ThreadDispatcher() override;

    // Starts `threadnum` more workers.
    void Init(int threadnum);
    void Post(PoolPtr<TS::IHandler> handler) override { msg->Post(std::move(handler)); }
    // Stops the workers and joins them: each wakes at once, finishes the action
    // it is running, and together they run what was queued before; then they
    // end. Called from one of the workers, that worker ends after its current
    // action. Posts made after Release wait for the next Init.
    void Release();

    // Shared with the workers, so a worker outliving its dispatcher (Release
    // from inside an action) still has its queue.
    std::shared_ptr<MsgDispatcherM> msg;
    std::atomic<bool> isRunning{false};
    std::vector<std::jthread> mThreads;

private:
    static void ThreadUpdate(std::stop_token stop, std::shared_ptr<MsgDispatcherM> queue);
};

}  // namespace BF
