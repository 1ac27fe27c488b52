#pragma once
// Wait objects: a routine yields one (as rt::Ref) to suspend its task until the
// wait object calls the resume action it was given.
#include <functional>

#include "runtime/RefCounted.h"

namespace BF {

class IYield : public rt::RefCounted {
public:
    // `onEnd` resumes the task; call it once when the wait is over.
    virtual void OnYield(std::function<void()> onEnd) = 0;
};

// For callers that poll a wait; the runner does not use it.
class IYieldDone {
public:
    virtual ~IYieldDone() = default;
    virtual bool isDone() const = 0;
};

}  // namespace BF
