#pragma once
// One snapshot of time per frame: every reader within a frame sees the same
// frame duration and the same local date and time.
#include <functional>

#include "runtime/DateTime.h"

namespace BF {

// The engine's clocks as the frame loop reports them, in seconds.
struct FrameTimes {
    float deltaTime = 0;
    float smoothDeltaTime = 0;
    float realtimeSinceStartup = 0;
};

class TimeReal {
public:
    TimeReal() = delete;

    static float deltaTime() { return s_deltaTime; }
    static float smoothDeltaTime() { return s_smoothDeltaTime; }
    static float realtimeSinceStartup() { return s_realtimeSinceStartup; }

    // The local date and time taken by the last Update (tick 0 before the first).
    static inline rt::DateTime Now{};

    // Samples the engine's frame times, then the local date and time. Called
    // once per frame, first thing in the frame's work.
    static void Update();

    // Replaces where Update reads the frame times (tests); with nothing
    // installed it reads the engine's clocks (engine::Time).
    static void SetFrameSource(std::function<FrameTimes()> source);

private:
    static inline float s_deltaTime = 0;
    static inline float s_smoothDeltaTime = 0;
    static inline float s_realtimeSinceStartup = 0;
};

}  // namespace BF
