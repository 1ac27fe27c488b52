/*
 * Builds, edits and evaluates keyframed curves. The factories and AddKey go through SetKeys, which
 * sorts the keys and stores them in a new array. Evaluate relies on that order: it clamps outside
 * the keys, finds the surrounding pair by binary search and blends their values and slopes. The
 * registration at the end exposes the types and their fields to the runtime.
 */
#include "engine/math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/Builder.h"

namespace engine {

rt::Ref<AnimationCurve> AnimationCurve::Make(std::initializer_list<Keyframe> list) {
    rt::Ref<AnimationCurve> c = rt::New<AnimationCurve>();
    c->SetKeys(std::vector<Keyframe>(list));
    return c;
}

rt::Ref<AnimationCurve> AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return Make({{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}});
}

rt::Ref<AnimationCurve> AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Two keys at the same time have no slope; 0 avoids dividing by zero.
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Make({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

std::vector<Keyframe> AnimationCurve::GetKeys() const {
    std::vector<Keyframe> out;
    out.reserve(keys.Count());
    for (size_t i = 0; i < keys.Count(); ++i) out.push_back(keys[i]);
    return out;
}

void AnimationCurve::SetKeys(std::vector<Keyframe> list) {
    // Stable, so keys with equal times keep their given order, which AddKey's returned index
    // depends on.
    std::stable_sort(list.begin(), list.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    keys = rt::ArrayOf<Keyframe>::New(list.size());
    for (size_t i = 0; i < list.size(); ++i) keys.Set(i, list[i]);
}

size_t AnimationCurve::AddKey(Keyframe key) {
    std::vector<Keyframe> list = GetKeys();
    // Finds the place after any keys of equal time: adding time 1 to 0, 1, 1, 2 gives index 3.
    auto at = std::upper_bound(list.begin(), list.end(), key.time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    const size_t index = static_cast<size_t>(at - list.begin());
    list.insert(at, key);
    SetKeys(std::move(list));
    return index;
}

float AnimationCurve::Evaluate(float time) const {
    const size_t n = keys.Count();
    if (n == 0) return 0.0f;
    // A NaN would fail both clamp tests below, and a stepped segment would then return an ordinary
    // value.
    if (std::isnan(time)) return std::numeric_limits<float>::quiet_NaN();
    const Keyframe first = keys[0];
    if (n == 1 || time <= first.time) return first.value;
    const Keyframe last = keys[n - 1];
    if (time >= last.time) return last.value;
    // The last key at or before `time` (keys are in time order; on unsorted
    // data the search still ends inside the array).
    size_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (keys[mid].time <= time) lo = mid;
        else hi = mid;
    }
    const Keyframe a = keys[lo];
    const Keyframe b = keys[hi];
    const float dt = b.time - a.time;
    // Written as a negation so that a NaN difference is caught along with zero and negative ones.
    if (!(dt > 0.0f)) return b.value;
    // An infinite tangent holds the value until the next key (a step).
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    // Position within the segment, 0 to 1. The slopes are per unit of time, so they are multiplied
    // by dt below. With flat tangents from 0 to 1, s = 0.25 gives h01 = 0.15625.
    const float s = (time - a.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    const float h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace engine

DURU_REGISTER_TYPES(RegisterAnimationCurve) {
    using engine::AnimationCurve;
    using engine::Keyframe;
    rt::Class<Keyframe>(m, "OrrinEngine.Keyframe")
        .Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inTangent", &Keyframe::inTangent)
        .Field("outTangent", &Keyframe::outTangent);
    rt::Class<AnimationCurve>(m, "OrrinEngine.AnimationCurve")
        .Serializable()
        .Field("keys", &AnimationCurve::keys)
        .Method("Evaluate", &AnimationCurve::Evaluate);
}
