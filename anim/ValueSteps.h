/*
 * Computes, for one target and one progress value at a time, what to write between a start and an
 * end. In the two generic bases SetProgress picks the start, calls LerpUnclamped and hands the
 * result to OnSet or Set, so a concrete step mostly supplies the reading and writing. With
 * isSetFrom off, the start is read from the target once and remembered, since later reads would
 * return the step's own output. The resets and ResetTarget decide when such starts are forgotten,
 * and the classes differ in this.
 */
#pragma once
// Steps that move one value of each target from a start to an end value:
// the generic value step StepTValue<T> (alpha, colour, positions, angles,
// scales, rect-transform anchored position and size, camera size, events),
// the position records with an optional height curve (PositionBaseStep<T>),
// and three that stand alone (AlphaStep, RectTransformAPOffset,
// RectTransformOffsetAP). Per-target arrays (froms, tos, datas) need one
// entry per target: a shorter one raises rt::IndexOutOfRangeException naming
// the step. A step does nothing for a target that lacks the part it writes.
// Main thread only.
#include <functional>
#include <optional>
#include <vector>

#include "anim/AnimatorSet.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace zel::Animator {

// ---- generic value steps -----------------------------------------------------

template <class T>
class StepTValue : public StepBase {
public:
    // Read only while isSetFrom is true; otherwise it may be empty without raising an error.
    rt::ArrayOf<T> froms;
    rt::ArrayOf<T> tos;
    bool isSetFrom = true;
    // Starts read from the targets, by target index. An empty optional means not read yet, which
    // keeps a real start of 0 apart from a missing one.
    std::vector<std::optional<T>> runingFroms;
    // Told the eased progress before each progress write.
    std::function<void(Target&, float)> onSetProgress;

    // Receives the final value for the target, from the resets as well as from SetProgress. It may
    // lie outside the range between start and end.
    virtual void OnSet(Target& target, const T& value) = 0;
    // The progress is not limited to 0..1 by SetProgress, so an implementation must cope with
    // values beyond both ends.
    virtual T LerpUnclamped(const T& from, const T& to, float t) = 0;
    // SetProgress asks for this only when isSetFrom is false and target i has no remembered start.
    virtual T GetValue(Target& target) = 0;

    // Empties the list for all targets, not just for i. With isSetFrom off nothing is written, and
    // the next SetProgress takes the target as it then stands.
    void ResetToStart(Target& target, int32_t i, int32_t) override {
        runingFroms.clear();
        if (isSetFrom) OnSet(target, From(i));
    }
    // Leaves the remembered starts in place, so a SetProgress that follows still runs from them
    // until ResetToStart or ResetTarget clears the list.
    void ResetToEnd(Target& target, int32_t i, int32_t) override { OnSet(target, To(i)); }
    void SetProgress(Target& target, int32_t i, float progress, int32_t n) override {
        // Called before any reading, so a change the callback makes to the target is seen when the
        // start is taken below.
        if (onSetProgress) onSetProgress(target, progress);
        T start{};
        if (isSetFrom) {
            start = From(i);
        } else if (!Helper::CheckValue(runingFroms, i, n, start)) {
            // Happens before the first OnSet of the run. With a start of 4 found here and an end
            // of 10, progress 0.5 gives 7 and progress 1 gives 10, however many calls lie between.
            start = GetValue(target);
            runingFroms[static_cast<size_t>(i)] = start;
        }
        OnSet(target, LerpUnclamped(start, To(i), progress));
    }
    // The new targets may be other objects under the same indices, so starts kept by index would
    // no longer belong to them.
    void ResetTarget(std::span<Target* const>) override { runingFroms.clear(); }

protected:
    // The signed index is checked before the cast, which would turn a negative one into a huge
    // number.
    T From(int32_t i) const {
        CheckIndex("froms", froms.Count(), i);
        return froms[static_cast<size_t>(i)];
    }
    T To(int32_t i) const {
        CheckIndex("tos", tos.Count(), i);
        return tos[static_cast<size_t>(i)];
    }
};

class StepFloat : public StepTValue<float> {
public:
    // Progress above 1 goes past the end: from 2 to 6 at t 1.25 the result is 7.
    float LerpUnclamped(const float& a, const float& b, float t) override { return a + (b - a) * t; }
};
class StepVector2 : public StepTValue<engine::Vector2> {
public:
    engine::Vector2 LerpUnclamped(const engine::Vector2& a, const engine::Vector2& b, float t) override {
        return engine::Vector2::LerpUnclamped(a, b, t);
    }
};
class StepVector3 : public StepTValue<engine::Vector3> {
public:
    engine::Vector3 LerpUnclamped(const engine::Vector3& a, const engine::Vector3& b, float t) override {
        return engine::Vector3::LerpUnclamped(a, b, t);
    }
};
class StepColor : public StepTValue<engine::Color> {
public:
    // Alpha is interpolated like the three colour channels, and no channel is clamped, so an
    // overshoot can leave 0..1.
    engine::Color LerpUnclamped(const engine::Color& a, const engine::Color& b, float t) override {
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
};

// Steps whose value goes to a designer-bound event.
template <class Base, class T>
class StepTValueEvent : public Base {
public:
    // Shared by all targets of the step.
    engine::Event<T> onSetValue;
    // Points into the step itself, so it must not be kept beyond the step's life.
    engine::Event<T>* setValue() { return &onSetValue; }
    // The event carries the value but not the target: with three targets it is raised three times
    // for one round of progress, and listeners cannot tell which target is meant.
    void OnSet(Target&, const T& value) override { onSetValue.Invoke(value); }
    // There is nothing to read back from an event, so with isSetFrom off the run starts from the
    // default value, such as 0 for a float.
    T GetValue(Target&) override { return T{}; }
};

class SetAlphaStep final : public StepFloat {
public:
    void OnSet(Target& t, const float& v) override { t.alpha(v); }
    float GetValue(Target& t) override { return t.alpha(); }
};

// Drives an engine animator by a float parameter: the target's first animator
// stops advancing by itself, plays `animName` (when set), takes the value as
// `parameterName` and is evaluated once with no time passing.
class AnimatorStep final : public StepFloat {
public:
    // When empty, Play is skipped and the animator stays in the state it is in.
    std::string animName;
    std::string parameterName = "Progress";
    void OnSet(Target& t, const float& v) override;
    float GetValue(Target& t) override;
};

class CameraOrthographicSize final : public StepFloat {
public:
    // When set, it receives the value in place of the camera. It does not affect GetValue.
    std::function<void(Target&, float)> onSetTarget;
    void OnSet(Target& t, const float& v) override;
    float GetValue(Target& t) override;
};

// One local position axis (0 x, 1 y, 2 z).
template <int Axis>
class PositionLAxisMoveStep : public StepFloat {
public:
    // When set, it replaces the write to the transform, and the value it gets is the single
    // coordinate.
    std::function<void(Target&, float)> onSetTarget;
    void OnSet(Target& t, const float& v) override {
        if (onSetTarget) return onSetTarget(t, v);
        if (engine::Transform* tr = t.transform()) {
            // The position is read afresh for each write, so the two other coordinates keep what
            // other steps or code put there. At (1, 2, 3) a write of 9 on axis 1 gives (1, 9, 3).
            engine::Vector3 p = tr->localPosition();
            p[Axis] = v;
            tr->localPosition(p);
        }
    }
    float GetValue(Target& t) override {
        engine::Transform* tr = t.transform();
        return tr ? tr->localPosition()[Axis] : 0.0f;
    }
};
class PositionLXMoveStep final : public PositionLAxisMoveStep<0> {};
class PositionLYMoveStep final : public PositionLAxisMoveStep<1> {};
class PositionLZMoveStep final : public PositionLAxisMoveStep<2> {};

// Shares reading and writing among the three rotation steps; a subclass only names its axis.
class RotationBase : public StepFloat {
public:
    // Used directly as a vector index, so it must be 0, 1 or 2 for x, y or z.
    virtual int32_t Index() const = 0;
    void OnSet(Target& t, const float& v) override;
    float GetValue(Target& t) override;
};
class RotationX final : public RotationBase {
public:
    int32_t Index() const override { return 0; }
};
class RotationY final : public RotationBase {
public:
    int32_t Index() const override { return 1; }
};
class RotationZ final : public RotationBase {
public:
    int32_t Index() const override { return 2; }
};

class TransformLS final : public StepFloat {
public:
    void OnSet(Target& t, const float& v) override;
    float GetValue(Target& t) override;
};

// One component (0 x, 1 y) of the anchored position (Size: of the size delta).
template <int Axis, bool Size>
class RectTransformAxisStep : public StepFloat {
public:
    // Reads the whole vector, changes one component and writes it back, so an x step and a y step
    // can run on the same element together. A size of (200, 80) given a width of 300 becomes (300,
    // 80).
    void OnSet(Target& t, const float& v) override {
        engine::RectTransform* r = t.rectTransform();
        if (!r) return;
        engine::Vector2 value = Size ? r->sizeDelta() : r->anchoredPosition();
        (Axis == 0 ? value.x : value.y) = v;
        if (Size)
            r->sizeDelta(value);
        else
            r->anchoredPosition(value);
    }
    // Picks the vector and the component by the same two template arguments as OnSet, so a start
    // read here fits what is written later.
    float GetValue(Target& t) override {
        engine::RectTransform* r = t.rectTransform();
        if (!r) return 0.0f;
        engine::Vector2 value = Size ? r->sizeDelta() : r->anchoredPosition();
        return Axis == 0 ? value.x : value.y;
    }
};
class RectTransformAPX final : public RectTransformAxisStep<0, false> {};
class RectTransformAPY final : public RectTransformAxisStep<1, false> {};
class RectTransformSizeX final : public RectTransformAxisStep<0, true> {};
class RectTransformSizeY final : public RectTransformAxisStep<1, true> {};

// Each takes its interpolation from the step base given as first argument and its output from
// StepTValueEvent; the second argument must be that base's value type.
class FloatEventStep final : public StepTValueEvent<StepFloat, float> {};
class Vector2EventStep final : public StepTValueEvent<StepVector2, engine::Vector2> {};
class Vector3EventStep final : public StepTValueEvent<StepVector3, engine::Vector3> {};
class ColorEventStep final : public StepTValueEvent<StepColor, engine::Color> {};

class RectTransformAP final : public StepVector2 {
public:
    void OnSet(Target& t, const engine::Vector2& v) override;
    engine::Vector2 GetValue(Target& t) override;
};
class RectTransformSize final : public StepVector2 {
public:
    void OnSet(Target& t, const engine::Vector2& v) override;
    engine::Vector2 GetValue(Target& t) override;
};
// Scale x and y, each along its own easing on top of the step's; z scale 1.
class TransformLSXY final : public StepVector2 {
public:
    TransformLSXY();
    // A null easing means that its axis follows the step's own progress.
    rt::Ref<EaseType> easingX;
    rt::Ref<EaseType> easingY;
    engine::Vector2 LerpUnclamped(const engine::Vector2& a, const engine::Vector2& b, float t) override;
    void OnSet(Target& t, const engine::Vector2& v) override;
    engine::Vector2 GetValue(Target& t) override;
};

class PositionMoveStep final : public StepVector3 {
public:
    // Takes the place of the transform write when set; a start is still read from the world
    // position.
    std::function<void(Target&, const engine::Vector3&)> onSetTarget;
    void OnSet(Target& t, const engine::Vector3& v) override;
    engine::Vector3 GetValue(Target& t) override;
};
class PositionLMoveStep final : public StepVector3 {
public:
    // Like the callback of PositionMoveStep, but the vector it gets is in local space.
    std::function<void(Target&, const engine::Vector3&)> onSetTarget;
    void OnSet(Target& t, const engine::Vector3& v) override;
    engine::Vector3 GetValue(Target& t) override;
};
class RotationXYZ final : public StepVector3 {
public:
    void OnSet(Target& t, const engine::Vector3& v) override;
    engine::Vector3 GetValue(Target& t) override;
};
class TransformLSXYZ final : public StepVector3 {
public:
    void OnSet(Target& t, const engine::Vector3& v) override;
    engine::Vector3 GetValue(Target& t) override;
};

class SetColorStep final : public StepColor {
public:
    void OnSet(Target& t, const engine::Color& v) override { t.color(v); }
    engine::Color GetValue(Target& t) override { return t.color(); }
};

// ---- position records --------------------------------------------------------

template <class T>
class PositionData : public rt::Instance {
public:
    // Ignored when isSetFrom is false, in favour of the place where the target is found.
    T from{};
    bool isSetFrom = true;
    T to{};
    bool isCurve = false;
    // Used only if isCurve is also true; a null curve with isCurve set gives plain straight
    // movement.
    rt::Ref<engine::AnimationCurve> curve;
    // The start is kept in the record, not in a list on the step, so one record placed in two
    // slots of `datas` would share a single start.
    std::optional<T> runingFromPoint;
};

template <class T>
class PositionBaseStep : public StepBase {
public:
    // The implementations below return a record that the step holds until the next getData call,
    // so a caller should finish with one record before asking for another.
    virtual PositionData<T>& getData(int32_t targetIndex) = 0;
    virtual void Set(Target& target, const T& value) = 0;
    virtual T Get(Target& target) = 0;
    // `curveValue` has a meaning only when `isCurve` is true; otherwise SetProgress passes 0 for
    // it.
    virtual void LerpUnclamped(const T& from, const T& to, T& value, float progress, bool isCurve,
                               float curveValue) = 0;

    // Forgets only the start in this target's record, unlike StepTValue, which clears the starts
    // of all targets at once.
    void ResetToStart(Target& target, int32_t i, int32_t) override {
        PositionData<T>& r = getData(i);
        r.runingFromPoint.reset();
        if (r.isSetFrom) Set(target, r.from);
    }
    // The end is written as it stands and the curve is not consulted, so the target arrives
    // exactly even if the curve ends at another value than 1.
    void ResetToEnd(Target& target, int32_t i, int32_t) override {
        PositionData<T>& r = getData(i);
        r.runingFromPoint.reset();
        Set(target, r.to);
    }
    void SetProgress(Target& target, int32_t i, float p, int32_t) override {
        PositionData<T>& r = getData(i);
        T start = r.from;
        if (!r.isSetFrom) {
            // Read once, before the first Set of the run, and reused until one of the resets drops
            // it.
            if (!r.runingFromPoint) r.runingFromPoint = Get(target);
            start = *r.runingFromPoint;
        }
        // Both conditions are needed: the flag is the switch, and the test of `curve` guards the
        // Evaluate call on the next line.
        const bool curved = r.isCurve && r.curve;
        const float curveValue = curved ? r.curve->Evaluate(p) : 0.0f;
        T value{};
        LerpUnclamped(start, r.to, value, p, curved, curveValue);
        Set(target, value);
    }
};

class PositionV2Step : public PositionBaseStep<engine::Vector2> {
public:
    class Data final : public PositionData<engine::Vector2> {};
    rt::ArrayOf<rt::Ref<Data>> datas;

    PositionData<engine::Vector2>& getData(int32_t targetIndex) override;
    void LerpUnclamped(const engine::Vector2& a, const engine::Vector2& b, engine::Vector2& value, float p,
                       bool isCurve, float curveValue) override;
    // An overload without a curve for callers that need plain interpolation. It uses no state of
    // the step, and SetProgress calls the longer one instead.
    static void LerpUnclamped(const engine::Vector2& a, const engine::Vector2& b, engine::Vector2& value,
                              float t) {
        value = engine::Vector2::LerpUnclamped(a, b, t);
    }

private:
    rt::Ref<Data> held_;  // the record in use, kept alive for the call
};

class PositionV3Step : public PositionBaseStep<engine::Vector3> {
public:
    class Data final : public PositionData<engine::Vector3> {};
    rt::ArrayOf<rt::Ref<Data>> datas;

    PositionData<engine::Vector3>& getData(int32_t targetIndex) override;
    void LerpUnclamped(const engine::Vector3& a, const engine::Vector3& b, engine::Vector3& value, float p,
                       bool isCurve, float curveValue) override;
    static void LerpUnclamped(const engine::Vector3& a, const engine::Vector3& b, engine::Vector3& value,
                              float t) {
        value = engine::Vector3::LerpUnclamped(a, b, t);
    }
    // x and z interpolated, y 0.
    static void LerpUnclampedXZ(const engine::Vector3& a, const engine::Vector3& b, engine::Vector3& value,
                                float t) {
        value = {a.x + (b.x - a.x) * t, 0.0f, a.z + (b.z - a.z) * t};
    }

private:
    // Keeps the record returned by getData alive, as in PositionV2Step.
    rt::Ref<Data> held_;
};

class PositionStep final : public PositionV3Step {
public:
    // True uses the world position, false the local one, for reading the start as well as for
    // writing.
    bool isWorldPosition = true;
    void Set(Target& t, const engine::Vector3& v) override;
    engine::Vector3 Get(Target& t) override;
};

class RectTransformAPCurve final : public PositionV2Step {
public:
    void Set(Target& t, const engine::Vector2& v) override;
    engine::Vector2 Get(Target& t) override;
};

// ---- steps of their own ------------------------------------------------------

class AlphaStep final : public StepBase {
public:
    AlphaStep();
    bool isSetFrom = true;
    // With isSetFrom off this is not asked, and the alpha found on the target is used.
    rt::Ref<FloatVariable> from;
    rt::Ref<FloatVariable> to;
    // Filled only while isSetFrom is false; both resets of this step empty it.
    std::vector<std::optional<float>> runingFroms;

    void ResetToStart(Target& target, int32_t i, int32_t n) override;
    void ResetToEnd(Target& target, int32_t i, int32_t n) override;
    void SetProgress(Target& target, int32_t i, float progress, int32_t n) override;
    void ResetTarget(std::span<Target* const>) override { runingFroms.clear(); }
};

// Arrives at the place where the element was first found, from an offset.
class RectTransformAPOffset final : public StepBase {
public:
    // The resting places by target index, recorded by ResetToStart or SetProgress, whichever comes
    // first, and given up one at a time by ResetToEnd.
    std::vector<std::optional<engine::Vector2>> runingFroms;
    float offsetX = 0.0f;
    float offsetY = 0.0f;

    void ResetToStart(Target& target, int32_t i, int32_t n) override;
    void ResetToEnd(Target& target, int32_t i, int32_t n) override;
    void SetProgress(Target& target, int32_t i, float progress, int32_t n) override;
    void ResetTarget(std::span<Target* const>) override { runingFroms.clear(); }

protected:
    // A step that is switched on again must read the resting places anew, since elements may have
    // been moved in the meantime.
    void OnDisable() override { runingFroms.clear(); }
};

// Leaves the place where the element was first found, by an offset.
class RectTransformOffsetAP final : public StepBase {
public:
    RectTransformOffsetAP();
    // Here ResetToStart gives up a record and ResetToEnd keeps it, the reverse of
    // RectTransformAPOffset, because this step ends away from the resting place.
    std::vector<std::optional<engine::Vector2>> runingFroms;
    rt::Ref<FloatVariable> offsetX;
    rt::Ref<FloatVariable> offsetY;
    // Scratch space for the offset of the target in hand. It is filled again before each use, so
    // nothing carries over between calls.
    engine::Vector2 Temp;

    void ResetToStart(Target& target, int32_t i, int32_t n) override;
    void ResetToEnd(Target& target, int32_t i, int32_t n) override;
    void SetProgress(Target& target, int32_t i, float progress, int32_t n) override;
    void ResetTarget(std::span<Target* const>) override { runingFroms.clear(); }

protected:
    void OnDisable() override { runingFroms.clear(); }
};

}  // namespace zel::Animator
