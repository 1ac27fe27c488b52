/*
 * Draws random numbers from one process-wide xorshift state, which NextUInt advances and the
 * ranges and shapes build upon. Until a seed or state is set, the steady clock supplies the seed.
 * Saving the state and putting it back replays the same sequence.
 */
#include "engine/math/Random.h"

#include <chrono>
#include <cmath>

namespace engine {
namespace {

Random::State Seeded(uint32_t seed) {
    // Spread the seed over the four words with a linear congruence, as is usual for xorshift.
    Random::State s;
    s.s0 = seed;
    // The added 1 keeps seed 0 from producing four zero words, a state xorshift can never leave.
    s.s1 = s.s0 * 1812433253u + 1u;
    s.s2 = s.s1 * 1812433253u + 1u;
    s.s3 = s.s2 * 1812433253u + 1u;
    return s;
}

Random::State& Current() {
    static Random::State s =
        Seeded(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return s;
}

}  // namespace

void Random::InitState(int32_t seed) { Current() = Seeded(static_cast<uint32_t>(seed)); }
Random::State Random::state() { return Current(); }
void Random::state(State s) { Current() = s; }

uint32_t Random::NextUInt() {
    State& s = Current();
    uint32_t t = s.s0 ^ (s.s0 << 11);
    s.s0 = s.s1;
    s.s1 = s.s2;
    s.s2 = s.s3;
    s.s3 = s.s3 ^ (s.s3 >> 19) ^ t ^ (t >> 8);
    return s.s3;
}

int32_t Random::Range(int32_t min, int32_t max) {
    if (min == max) return min;
    if (min < max) {
        // Subtracting in 64 bits avoids signed overflow; even the full int range gives a span that
        // fits 32 bits. Range(3, 6) has span 3 and offsets 0 to 2.
        uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - min);
        return static_cast<int32_t>(static_cast<int64_t>(min) + NextUInt() % span);
    }
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(min) - max);
    return static_cast<int32_t>(static_cast<int64_t>(min) - NextUInt() % span);
}

// Keeps 23 bits and divides by their largest value, so 1 is reachable.
float Random::value() { return static_cast<float>(NextUInt() & 0x7FFFFFu) / 8388607.0f; }

float Random::Range(float min, float max) {
    float t = value();
    if (t >= 1.0f) return max;  // inclusive, whatever the rounding of the sum
    return min + (max - min) * t;
}

Vector2 Random::insideUnitCircle() {
    float angle = value() * 2.0f * Mathf::PI;
    // The square root spreads points evenly over the area; a plain radius would crowd the centre.
    float r = std::sqrt(value());
    return {std::cos(angle) * r, std::sin(angle) * r};
}

Vector3 Random::onUnitSphere() {
    // Uniform height plus uniform angle covers a sphere's surface evenly.
    float z = Range(-1.0f, 1.0f);
    float angle = value() * 2.0f * Mathf::PI;
    float r = std::sqrt(Mathf::Max(0.0f, 1.0f - z * z));
    return {std::cos(angle) * r, std::sin(angle) * r, z};
}

// Volume grows with the cube of the radius, hence the cube root.
Vector3 Random::insideUnitSphere() { return onUnitSphere() * std::cbrt(value()); }

}  // namespace engine
