#pragma once
// Frame time as the frame loop measured it. Values change once per frame,
// except realtimeSinceStartup, which reads the clock.
#include <cstdint>

namespace engine {

// Inside a fixed step deltaTime and time read the fixed step and its time.
class Time {
public:
    static float deltaTime();           // scaled and capped by maximumDeltaTime
    static float unscaledDeltaTime();
    static float smoothDeltaTime();     // deltaTime smoothed over recent frames
    static float time();                // scaled seconds since the first frame
    static double timeAsDouble();
    static float unscaledTime();
    static double unscaledTimeAsDouble();
    static float realtimeSinceStartup();  // seconds since the player started, read now
    static double realtimeSinceStartupAsDouble();
    static int32_t frameCount();        // the frame being stepped, from 1; 0 before the first
    static float timeScale();
    static void timeScale(float value);  // negative values are refused
    static float maximumDeltaTime();
    static void maximumDeltaTime(float value);
    // The scaled seconds between fixed steps (0.02 by default); values below
    // 0.0001 are refused. A frame runs as many steps as its time has passed.
    static float fixedDeltaTime();
    static void fixedDeltaTime(float value);
    static float fixedTime();  // the scaled time of the latest fixed step
    static double fixedTimeAsDouble();
    static bool inFixedTimeStep();
};

}  // namespace engine
