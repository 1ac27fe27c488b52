/*
 * Moves a factor between 0 and 1 over time and hands its eased value to a callback. Update
 * advances the factor by a signed rate, applies the style at the ends and calls Sample, which
 * eases and reports. The sign of the rate is the direction of play, shared by Play, Toggle,
 * ResetToBeginning and the ping-pong turn.
 */
#include "uiinput/richtext/Tweener.h"

#include <cmath>
#include <numbers>

namespace ZEL {

float Tweener::amountPerDelta() {
    if (mDuration != duration) {
        mDuration = duration;
        // A duration of 0 or below (or not a number) ends at once.
        const float a = duration > 0.0f ? std::fabs(1.0f / duration) : 1000.0f;
        // The old sign is kept, so a new duration during a backward run does not turn it round.
        mAmountPerDelta = std::isfinite(a) ? (mAmountPerDelta < 0.0f ? -a : a) : 1000.0f;
    }
    return mAmountPerDelta;
}

void Tweener::Update(float deltaTime) {
    if (!enabled) return;
    // A bad time step counts as 0: the factor stays, but the callback still runs.
    if (!(deltaTime > 0.0f) || !std::isfinite(deltaTime)) deltaTime = 0.0f;
    const float amount = amountPerDelta();
    float f = mFactor + amount * deltaTime;
    if (!std::isfinite(f)) f = mFactor;
    if (style == Style::Loop) {
        // Wraps both ways: 1.25 becomes 0.25 and -0.25 becomes 0.75.
        if (f > 1.0f || f < 0.0f) f -= std::floor(f);
    } else if (style == Style::PingPong) {
        if (f > 1.0f || f < 0.0f) {
            // Folded over a period of 2: rising on [0, 1], falling on (1, 2).
            float g = std::fmod(f, 2.0f);
            if (g < 0.0f) g += 2.0f;
            // 1.25 folds to 0.75 and the direction flips; 2.25 has turned twice, so it gives 0.25
            // with the direction kept.
            if (g > 1.0f) {
                f = 2.0f - g;
                mAmountPerDelta = -mAmountPerDelta;
            } else {
                f = g;
            }
        }
    }
    // Ends only once the factor has passed an end; landing exactly on 1 takes one more step.
    if (style == Style::Once && (f > 1.0f || f < 0.0f)) {
        mFactor = f > 1.0f ? 1.0f : 0.0f;
        Sample(mFactor, true);
        enabled = false;
        return;
    }
    mFactor = f;
    Sample(mFactor, false);
}

void Tweener::Sample(float factor, bool isFinished) {
    const float v = Ease(method, factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor));
    if (OnUpdate) OnUpdate(v, isFinished);
}

// Four arcs of one parabola, shifted so that neighbours meet at 1: at f = 1 the last gives
// 0.015625 + 0.984375.
float Tweener::Bounce(float f) {
    if (f < 1.0f / 2.75f) return 7.5625f * f * f;
    if (f < 2.0f / 2.75f) {
        f -= 1.5f / 2.75f;
        return 7.5625f * f * f + 0.75f;
    }
    if (f < 2.5f / 2.75f) {
        f -= 2.25f / 2.75f;
        return 7.5625f * f * f + 0.9375f;
    }
    f -= 2.625f / 2.75f;
    return 7.5625f * f * f + 0.984375f;
}

float Tweener::Ease(Method method, float f) {
    constexpr float pi = std::numbers::pi_v<float>;
    switch (method) {
        case Method::EaseIn:
            return 1.0f - std::sin((1.0f - f) * (pi * 0.5f));
        case Method::EaseOut:
            return std::sin(f * (pi * 0.5f));
        case Method::EaseInOut:
            return f - std::sin(f * (pi * 2.0f)) / (pi * 2.0f);
        case Method::BounceIn:
            return 1.0f - Bounce(1.0f - f);
        case Method::BounceOut:
            return Bounce(f);
        default:
            return f;
    }
}

void Tweener::Play(bool forward) {
    // Keeps the current factor, so playing resumes from where it stands.
    const float a = std::fabs(amountPerDelta());
    mAmountPerDelta = forward ? a : -a;
    enabled = true;
}

void Tweener::ResetToBeginning() {
    // The beginning depends on the direction: a backward tween starts at 1.
    mFactor = amountPerDelta() < 0.0f ? 1.0f : 0.0f;
    Sample(mFactor, false);
}

void Tweener::Toggle() {
    // Read through amountPerDelta so that a changed duration is applied before the sign flips.
    mAmountPerDelta = -amountPerDelta();
    enabled = true;
}

void Tweener::tweenFactor(float value) {
    // Written so that NaN fails the first test and gives 0.
    mFactor = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

}  // namespace ZEL
