/*
 * Reads and raises the nice value of the calling thread through the Linux priority calls,
 * addressing it by its kernel thread id.
 */
#include "runtime/ThreadNice.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rt {

namespace {
// On Linux a thread id names that one thread to the priority calls.
id_t ThisThread() noexcept {
    return static_cast<id_t>(::syscall(SYS_gettid));
}
}  // namespace

int32_t CurrentThreadNice() noexcept {
    // The nice value -1 is a valid result, so errno, cleared beforehand, is what tells a failure
    // from it.
    errno = 0;
    const int v = ::getpriority(PRIO_PROCESS, ThisThread());
    return errno != 0 ? 0 : v;
}

bool RaiseCurrentThreadNice(int32_t nice, std::string& error) noexcept {
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, ThisThread());
    if (errno != 0) {
        // Building the text can throw, which would end the program inside a noexcept function.
        try {
            error = std::string("getpriority: ") + std::strerror(errno);
        } catch (...) {
        }
        return false;
    }
    if (now >= nice) return true;
    if (::setpriority(PRIO_PROCESS, ThisThread(), nice) != 0) {
        try {
            error = std::string("setpriority: ") + std::strerror(errno);
        } catch (...) {
        }
        return false;
    }
    return true;
}

}  // namespace rt
