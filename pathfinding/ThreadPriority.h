#pragma once
// The priority the path and mover threads run at: below normal by default,
// so searches and steps never take time from the frame. Each worker applies
// it to itself when it starts.
#include <atomic>
#include <cstdint>

namespace BF {

class ThreadPriority {
public:
    enum Level : int32_t { Normal = 0, BelowNormal = 1 };

    // The level the workers start at.
    static Level Get() noexcept { return sLevel.load(std::memory_order_relaxed); }
    static void Set(Level level) noexcept { sLevel.store(level, std::memory_order_relaxed); }

    // Applies the level to the calling thread. A refusal by the system is
    // logged once for the process and the thread runs on as it was.
    static bool Apply() noexcept;
    // The calling thread's nice value (0 normal, larger below).
    static int32_t CurrentNice() noexcept;

private:
    static inline std::atomic<Level> sLevel{BelowNormal};
    static inline std::atomic<bool> sRefusalLogged{false};
};

}  // namespace BF
