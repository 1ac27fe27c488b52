#pragma once
// A wait object ended by hand: yield it, then call OnEnd() when the wait is over.
#include <functional>

#include "core/tasks/IYield.h"

namespace BF {

class CustomYield : public IYield {
public:
    void OnYield(std::function<void()> action) override { onEnd = std::move(action); }
    // Resumes the waiting task. The stored action is handed over, so a second
    // call does nothing until the object is yielded again.
    void OnEnd() {
        auto action = std::move(onEnd);
        onEnd = nullptr;
        if (action) action();
    }

    std::function<void()> onEnd;
};

}  // namespace BF
