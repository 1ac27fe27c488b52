#pragma once
// The clock the frame loop reads: real in the launcher, manual in tests.
// Values are 100-ns ticks from an arbitrary start.
#include <cstdint>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowTicks() const = 0;
};

class RealClock final : public Clock {
public:
    int64_t NowTicks() const override;
};

// Advances by whole ticks or by seconds. Seconds are summed exactly as given
// and the reading is that sum rounded to the nearest tick, so steps of 1/30 s
// give 30 frames in exactly one second instead of losing a fraction each step.
class ManualClock final : public Clock {
public:
    int64_t NowTicks() const override;
    void AdvanceTicks(int64_t ticks) { ticks_ += ticks; }
    void Advance(double seconds);

private:
    int64_t ticks_ = 0;        // whole ticks given directly
    double seconds_ = 0;       // running sum of the seconds given
    double compensation_ = 0;  // what the running sum lost to rounding
};

inline constexpr int64_t TicksPerSecond = 10'000'000;

}  // namespace engine
