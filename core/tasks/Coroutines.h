#pragma once
// The tasks of one owner, all on MainCoroutine, so that they can be ended
// together.
#include <vector>

#include "core/tasks/IC.h"

namespace BF {

class Coroutines {
public:
    Coroutines() = default;
    Coroutines(const Coroutines&) = delete;
    Coroutines& operator=(const Coroutines&) = delete;
    // Tasks still running keep running; they no longer report to this owner.
    ~Coroutines();

    // Starts the routine on MainCoroutine and keeps its handle while it runs.
    // Returns the handle, null when the task ended in its first step.
    rt::Ref<IC> BeginCoroutine(rt::Routine routine);
    // Ends the task whose root routine is `routine` (compared by identity:
    // pass a handle's enumerator()). Not found changes nothing.
    void EndCoroutine(const rt::Routine& routine);
    // Cancels every task of this owner; none of them calls the end handler.
    void EndAllCoroutine();

    std::vector<rt::Ref<IC>> enumerators;

private:
    void OnEndCoroutine(const rt::Ref<IC>& ic);
};

}  // namespace BF
