/*
 * Runs attempt after attempt until one succeeds. A failed attempt hands its error to TaskError,
 * and the loop then yields until isRun is set again, either by the error callback's side or by
 * DTATask itself when it has no callback.
 */
#include "app/startup/tasks/TryAgainTask.h"

#include "core/log/Log.h"

namespace BF {
namespace {
bool Failed(const ASyncOperation& op) {
    auto e = op.error();
    return e && !e->empty();
}
}  // namespace

rt::Routine TryAgainTask::Begin() {
    isRun = true;
    for (;;) {
        while (!isRun) co_yield nullptr;
        progress(0.0f);
        // Cleared before CreateTask, so a retry asked for during the attempt or inside TaskError
        // stays set and is not wiped.
        isRun = false;
        current_ = CreateTask();
        if (!current_) {
            // Nothing to watch: counts as a failed attempt that waits for isRun.
            Log::Error("TryAgainTask: CreateTask gave no operation; waiting for the next try");
            continue;
        }
        while (!current_->isDone()) {
            progress(current_->progress());
            UpdateTask(*current_);
            co_yield nullptr;
        }
        if (!Failed(*current_)) {
            isDone(true);
            co_return;
        }
        TaskError(*current_);
    }
}

void DTATask::TaskError(ASyncOperation& task) {
    if (mOnErrorTask) mOnErrorTask(*this, task.error().value_or(std::string()));
    else isRun = true;
}

}  // namespace BF
