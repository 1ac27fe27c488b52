#pragma once
// The interface of a runner of resumable tasks.
#include "core/tasks/IC.h"
#include "runtime/Routine.h"

namespace BF {

class ICoroutine {
public:
    virtual ~ICoroutine() = default;
    // Runs the routine up to its first wait. Returns null when the task ended or
    // was cancelled within that first step, else the task's handle.
    virtual rt::Ref<IC> BeginCoroutine(rt::Routine routine) = 0;
    virtual void Release() = 0;
};

}  // namespace BF
