#pragma once
// The handle of a running resumable task.
#include <functional>

#include "runtime/RefCounted.h"
#include "runtime/Routine.h"

namespace BF {

class IC : public rt::RefCounted {
public:
    // Called once when the task's root routine ends (never after cancelling).
    using EndAction = std::function<void(const rt::Ref<IC>&)>;

    // The root routine. Its address identifies the task while the handle lives.
    virtual const rt::Routine& enumerator() const = 0;
    // Cancels the task: it is skipped on its next turn and never calls onEnd.
    virtual void cannel() = 0;
    // Sets the end action (write-only).
    virtual void onEnd(EndAction action) = 0;
};

}  // namespace BF
