/*
 * Gives access to the time state kept in the world, which Player::Step refreshes each frame.
 * deltaTime and the scaled time switch to the fixed-step values while inFixedStep is set. A
 * refused time scale or fixed step is reported and a refused maximum is ignored silently; the old
 * value stays in each case.
 */
#include "engine/loop/Time.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {
namespace {
detail::TimeState& T() { return detail::World::Get().time; }
}  // namespace

float Time::deltaTime() { return static_cast<float>(T().inFixedStep ? T().fixedDeltaTime : T().deltaTime); }
float Time::unscaledDeltaTime() { return static_cast<float>(T().unscaledDeltaTime); }
float Time::smoothDeltaTime() { return static_cast<float>(T().smoothDeltaTime); }
float Time::time() { return static_cast<float>(timeAsDouble()); }
double Time::timeAsDouble() { return T().inFixedStep ? T().fixedTime : T().time; }
float Time::unscaledTime() { return static_cast<float>(T().unscaledTime); }
double Time::unscaledTimeAsDouble() { return T().unscaledTime; }
float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() {
    const auto& t = T();
    // With a clock, two calls in one frame can differ; without one, the stored reading is
    // returned.
    if (!t.clock) return t.realtime;
    return static_cast<double>(t.clock->NowTicks() - t.startTicks) / TicksPerSecond;
}
int32_t Time::frameCount() { return T().frameCount; }
float Time::timeScale() { return T().timeScale; }
void Time::timeScale(float value) {
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(value >= 0.0f)) {
        ReportError("Time scale must be 0 or more; {0} was refused", value);
        return;
    }
    T().timeScale = value;
}
float Time::maximumDeltaTime() { return T().maximumDeltaTime; }
void Time::maximumDeltaTime(float value) {
    if (value > 0.0f) T().maximumDeltaTime = value;
}

float Time::fixedDeltaTime() { return static_cast<float>(T().fixedDeltaTime); }
void Time::fixedDeltaTime(float value) {
    // Below 0.1 ms a frame would run tens of thousands of steps.
    if (!(value >= 0.0001f) || !std::isfinite(value)) {
        ReportError("Time.fixedDeltaTime must be at least 0.0001 s; {0} was refused", value);
        return;
    }
    // The shortest decimal that reads back as this float: 0.02f counts as 0.02.
    char text[32];
    // Widening 0.02f directly would give about 0.01999999955, an error that adds up with every
    // step in fixedTime.
    auto r = std::to_chars(text, text + sizeof text - 1, value);
    *r.ptr = '\0';
    T().fixedDeltaTime = std::strtod(text, nullptr);
}
float Time::fixedTime() { return static_cast<float>(T().fixedTime); }
double Time::fixedTimeAsDouble() { return T().fixedTime; }
bool Time::inFixedTimeStep() { return T().inFixedStep; }

}  // namespace engine
