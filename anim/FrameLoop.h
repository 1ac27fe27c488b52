#pragma once
// The looping frame step shared by the frame players: a negative index
// becomes 0, min(1 s, frame time) is added to the gathered time, and each
// whole step length advances one frame (several may be skipped; the rest is
// kept), wrapping to 0 after the last. A step length of 0 or less, or not a
// number, counts as 0.01 s.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace BF::frameloop {

inline float StepLength(float s) {
    return s > 0.0f && std::isfinite(s) ? s : 0.01f;
}

// Returns the index before the step; `frameIndex` and `mDelta` move on.
inline int32_t Step(int32_t& frameIndex, float& mDelta, float step, float frameTime, size_t count) {
    const int32_t kept = frameIndex;
    if (count == 0) return kept;
    if (frameIndex < 0) frameIndex = 0;
    const float dt = frameTime < 1.0f ? (frameTime > 0.0f ? frameTime : 0.0f) : 1.0f;
    mDelta += dt;
    step = StepLength(step);
    // Whole steps at once, bounded however small the step: the count of
    // steps only matters modulo the frame count.
    if (mDelta >= step) {
        const double d = double(mDelta), len = double(step);
        const double rest = std::fmod(d, len);
        const double steps = std::round((d - rest) / len);
        const int64_t advance = int64_t(std::fmod(steps, double(count)));
        mDelta = float(rest);
        if (mDelta >= step || mDelta < 0.0f) mDelta = 0.0f;  // rounding at the edge
        frameIndex = int32_t((int64_t(frameIndex) + advance) % int64_t(count));
    }
    return kept;
}

}  // namespace BF::frameloop
