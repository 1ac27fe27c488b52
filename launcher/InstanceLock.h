#pragma once
// One launcher per application root: an advisory lock (flock) on the root
// folder itself, held until the process ends. Two launchers on one root
// would fetch into the same update folder and delete each other's log.
#include <chrono>
#include <string>

namespace launcher {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result { Taken, Busy, Unlockable };
    // Makes the root when it is missing and takes its lock, waiting up to
    // `wait` while another process holds it. Unlockable: the root cannot be
    // opened (error() says why); the caller goes on without the lock.
    Result Take(const std::string& root, std::chrono::milliseconds wait);
    const std::string& error() const noexcept { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace launcher
