#pragma once
// A retrying task: it creates an operation, reports on it each frame while it
// runs, and on failure reports the error and waits until it is told to try
// again (isRun), then creates a fresh operation. It ends only with an attempt
// that succeeds; the task itself never ends with an error.
//
// Begin() is the routine its owner steps once per frame; the task must
// outlive the routine.
#include <functional>
#include <memory>
#include <string>

#include "resources/assets/ASyncOperation.h"
#include "runtime/Routine.h"

namespace BF {

class TryAgainTask : public ASyncOperation {
public:
    // A (new) attempt may start; setting it while the routine waits asks for one.
    bool isRun = true;

    const std::shared_ptr<ASyncOperation>& Current() const noexcept { return current_; }
    void Current(std::shared_ptr<ASyncOperation> op) noexcept { current_ = std::move(op); }

    rt::Routine Begin();

    using ASyncOperation::progress;

protected:
    // The operation of a new attempt.
    virtual std::shared_ptr<ASyncOperation> CreateTask() = 0;
    // Each frame while the attempt runs.
    virtual void UpdateTask(ASyncOperation& task) = 0;
    // Once, when the attempt ended with an error.
    virtual void TaskError(ASyncOperation& task) = 0;

private:
    std::shared_ptr<ASyncOperation> current_;
};

// A retrying task made of three functions. Without an error function a
// failed attempt is retried at once, in the same step.
class DTATask : public TryAgainTask {
public:
    using OnCreateTask = std::function<std::shared_ptr<ASyncOperation>()>;
    DTATask(OnCreateTask task, std::function<void(ASyncOperation&)> up,
            std::function<void(DTATask&, const std::string&)> error)
        : mCreateTask(std::move(task)), mOnUpdateTask(std::move(up)), mOnErrorTask(std::move(error)) {}

    OnCreateTask mCreateTask;
    std::function<void(ASyncOperation&)> mOnUpdateTask;
    std::function<void(DTATask&, const std::string&)> mOnErrorTask;

protected:
    std::shared_ptr<ASyncOperation> CreateTask() override { return mCreateTask ? mCreateTask() : nullptr; }
    void UpdateTask(ASyncOperation& task) override {
        if (mOnUpdateTask) mOnUpdateTask(task);
    }
    void TaskError(ASyncOperation& task) override;
};

}  // namespace BF
