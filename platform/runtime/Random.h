#pragma once
// rt::Random: the runtime's seeded random source, the subtractive generator
// (Knuth) with the runtime's fixed seeding, so a seed stored in data gives the
// same sequence on every machine. Not synchronised: one owner at a time.
#include <cstdint>

namespace rt {

class Random {
public:
    static constexpr int32_t MBIG = 2147483647;

    explicit Random(int32_t seed);

    // One raw value in [0, MBIG).
    int32_t Sample();
    // [lo, hi) for lo < hi; lo when hi == lo. Needs hi - lo <= MBIG.
    int32_t Next(int32_t lo, int32_t hi);
    // [0, n) for n > 0; 0 when n == 0.
    int32_t Next(int32_t n) { return Next(0, n); }
    // [0, 1).
    double NextDouble() { return Sample() * (1.0 / MBIG); }

private:
    int32_t seeds_[56];
    int inext_ = 0;
    int inextp_ = 21;
};

}  // namespace rt
