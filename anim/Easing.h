#pragma once
// The easing of step animations and timeline clips: EaseType, the designer's
// choice of one easing id, and Easing, the table of the 42 ids. The forty
// named functions are the engine's easing equations (engine/tween), shared
// with the tween driver; they are evaluated with b = 0, c = 1, d = 1 and the
// progress is never clamped. Main thread only.
#include <cstdint>

#include "engine/math/AnimationCurve.h"
#include "engine/tween/EaseEquations.h"
#include "runtime/Object.h"

namespace zel::Animator {

// Takes t, b, c, d; returns the eased value.
using EaseFunc = engine::easing::EaseFn;

// Interpolation of a value type with an optional curve value, as the
// position steps pass it on.
template <class T>
using LerpUnclamped = void (*)(const T& from, const T& to, T& value, float progress, bool isCurve, float curveValue);

struct Ease {
    int32_t type = 0;
    EaseFunc easeFunc = nullptr;
};

class Easing {
public:
    Easing() = delete;
    static constexpr int32_t Count = 42;

    // The table by id, built on first use.
    static const Ease* Alls();
    // Alls[type].easeFunc(progress, 0, 1, 1); an id outside 0..41 raises
    // rt::IndexOutOfRangeException.
    static float Get(int32_t type, float progress);

#define DURU_EASE_FAMILY(F)                                                                   \
    static float F##EaseOut(float t, float b, float c, float d) { return engine::easing::F##EaseOut(t, b, c, d); } \
    static float F##EaseIn(float t, float b, float c, float d) { return engine::easing::F##EaseIn(t, b, c, d); }   \
    static float F##EaseInOut(float t, float b, float c, float d) {                          \
        return engine::easing::F##EaseInOut(t, b, c, d);                                     \
    }                                                                                         \
    static float F##EaseOutIn(float t, float b, float c, float d) {                          \
        return engine::easing::F##EaseOutIn(t, b, c, d);                                     \
    }
    DURU_EASE_FAMILY(Quad)
    DURU_EASE_FAMILY(Expo)
    DURU_EASE_FAMILY(Cubic)
    DURU_EASE_FAMILY(Quart)
    DURU_EASE_FAMILY(Quint)
    DURU_EASE_FAMILY(Circ)
    DURU_EASE_FAMILY(Sine)
    DURU_EASE_FAMILY(Elastic)
    DURU_EASE_FAMILY(Bounce)
    DURU_EASE_FAMILY(Back)
#undef DURU_EASE_FAMILY
};

// Designer data: an easing id (default 2, QuadEaseOut) and, for id 0, the
// designer's curve.
class EaseType final : public rt::Instance {
public:
    int32_t type = 2;
    rt::Ref<engine::AnimationCurve> curve;

    // Id 1: the progress unchanged; id 0: the curve at the progress (no curve
    // raises rt::NullReferenceException); other ids: Easing::Get.
    float Get(float progress) const;
};

}  // namespace zel::Animator
