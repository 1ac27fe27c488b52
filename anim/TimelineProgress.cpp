#include "anim/TimelineProgress.h"

#include <cmath>

namespace zel::Animator {

namespace {
// Restart wraps by subtracting one repetition at a time in float, as the
// clips' data was made with; when more passes than this would be needed (a
// clip of many repetitions, or a time far outside it) the rest is one exact
// remainder, so a frame's cost stays bounded whatever the loop count.
constexpr int32_t MaxRestartPasses = 16;
}  // namespace

float TimelineProgressByLoop(LoopType loopType, int32_t loopCount, float time, float duration) {
    // No length (0, negative or NaN): the clip is over at once.
    if (!(duration > 0.0f)) return 1.0f;
    if (loopCount <= 0 || loopType == LoopType::None) return time / duration;
    const float d = duration / static_cast<float>(loopCount);
    if (!(d > 0.0f)) return 1.0f;
    switch (loopType) {
        case LoopType::Incremental:
            return time / d;
        case LoopType::Restart: {
            if (time / d > static_cast<float>(MaxRestartPasses)) return std::fmod(time, d) / d;
            for (int32_t pass = 0; time >= d; ++pass) {
                const float next = time - d;
                if (pass == MaxRestartPasses || next == time) {
                    time = std::fmod(time, d);
                    break;
                }
                time = next;
            }
            return time / d;
        }
        case LoopType::Yoyo: {
            const float k = std::trunc(time / d);
            const float f = (time - d * k) / d;
            return std::fmod(k, 2.0f) == 0.0f ? f : 1.0f - f;
        }
        default:
            // A value outside the enumeration: as no loop.
            return time / duration;
    }
}

}  // namespace zel::Animator
