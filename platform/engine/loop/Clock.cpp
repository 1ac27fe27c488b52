#include "engine/loop/Clock.h"

#include <chrono>
#include <cmath>

namespace engine {

int64_t RealClock::NowTicks() const {
    using namespace std::chrono;
    return duration_cast<duration<int64_t, std::ratio<1, TicksPerSecond>>>(steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace engine

namespace engine {

int64_t ManualClock::NowTicks() const {
    return ticks_ + static_cast<int64_t>(std::llround((seconds_ - compensation_) * TicksPerSecond));
}

void ManualClock::Advance(double seconds) {
    // Compensated summation keeps a million small steps within a tick of their exact total.
    double y = seconds - compensation_;
    double t = seconds_ + y;
    compensation_ = (t - seconds_) - y;
    seconds_ = t;
}

}  // namespace engine
