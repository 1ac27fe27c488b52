#pragma once
// Frame time as the frame loop measured it. Values change once per frame,
// except realtimeSinceStartup, which reads the clock.
#include <cstdint>

namespace engine {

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
};

}  // namespace engine
