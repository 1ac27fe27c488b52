#pragma once
// Operations that run over several frames (scene loads and unloads, later
// bundle loads): each is advanced once per frame by the frame loop, after
// Update and before the routines, until it is done. A routine can wait for
// one by yielding it:
//
//   rt::Ref<engine::AsyncOperation> op = engine::SceneManager::LoadSceneAsync("level");
//   op->completed.AddListener([] { ... });
//   co_yield op;                       // resumes once op->isDone()
#include "engine/loop/WaitForSeconds.h"
#include "engine/objects/Event.h"
#include "runtime/RefCounted.h"

namespace engine {

class AsyncOperation : public WaitCondition {
public:
    bool isDone() const noexcept { return done_; }
    // 0 to 1; 1 once done.
    float progress() const noexcept { return progress_; }
    // Raised once, when the operation is done (listeners added later are not called).
    Event<> completed;

    bool keepWaiting() override { return !done_; }

    // Adds a started operation to those the frame loop advances.
    static void Start(rt::Ref<AsyncOperation> op);

protected:
    AsyncOperation() = default;
    // One frame's step; true when the operation is done. What it throws is
    // reported and ends the operation.
    virtual bool Advance() = 0;
    void SetProgress(float p) noexcept { progress_ = p; }

private:
    friend void PollAsyncOperations();
    void Finish();

    bool done_ = false;
    float progress_ = 0;
};

// Advances every running operation once; operations started meanwhile wait
// for the next call. Called by the frame loop.
void PollAsyncOperations();

}  // namespace engine
