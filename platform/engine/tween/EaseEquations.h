/*
 * Turns elapsed time into eased values with stateless functions that share the EaseFn signature,
 * so a curve can be picked at run time through a function pointer. Most bodies first reduce t to a
 * progress, shape it, then scale by c and shift by b. The InOut forms switch formula or delegate
 * at the halfway point, and the OutIn forms are generated at the end from the Out and In
 * functions. Nothing is clamped and d is used as a divisor, so callers must pass a nonzero
 * duration. Regrouping the arithmetic can change the last bits of a result, because float
 * operations are not associative.
 */
#pragma once
// The easing equations in their four-argument form f(t, b, c, d): time, start
// value, change and duration. Each maps t in [0, d] to a value from b to
// b + c; with b = 0, c = 1 and d = 1 they map a progress to an eased
// progress. Progress outside 0 to 1 is evaluated as written (the Circ
// functions give NaN there). Single precision throughout, powers of two
// through exp2f, so results match float32 arithmetic exactly.
//
// OutIn of every family: the Out function over the first half of the change,
// then the In function over the second half.
#include <cmath>

namespace engine::easing {

// The float nearest to pi. Halving and doubling it are exact, so the two constants derived from it
// add no rounding of their own.
inline constexpr float kPi = 3.14159274f;
inline constexpr float kHalfPi = kPi / 2.0f;
inline constexpr float kTwoPi = 2.0f * kPi;
inline constexpr float kBack = 1.70158f;

inline float Linear(float t, float b, float c, float d) { return c * t / d + b; }

// Quad
inline float QuadEaseOut(float t, float b, float c, float d) {
    t /= d;
    return -c * t * (t - 2.0f) + b;
}
inline float QuadEaseIn(float t, float b, float c, float d) {
    t /= d;
    return c * t * t + b;
}
inline float QuadEaseInOut(float t, float b, float c, float d) {
    // Dividing by half the duration makes t run from 0 to 2, with 1 as the midpoint. With b = 0, c
    // = 1, d = 1 and t = 0.75, t becomes 1.5, then 0.5 after the shift, and the result is 0.875.
    t /= d / 2.0f;
    if (t < 1.0f) return c / 2.0f * t * t + b;
    t -= 1.0f;
    return -c / 2.0f * (t * (t - 2.0f) - 1.0f) + b;
}

// Expo
inline float ExpoEaseOut(float t, float b, float c, float d) {
    // The exponential never reaches zero: at t = d it is still 2^-10, which would leave the result
    // about 0.001c short of the end value. The equality test returns the exact end.
    return t == d ? b + c : c * (-exp2f(-10.0f * t / d) + 1.0f) + b;
}
inline float ExpoEaseIn(float t, float b, float c, float d) {
    return t == 0.0f ? b : c * exp2f(10.0f * (t / d - 1.0f)) + b;
}
inline float ExpoEaseInOut(float t, float b, float c, float d) {
    if (t == 0.0f) return b;
    t /= d / 2.0f;
    // A t equal to d becomes exactly 2 after the scaling, so this catches the end, where the
    // formula would still lack a small remainder.
    if (t == 2.0f) return b + c;
    if (t < 1.0f) return c / 2.0f * exp2f(10.0f * (t - 1.0f)) + b;
    t -= 1.0f;
    return c / 2.0f * (-exp2f(-10.0f * t) + 2.0f) + b;
}

// Cubic
inline float CubicEaseOut(float t, float b, float c, float d) {
    t = t / d - 1.0f;
    return c * (t * t * t + 1.0f) + b;
}
inline float CubicEaseIn(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * t + b;
}
inline float CubicEaseInOut(float t, float b, float c, float d) {
    t /= d / 2.0f;
    if (t < 1.0f) return c / 2.0f * t * t * t + b;
    // Shifting by 2 puts the second half in -1 to 0, so the cube rises from -1 to 0 and the sum
    // from 1 to 2, joining the first half at c / 2.
    t -= 2.0f;
    return c / 2.0f * (t * t * t + 2.0f) + b;
}

// Quart
inline float QuartEaseOut(float t, float b, float c, float d) {
    t = t / d - 1.0f;
    // An even power loses the sign of the shifted t, so the factor is -c here, where the cubic and
    // quintic forms use c.
    return -c * (t * t * t * t - 1.0f) + b;
}
inline float QuartEaseIn(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * t * t + b;
}
inline float QuartEaseInOut(float t, float b, float c, float d) {
    t /= d / 2.0f;
    if (t < 1.0f) return c / 2.0f * t * t * t * t + b;
    t -= 2.0f;
    return -c / 2.0f * (t * t * t * t - 2.0f) + b;
}

// Quint
inline float QuintEaseOut(float t, float b, float c, float d) {
    t = t / d - 1.0f;
    return c * (t * t * t * t * t + 1.0f) + b;
}
inline float QuintEaseIn(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * t * t * t + b;
}
inline float QuintEaseInOut(float t, float b, float c, float d) {
    t /= d / 2.0f;
    if (t < 1.0f) return c / 2.0f * t * t * t * t * t + b;
    t -= 2.0f;
    return c / 2.0f * (t * t * t * t * t + 2.0f) + b;
}

// Circ
inline float CircEaseOut(float t, float b, float c, float d) {
    t = t / d - 1.0f;
    return c * sqrtf(1.0f - t * t) + b;
}
inline float CircEaseIn(float t, float b, float c, float d) {
    t /= d;
    return -c * (sqrtf(1.0f - t * t) - 1.0f) + b;
}
inline float CircEaseInOut(float t, float b, float c, float d) {
    t /= d / 2.0f;
    if (t < 1.0f) return -c / 2.0f * (sqrtf(1.0f - t * t) - 1.0f) + b;
    // The shift keeps t within -1 to 0 for the second half, so the value under the root stays
    // between 0 and 1.
    t -= 2.0f;
    return c / 2.0f * (sqrtf(1.0f - t * t) + 1.0f) + b;
}

// Sine
inline float SineEaseOut(float t, float b, float c, float d) { return c * sinf(t / d * kHalfPi) + b; }
inline float SineEaseIn(float t, float b, float c, float d) { return -c * cosf(t / d * kHalfPi) + c + b; }
inline float SineEaseInOut(float t, float b, float c, float d) {
    t /= d / 2.0f;
    if (t < 1.0f) return c / 2.0f * sinf(kPi * t / 2.0f) + b;
    t -= 1.0f;
    return -c / 2.0f * (cosf(kPi * t / 2.0f) - 2.0f) + b;
}

// Elastic: period d x 0.3 (InOut d x 0.45), amplitude c.
inline float ElasticEaseOut(float t, float b, float c, float d) {
    // Without this exit the decaying sine would still add about 0.0005c at the end.
    if (t == d) return b + c;
    t /= d;
    const float p = d * 0.3f;
    // A quarter period of phase makes the sine -1 at t = 0, which cancels the added c and starts
    // the curve at b.
    const float s = p / 4.0f;
    return c * exp2f(-10.0f * t) * sinf((t * d - s) * kTwoPi / p) + c + b;
}
inline float ElasticEaseIn(float t, float b, float c, float d) {
    if (t == d) return b + c;
    t /= d;
    const float p = d * 0.3f;
    const float s = p / 4.0f;
    t -= 1.0f;
    return -(c * exp2f(10.0f * t) * sinf((t * d - s) * kTwoPi / p)) + b;
}
inline float ElasticEaseInOut(float t, float b, float c, float d) {
    t /= d / 2.0f;
    if (t == 2.0f) return b + c;
    const float p = d * (0.3f * 1.5f);
    const float s = p / 4.0f;
    t -= 1.0f;
    if (t < 0.0f) return -0.5f * (c * exp2f(10.0f * t) * sinf((t * d - s) * kTwoPi / p)) + b;
    return c * exp2f(-10.0f * t) * sinf((t * d - s) * kTwoPi / p) * 0.5f + c + b;
}

// Bounce
inline float BounceEaseOut(float t, float b, float c, float d) {
    // Four parabolas share the factor 7.5625, which is 2.75 squared, so each one meets the full
    // change c at its borders. In the second, the border is 0.5 / 2.75 from the centre, giving
    // 0.25 + 0.75 = 1.
    t /= d;
    if (t < 1.0f / 2.75f) return c * (7.5625f * t * t) + b;
    if (t < 2.0f / 2.75f) {
        t -= 1.5f / 2.75f;
        return c * (7.5625f * t * t + 0.75f) + b;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return c * (7.5625f * t * t + 0.9375f) + b;
    }
    t -= 2.625f / 2.75f;
    return c * (7.5625f * t * t + 0.984375f) + b;
}
// Plays the Out curve backwards in time and subtracts it from c. The inner call gets a start of 0
// so that b is added just once.
inline float BounceEaseIn(float t, float b, float c, float d) { return c - BounceEaseOut(d - t, 0.0f, c, d) + b; }
inline float BounceEaseInOut(float t, float b, float c, float d) {
    if (t < d / 2.0f) return BounceEaseIn(t * 2.0f, 0.0f, c, d) * 0.5f + b;
    return BounceEaseOut(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

// Back: overshoot 1.70158 (InOut 1.70158 x 1.525), not scaled by d.
inline float BackEaseOut(float t, float b, float c, float d) {
    // The curve passes its target and returns: with c = 1 it peaks near 1.1 at about t = 0.58d.
    // Code using the result must accept values beyond b + c.
    t = t / d - 1.0f;
    return c * (t * t * ((kBack + 1.0f) * t + kBack) + 1.0f) + b;
}
inline float BackEaseIn(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * ((kBack + 1.0f) * t - kBack) + b;
}
inline float BackEaseInOut(float t, float b, float c, float d) {
    // Each half covers c / 2, which would halve the overshoot; the larger factor keeps it near 10
    // percent of c.
    const float s = kBack * 1.525f;
    t /= d / 2.0f;
    if (t < 1.0f) return c / 2.0f * (t * t * ((s + 1.0f) * t - s)) + b;
    t -= 2.0f;
    return c / 2.0f * (t * t * ((s + 1.0f) * t + s) + 2.0f) + b;
}

// OutIn of each family.
#define DURU_EASE_OUT_IN(Family)                                                   \
    inline float Family##EaseOutIn(float t, float b, float c, float d) {           \
        if (t < d / 2.0f) return Family##EaseOut(t * 2.0f, b, c / 2.0f, d);         \
        return Family##EaseIn(t * 2.0f - d, b + c / 2.0f, c / 2.0f, d);             \
    }
// The macro pastes the family name, so both its Out and In functions must already be defined
// above. Doubling t lets each half run a full curve over the unchanged d. For Quad with b = 0, c =
// 1 and d = 1, t = 0.25 gives 0.375 and t = 0.75 gives 0.625.
DURU_EASE_OUT_IN(Quad)
DURU_EASE_OUT_IN(Expo)
DURU_EASE_OUT_IN(Cubic)
DURU_EASE_OUT_IN(Quart)
DURU_EASE_OUT_IN(Quint)
DURU_EASE_OUT_IN(Circ)
DURU_EASE_OUT_IN(Sine)
DURU_EASE_OUT_IN(Elastic)
DURU_EASE_OUT_IN(Bounce)
DURU_EASE_OUT_IN(Back)
#undef DURU_EASE_OUT_IN

using EaseFn = float (*)(float t, float b, float c, float d);

}  // namespace engine::easing
