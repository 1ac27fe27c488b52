#pragma once
// A small tween of a factor 0..1 over a duration, eased, played once, looped
// or ping-ponged. Stepped by hand with the frame time.
#include <cstdint>
#include <functional>

namespace ZEL {

class Tweener {
public:
    enum class Method : int32_t {
        Linear = 0,
        EaseIn = 1,
        EaseOut = 2,
        EaseInOut = 3,
        BounceIn = 4,
        BounceOut = 5
    };
    enum class Style : int32_t { Once = 0, Loop = 1, PingPong = 2 };
    // Called with the eased value and whether a Once tween has ended.
    using UpdateFn = std::function<void(float value, bool finished)>;

    Method method = Method::Linear;
    Style style = Style::Once;
    float duration = 1.0f;
    UpdateFn OnUpdate;
    bool enabled = true;

    // Advances by `deltaTime` seconds (0 for a time below 0 or not finite)
    // and samples. A stopped tween does nothing.
    void Update(float deltaTime);
    void Sample(float factor, bool isFinished);
    // Starts playing forwards or backwards from where it is.
    void Play(bool forward);
    // Back to the start of the current direction, sampled there.
    void ResetToBeginning();
    // Reverses the direction and plays.
    void Toggle();
    float tweenFactor() const noexcept { return mFactor; }
    void tweenFactor(float value);  // clamped to 0..1 (NaN is 0)
    // Amount of factor per second, negative while playing backwards.
    float amountPerDelta();

    static float Ease(Method method, float factor);
    static float Bounce(float factor);

private:
    float mDuration = 0.0f;
    float mAmountPerDelta = 1000.0f;
    float mFactor = 0.0f;
};

}  // namespace ZEL
