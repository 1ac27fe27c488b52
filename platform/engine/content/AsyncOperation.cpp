/*
 * Drives the running operations: Start queues one, and each poll advances the queue in order,
 * finishes what is done and keeps the rest. The queue is tied to the world's epoch and is emptied
 * on the first access after that changes.
 */
#include "engine/content/AsyncOperation.h"

#include <vector>

#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {

namespace {
struct Running {
    uint32_t epoch = 0;
    std::vector<rt::Ref<AsyncOperation>> ops;
};
Running& TheRunning() {
    static Running r;
    // Operations belong to the player that ran when they started.
    uint32_t now = detail::World::Get().epoch;
    if (r.epoch != now) {
        r.ops.clear();
        r.epoch = now;
    }
    return r;
}
}  // namespace

void AsyncOperation::Start(rt::Ref<AsyncOperation> op) {
    if (op && !op->done_) TheRunning().ops.push_back(std::move(op));
}

void AsyncOperation::Finish() {
    done_ = true;
    progress_ = 1.0f;
    // Moved out before the call, so a listener that touches completed does not alter the event
    // being invoked.
    Event<> listeners = std::move(completed);
    completed = Event<>();
    listeners.Invoke();
}

void PollAsyncOperations() {
    std::vector<rt::Ref<AsyncOperation>> batch = std::move(TheRunning().ops);
    TheRunning().ops.clear();
    std::vector<rt::Ref<AsyncOperation>> still;
    for (auto& op : batch) {
        // Stays true when Advance throws, so a failed operation still finishes and raises its
        // listeners.
        bool done = true;
        try {
            done = op->Advance();
        } catch (...) {
            ReportException(std::current_exception());
        }
        if (done) op->Finish();
        else still.push_back(std::move(op));
    }
    // Started during this pass: after the ones already running.
    auto& running = TheRunning().ops;
    still.insert(still.end(), std::make_move_iterator(running.begin()), std::make_move_iterator(running.end()));
    running = std::move(still);
}

}  // namespace engine
