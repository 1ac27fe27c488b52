#pragma once
// The engine's seedable random source (xorshift128). One shared state, as the
// engine keeps it; main thread only.
#include <cstdint>

#include "engine/math/Vector.h"

namespace engine {

class Random {
public:
    struct State {
        uint32_t s0, s1, s2, s3;
        friend constexpr bool operator==(const State&, const State&) = default;
    };

    static void InitState(int32_t seed);
    static State state();
    static void state(State s);

    // [min, max) for ints; when max < min the result lies in (max, min]; equal bounds give min.
    static int32_t Range(int32_t min, int32_t max);
    // [min, max] inclusive for floats.
    static float Range(float min, float max);
    static float value();  // [0, 1] inclusive
    static Vector2 insideUnitCircle();
    static Vector3 insideUnitSphere();
    static Vector3 onUnitSphere();

    static uint32_t NextUInt();
};

}  // namespace engine
