#pragma once
// The base of long operations that a caller starts and watches frame by
// frame: a done flag, an error text and a progress from 0 to 1. The values
// are read from other threads (a start screen polls an update running on a
// pool thread), so the flag and progress are atomic and the text sits behind
// a small lock.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace BF {

class ASyncOperation {
public:
    ASyncOperation() = default;
    virtual ~ASyncOperation() = default;
    ASyncOperation(const ASyncOperation&) = delete;
    ASyncOperation& operator=(const ASyncOperation&) = delete;

    bool isDone() const noexcept { return isDone_.load(std::memory_order_acquire); }
    // None while there is no error.
    std::optional<std::string> error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }
    virtual float progress() const { return progress_.load(std::memory_order_relaxed); }

protected:
    virtual void progress(float value) { progress_.store(value, std::memory_order_relaxed); }
    void isDone(bool value) noexcept { isDone_.store(value, std::memory_order_release); }
    void error(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        error_ = std::move(text);
    }
    // The error text and the done flag in one step.
    virtual void error_message(const std::string& text) {
        {
            std::lock_guard lock(mutex_);
            error_ = text;
        }
        isDone(true);
    }

private:
    std::atomic<bool> isDone_{false};
    std::atomic<float> progress_{0.0f};
    mutable std::mutex mutex_;
    std::optional<std::string> error_;
};

}  // namespace BF
