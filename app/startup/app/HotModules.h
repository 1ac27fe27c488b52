#pragma once
// The hot-update module host as the application starts and ends it: two
// slots, filled with zel::hotMgr's InitDefault and ReleaseAll until someone
// replaces them (tests do).
#include <functional>

#include "runtime/Routine.h"

namespace BF {

struct HotModules {
    // Loads the hot-update modules (a routine the caller runs to its end).
    static rt::Routine InitDefault();
    static void ReleaseAll();

    static std::function<rt::Routine()> initDefault;
    static std::function<void()> releaseAll;
    // Puts the loader's own entries back.
    static void Restore();
};

}  // namespace BF
