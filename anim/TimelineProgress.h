#pragma once
// The looped progress of a timeline clip and the unclamped value lerps its
// mixers blend with. Float32 throughout.
#include <cstdint>

#include "anim/AnimatorSet.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace zel::Animator {

// The progress of a clip at clip-local `time` over its length `duration`,
// before easing: time / duration when the clip does not repeat, else the
// progress within one of `loopCount` repetitions (Incremental keeps rising,
// Restart starts each repetition at 0, Yoyo runs back on odd ones). A length
// of 0 or less (or a repetition too short to be a float above 0) gives 1,
// as a zero-length cycle does in the animator sets.
float TimelineProgressByLoop(LoopType loopType, int32_t loopCount, float time, float duration);

namespace timeline {
inline float LerpUnclamped(float x, float y, float t) {
    return x + (y - x) * t;
}
inline engine::Vector2 LerpUnclamped(engine::Vector2 x, engine::Vector2 y, float t) {
    return engine::Vector2::LerpUnclamped(x, y, t);
}
inline engine::Vector3 LerpUnclamped(engine::Vector3 x, engine::Vector3 y, float t) {
    return engine::Vector3::LerpUnclamped(x, y, t);
}
inline engine::Color LerpUnclamped(engine::Color x, engine::Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
}  // namespace timeline

}  // namespace zel::Animator
