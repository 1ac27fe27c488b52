#pragma once
// Keyframed curves: cubic Hermite between keys, clamped to the first and the
// last key's value outside them. A stored type ("OrrinEngine.AnimationCurve",
// its keys "OrrinEngine.Keyframe"), so templates and designer data carry it.
#include <initializer_list>
#include <vector>

#include "runtime/Collections.h"
#include "runtime/Object.h"

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;   // slope arriving at the key
    float outTangent = 0.0f;  // slope leaving the key
    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

class AnimationCurve final : public rt::Instance {
public:
    AnimationCurve() = default;
    // A curve over these keys (sorted by time here).
    static rt::Ref<AnimationCurve> Make(std::initializer_list<Keyframe> keys);
    // Flat tangents from (t0, v0) to (t1, v1): a smoothstep between them.
    static rt::Ref<AnimationCurve> EaseInOut(float t0, float v0, float t1, float v1);
    static rt::Ref<AnimationCurve> Linear(float t0, float v0, float t1, float v1);

    // The value at `time`. No keys give 0; one key its value; a NaN time NaN.
    float Evaluate(float time) const;

    size_t length() const noexcept { return keys.Count(); }
    std::vector<Keyframe> GetKeys() const;
    void SetKeys(std::vector<Keyframe> list);  // sorted by time
    // Inserts a key in time order; returns its index.
    size_t AddKey(Keyframe key);

    // The stored keys, in time order. Null or empty: the curve reads 0.
    rt::ArrayOf<Keyframe> keys;
};

}  // namespace engine
