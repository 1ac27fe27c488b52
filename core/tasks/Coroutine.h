#pragma once
// The runner of resumable tasks: steps every due task once per Update, runs
// nested routines inside the step that yielded them and parks tasks on wait
// objects until those call back. Main thread only.
#include <memory>
#include <vector>

#include "core/tasks/CoroutineData.h"
#include "core/tasks/CoroutineState.h"
#include "core/tasks/ICoroutine.h"

namespace BF::wThread {

class Coroutine final : public ICoroutine, public std::enable_shared_from_this<Coroutine> {
    struct Key {
        explicit Key() = default;
    };

public:
    // Runners live in shared ownership: resume actions held by wait objects
    // refer to their runner weakly, so a runner that is gone resumes nothing.
    static std::shared_ptr<Coroutine> Create() { return std::make_shared<Coroutine>(Key{}); }
    explicit Coroutine(Key) {}
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    rt::Ref<IC> BeginCoroutine(rt::Routine ator) override;
    // Steps the due tasks. A call made from inside a step does nothing.
    void Update();
    // Drops every due task without onEnd.
    void Release() override;

    // Tasks to step in the next Update; additions go here.
    std::vector<rt::Ref<CoroutineData>> CoroutineList;
    // The tasks of the Update in progress; empty between updates.
    std::vector<rt::Ref<CoroutineData>> CoroutineList1;

private:
    CoroutineState RunOnce(const rt::Ref<CoroutineData>& data);
    // Acts on the result of the last step; true while the task is due or waiting.
    bool Run(const rt::Ref<CoroutineData>& data, CoroutineState state);

    bool updating_ = false;
};

}  // namespace BF::wThread
