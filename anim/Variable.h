#pragma once
// Step variables: one designer number (or a few) that give each target of an
// animation target its own value, so one step can stagger delays, durations,
// offsets or end values over many targets.
//
//   Single  every target gets `from`
//   Offset  target i gets from + to * i
//   Range   from .. to spread evenly over the targets (unclamped)
//   Oneself target 0 `from`, target 1 `to`, target i >= 2 `appends[i - 2]`
// Main thread only.
#include <cstdint>
#include <span>

#include "engine/math/Vector.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"

namespace zel::Animator {

enum class VariableType : int32_t { Single = 0, Oneself = 1, Offset = 2, Range = 3 };

class Variable : public rt::Instance {
public:
    VariableType type = VariableType::Single;
    // Refits per-target values to a new target count; true when it changed them.
    virtual bool OnTargetNumChange(int32_t targetNum) = 0;
};

class FloatVariable final : public Variable {
public:
    float from = 0.0f;
    float to = 0.0f;
    rt::ArrayOf<float> appends;

    FloatVariable() = default;
    explicit FloatVariable(float startValue) : from(startValue) {}

    float value() const noexcept { return from; }
    void value(float v) noexcept { from = v; }
    void SetValue(float v) {
        from = v;
        type = VariableType::Single;
    }
    void SetOffsetType(float startValue, float offset) {
        from = startValue;
        to = offset;
        type = VariableType::Offset;
    }
    // Needs at least two values (rt::ArgumentException otherwise).
    void SetOneself(std::span<const float> values);

    // The first target's value inline (the usual case); the others out of line.
    float GetValue(int32_t targetIndex, int32_t targetNum) {
        if (targetIndex <= 0) return from;
        return GetValueOf(targetIndex, targetNum);
    }
    float GetMaxValue(int32_t targetNum) const;
    bool OnTargetNumChange(int32_t targetNum) override;

private:
    float GetValueOf(int32_t targetIndex, int32_t targetNum);
};

template <class T>
class TVariable : public Variable {
public:
    T from{};
    T to{};
    rt::ArrayOf<T> appends;

    TVariable() = default;
    explicit TVariable(T startValue) : from(startValue) {}

    virtual T GetOffset(int32_t targetIndex) const = 0;
    virtual T LerpUnclamped(float t) const = 0;

    // An Oneself index past the stored values reads the last stored value
    // (`to` when nothing is appended).
    T GetValue(int32_t targetIndex, int32_t targetNum) const {
        if (targetIndex <= 0) return from;
        switch (type) {
            case VariableType::Offset: return GetOffset(targetIndex);
            case VariableType::Oneself: {
                if (targetIndex == 1) return to;
                const size_t k = static_cast<size_t>(targetIndex - 2);
                const size_t n = appends.Count();
                if (k < n) return appends[k];
                return n ? appends[n - 1] : to;
            }
            case VariableType::Single: return from;
            default:
                // One target (or none) has only index 0, which is `from`.
                if (targetNum <= 1) return from;
                return LerpUnclamped(static_cast<float>(targetIndex) / static_cast<float>(targetNum - 1));
        }
    }
    bool OnTargetNumChange(int32_t) override { return false; }
};

class Float2Variable final : public TVariable<engine::Vector2> {
public:
    using TVariable::TVariable;
    engine::Vector2 GetOffset(int32_t i) const override { return from + to * static_cast<float>(i); }
    engine::Vector2 LerpUnclamped(float t) const override { return engine::Vector2::LerpUnclamped(from, to, t); }
};

class Float3Variable final : public TVariable<engine::Vector3> {
public:
    using TVariable::TVariable;
    engine::Vector3 GetOffset(int32_t i) const override { return from + to * static_cast<float>(i); }
    engine::Vector3 LerpUnclamped(float t) const override { return engine::Vector3::LerpUnclamped(from, to, t); }
};

}  // namespace zel::Animator
