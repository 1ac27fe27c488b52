/*
 * Fills a table from a seed, then draws numbers by subtracting one entry from another and storing
 * the result back, so every draw alters what later draws read.
 */
#include "runtime/Random.h"

#include <cstdlib>

#include "runtime/TypeErrors.h"

namespace rt {

namespace {
// Differences of the table entries wrap as 32-bit values do.
int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
}  // namespace

Random::Random(int32_t seed) {
    const int32_t t = seed == INT32_MIN ? MBIG : std::abs(seed);
    int32_t mj = 161803398 - t;
    seeds_[0] = 0;
    seeds_[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        // As 21 and 55 share no factor, k visits each of 1 to 54 once: 21, 42, 8 and so on.
        const int k = (21 * i) % 55;
        seeds_[k] = mk;
        mk = WrapSub(mj, mk);
        if (mk < 0) mk = int32_t(uint32_t(mk) + uint32_t(MBIG));
        mj = seeds_[k];
    }
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = 1; i < 56; ++i) {
            seeds_[i] = WrapSub(seeds_[i], seeds_[1 + (i + 30) % 55]);
            if (seeds_[i] < 0) seeds_[i] = int32_t(uint32_t(seeds_[i]) + uint32_t(MBIG));
        }
    }
}

int32_t Random::Sample() {
    if (++inext_ >= 56) inext_ = 1;
    if (++inextp_ >= 56) inextp_ = 1;
    int32_t r = WrapSub(seeds_[inext_], seeds_[inextp_]);
    // Keeps r below MBIG, so Next never scales up to hi.
    if (r == MBIG) r = MBIG - 1;
    if (r < 0) r = int32_t(uint32_t(r) + uint32_t(MBIG));
    seeds_[inext_] = r;
    return r;
}

int32_t Random::Next(int32_t lo, int32_t hi) {
    // 64 bits, since -2000000000 to 2000000000 spans 4000000000, which must be rejected rather
    // than wrap.
    const int64_t range = int64_t(hi) - lo;
    if (range < 0 || range > MBIG) throw ArgumentOutOfRangeException("Random.Next: 'minValue' cannot be greater than maxValue.");
    return int32_t(lo + int64_t(Sample() * (1.0 / MBIG) * double(range)));
}

}  // namespace rt
