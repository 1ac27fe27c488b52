/*
 * Lowers the calling thread to below-normal priority when the shared level asks for it, and
 * exposes that call and the thread's nice value to the type registry.
 */
#include "pathfinding/ThreadPriority.h"

#include <string>

#include "core/log/Log.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "runtime/ThreadNice.h"

namespace BF {

bool ThreadPriority::Apply() noexcept {
    if (Get() == Normal) return true;
    std::string error;
    if (rt::RaiseCurrentThreadNice(rt::kBelowNormalNice, error)) return true;
    // The exchange lets one thread through even when several workers are refused at once.
    if (!sRefusalLogged.exchange(true)) {
        // Apply is noexcept, so an exception escaping the logger would end the process.
        try {
            Log::Warning(
                "ThreadPriority: the system refused a below-normal thread priority ({0}); "
                "the thread runs at its own priority",
                error);
        } catch (...) {
        }
    }
    return false;
}

int32_t ThreadPriority::CurrentNice() noexcept {
    return rt::CurrentThreadNice();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterThreadPriority) {
    using BF::ThreadPriority;
    rt::Class<ThreadPriority> c(m, "BF.ThreadPriority");
    c.Static();
    c.StaticMethod("Apply", &ThreadPriority::Apply).StaticMethod("CurrentNice", &ThreadPriority::CurrentNice);
}
