#pragma once
// The hot-update module host as the application starts and ends it.
#include "runtime/Routine.h"

namespace BF {

struct HotModules {
    // Loads the hot-update modules (a routine the caller runs to its end).
    static rt::Routine InitDefault();
    static void ReleaseAll();
};

}  // namespace BF
