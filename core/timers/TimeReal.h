#pragma once
// One snapshot of time per frame: every reader within a frame sees the same
// frame duration and the same local date and time.
#include <atomic>
#include <cstdint>
#include <functional>

#include "runtime/DateTime.h"

namespace BF {

// The engine's clocks as the frame loop reports them, in seconds.
struct FrameTimes {
    float deltaTime = 0;
    float smoothDeltaTime = 0;
    float realtimeSinceStartup = 0;
};

// A date-time that other threads may read while the main thread writes it
// (a worker's timer manager reads the frame clock).
class AtomicDateTime {
public:
    rt::DateTime load() const noexcept { return rt::DateTime(ticks_.load(std::memory_order_relaxed)); }
    void store(rt::DateTime value) noexcept { ticks_.store(value.Ticks(), std::memory_order_relaxed); }
    operator rt::DateTime() const noexcept { return load(); }
    AtomicDateTime& operator=(rt::DateTime value) noexcept {
        store(value);
        return *this;
    }
    int64_t Ticks() const noexcept { return load().Ticks(); }
    friend bool operator==(const AtomicDateTime& a, const rt::DateTime& b) noexcept {
        return a.Ticks() == b.Ticks();
    }

private:
    std::atomic<int64_t> ticks_{0};
};

class TimeReal {
public:
    TimeReal() = delete;

    // Readable from any thread; written by Update on the main thread.
    static float deltaTime() { return s_deltaTime.load(std::memory_order_relaxed); }
    static float smoothDeltaTime() { return s_smoothDeltaTime.load(std::memory_order_relaxed); }
    static float realtimeSinceStartup() { return s_realtimeSinceStartup.load(std::memory_order_relaxed); }

    // The local date and time taken by the last Update (tick 0 before the
    // first). Readable from any thread.
    static inline AtomicDateTime Now{};

    // Samples the engine's frame times, then the local date and time. Called
    // once per frame, first thing in the frame's work.
    static void Update();

    // Replaces where Update reads the frame times (tests); with nothing
    // installed it reads the engine's clocks (engine::Time).
    static void SetFrameSource(std::function<FrameTimes()> source);

private:
    static inline std::atomic<float> s_deltaTime{0};
    static inline std::atomic<float> s_smoothDeltaTime{0};
    static inline std::atomic<float> s_realtimeSinceStartup{0};
};

}  // namespace BF
