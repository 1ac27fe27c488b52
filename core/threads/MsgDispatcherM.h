#pragma once
// The blocking queue of a worker thread: the worker waits in Update until
// work arrives and runs it; any thread posts. A manual-reset event, set when
// the queue becomes non-empty and reset when a worker finds it empty, keeps
// the worker asleep only while there is nothing to do.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>
#include <utility>

#include "core/threads/IDispatcher.h"

namespace BF {

class MsgDispatcherM final : public IDispatcher {
public:
    using IDispatcher::Message;

    void Post(PoolPtr<TS::IHandler> handler) override;
    // Sets the event: wakes blocked workers (used to stop them).
    void SetEvent();
    // Waits until the event is set (or `stop` is requested), then runs queued
    // handlers one by one until the queue is empty or `stop` is requested.
    // False once the event is closed: it then returns at once, running
    // nothing, so a worker loop can end instead of spinning.
    bool Update(std::stop_token stop = {});
    // The first queued handler; null when the queue is empty, which also
    // resets the event.
    PoolPtr<TS::IHandler> GetOne();
    // The number of posts so far: a mark between what was posted before and
    // what comes after.
    uint64_t Mark();
    // Runs, on the calling thread, the queued handlers posted before `mark`
    // (see Mark), first to last; later ones stay queued.
    void RunBefore(uint64_t mark);
    // Closes the event: blocked workers return, and no Update waits again.
    void Release();
    // Runs every queued handler on the calling thread, first to last, then
    // closes the event.
    void Destroy();

private:
    static void Call(PoolPtr<TS::IHandler> handler);
    PoolPtr<TS::IHandler> GetOneBefore(uint64_t mark);

    std::mutex mutex_;
    std::condition_variable_any event_;
    // The posted handlers with their post numbers; guarded by mutex_.
    std::deque<std::pair<uint64_t, PoolPtr<TS::IHandler>>> mMessages;
    uint64_t posted_ = 0;   // posts so far; guarded by mutex_
    bool eventSet_ = false;  // the event's state; guarded by mutex_
    bool isReset = false;    // reset and not set since; guarded by mutex_
    bool closed_ = false;    // guarded by mutex_
};

}  // namespace BF
