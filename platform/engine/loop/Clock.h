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

class ManualClock final : public Clock {
public:
    int64_t NowTicks() const override { return ticks_; }
    void AdvanceTicks(int64_t ticks) { ticks_ += ticks; }
    // Whole ticks, rounded to the nearest.
    void Advance(double seconds) { ticks_ += static_cast<int64_t>(seconds * 1e7 + (seconds >= 0 ? 0.5 : -0.5)); }

private:
    int64_t ticks_ = 0;
};

inline constexpr int64_t TicksPerSecond = 10'000'000;

}  // namespace engine
