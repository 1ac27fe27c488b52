#pragma once
// A fixed set of worker threads sharing one blocking queue. Free workers take
// actions in posting order; with several workers they may finish in any order.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // Stops the workers and joins them: each finishes the action it is
    // running, and together they run what was queued before the Release;
    // posts made after it wait for the next Init. One Release runs at a
    // time. Called from one of the workers, it joins the others and that
    // worker ends after its current action (a later Release or the
    // destructor joins it); a worker's Release while another Release is
    // already stopping it returns at once.
    void Release();

    // Shared with the workers, so a worker outliving its dispatcher (Release
    // from inside an action) still has its queue.
    std::shared_ptr<MsgDispatcherM> msg;
    std::atomic<bool> isRunning{false};
    std::vector<std::jthread> mThreads;  // guarded by threadsLock_

private:
    // Where a worker stops: the queue's mark at the Release that stopped it.
    using Cutoff = std::shared_ptr<std::atomic<uint64_t>>;
    static void ThreadUpdate(std::stop_token stop, std::shared_ptr<MsgDispatcherM> queue, Cutoff cutoff);
    // Whether the calling thread is one of this dispatcher's workers.
    bool IsWorker() const;

    std::mutex releaseLock_;  // one Release at a time
    std::mutex threadsLock_;  // mThreads, cutoffs_, ended_
    std::vector<Cutoff> cutoffs_;         // beside mThreads
    std::vector<std::jthread> ended_;     // stopped workers that released from inside themselves
};

}  // namespace BF
