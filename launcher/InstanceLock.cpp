/*
 * Takes an exclusive flock on the root folder by trying until a deadline, and keeps the descriptor
 * in fd_ so the lock lasts as long as the object.
 */
#include "launcher/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace launcher {

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

InstanceLock::Result InstanceLock::Take(const std::string& root, std::chrono::milliseconds wait) {
    std::error_code ec;
    // The error code is not read: a root that is still missing makes the open below fail.
    std::filesystem::create_directories(root, ec);
    // The folder itself is locked, so a read-only root needs no file of ours.
    fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = "cannot open the application root " + root + " to lock it: " + std::strerror(errno);
        return Result::Unlockable;
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // LOCK_NB returns at once when the lock is held; a blocking call could outlast the
        // deadline.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Result::Taken;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error_ = "cannot lock the application root " + root + ": " + std::strerror(errno);
            return Result::Unlockable;
        }
        // Tested after an attempt, so a zero wait still tries once.
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Three characters keep one decimal: 5000 ms becomes "5.000000", then "5.0".
    error_ = "another launcher is running on the application root " + root + " (waited " +
             std::to_string(wait.count() / 1000.0).substr(0, 3) + " s for it); not started";
    return Result::Busy;
}

}  // namespace launcher
