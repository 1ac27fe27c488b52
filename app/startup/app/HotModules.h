#pragma once
// The hot-update module host as the application starts and ends it: two
// slots, filled with zel::hotMgr's InitDefault and ReleaseAll until someone
// replaces them (tests do).
#include <functional>
#include <optional>
#include <string>

#include "runtime/Routine.h"

namespace BF {

struct HotModules {
    // Loads the hot-update modules (a routine the caller runs to its end).
    static rt::Routine InitDefault();
    static void ReleaseAll();

    // Why the last InitDefault could not start the hot code (a module
    // refused or unreadable, the main type missing); none when it started.
    struct Failure {
        std::string module;    // the module's name in the resource set's "Data/"
        bool refused = false;  // the file is there but its bytes were refused or unreadable
        std::string reason;
    };
    static std::optional<Failure> LoadFailure();

    static std::function<rt::Routine()> initDefault;
    static std::function<void()> releaseAll;
    static std::function<std::optional<Failure>()> loadFailure;
    // Puts the loader's own entries back.
    static void Restore();
};

}  // namespace BF
