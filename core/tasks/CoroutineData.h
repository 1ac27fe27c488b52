#pragma once
// One resumable task: its root routine, the nested routines it is running and
// its end action.
#include <cstdint>
#include <vector>

#include "core/tasks/IC.h"

namespace BF {

class CoroutineData final : public IC {
public:
    explicit CoroutineData(rt::Routine routine) : ator(std::move(routine)) {}

    const rt::Routine& enumerator() const override { return ator; }
    void cannel() override {
        isCannel = true;
        onEndAction = nullptr;
    }
    void onEnd(EndAction action) override { onEndAction = std::move(action); }

    // The routine the next step advances: the innermost nested one, else the root.
    rt::Routine& current() { return child.empty() ? ator : child.back(); }

    rt::Routine ator;
    bool isCannel = false;
    std::vector<rt::Routine> child;  // nested routines, innermost last; no storage until first use
    EndAction onEndAction;
    // Counts the task's suspensions; a resume action serves only the
    // suspension it was made for, and only once.
    uint32_t suspension = 0;
};

}  // namespace BF
