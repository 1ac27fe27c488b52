#pragma once

namespace BF {

// The result of one step of a resumable task.
enum class CoroutineState {
    Next = 0,     // the step yielded a plain value: continue in the next Update
    Child = 1,    // the step yielded a nested routine: run it at once
    Suspend = 2,  // the step yielded a wait object: continue when it calls back
    End = 3,      // the current routine has no further step (or threw)
};

}  // namespace BF
