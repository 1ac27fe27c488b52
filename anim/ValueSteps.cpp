/*
 * Writes step values into the engine parts of a target, reads them back as start values, and
 * registers the step types by name. The value steps answer the OnSet and GetValue calls that
 * StepTValue makes, and the position steps answer getData, LerpUnclamped, Set and Get for
 * PositionBaseStep. AlphaStep and the two rect offset steps run their own resets and progress over
 * a list of remembered starts. An engine part is fetched from the target in the call that uses it
 * and checked for null, so no part pointer outlives a call.
 */
#include "anim/ValueSteps.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/TypeErrors.h"

namespace zel::Animator {

// The order matters: Play puts the named state back at its beginning, SetFloat then supplies the
// value, and the step of zero time comes last so that the pose is evaluated with both in place.
// Since autoAdvance is switched off here, the value alone decides the pose.
void AnimatorStep::OnSet(Target& t, const float& v) {
    engine::Animator* a = t.animator();
    if (!a) return;
    a->autoAdvance = false;
    if (!animName.empty()) a->Play(animName, -1, 0.0f);
    a->SetFloat(parameterName, v);
    a->Step(0.0f);
}
// Gives the parameter's present value as the start when isSetFrom is false; a target without an
// animator starts from 0.
float AnimatorStep::GetValue(Target& t) {
    engine::Animator* a = t.animator();
    return a ? a->GetFloat(parameterName) : 0.0f;
}

// A bound onSetTarget takes the whole write over, and the camera is then not touched here. Code
// that binds it must apply the size itself if it wants the camera to change.
void CameraOrthographicSize::OnSet(Target& t, const float& v) {
    if (onSetTarget) return onSetTarget(t, v);
    if (engine::Camera* c = t.camera()) c->orthographicSize(v);
}
// Reads the camera even when onSetTarget handles the writes, so a start taken from the target is
// the camera's own size.
float CameraOrthographicSize::GetValue(Target& t) {
    engine::Camera* c = t.camera();
    return c ? c->orthographicSize() : 0.0f;
}

// The two other angles are written as 0, not kept: a RotationZ write of 30 on angles (10, 20, 5)
// leaves (0, 0, 30). Two of these steps on one transform therefore overwrite each other;
// RotationXYZ writes three angles together.
void RotationBase::OnSet(Target& t, const float& v) {
    engine::Transform* tr = t.transform();
    if (!tr) return;
    engine::Vector3 e{};
    e[Index()] = v;
    tr->localEulerAngles(e);
}
// Reads just the axis that OnSet writes, as the engine reports it in local Euler angles.
float RotationBase::GetValue(Target& t) {
    engine::Transform* tr = t.transform();
    return tr ? tr->localEulerAngles()[Index()] : 0.0f;
}

void TransformLS::OnSet(Target& t, const float& v) {
    if (engine::Transform* tr = t.transform()) tr->localScale({v, v, v});
}
// The x scale stands for all three axes. A target scaled (2, 3, 1) starts from 2, and the first
// write makes it uniform.
float TransformLS::GetValue(Target& t) {
    engine::Transform* tr = t.transform();
    return tr ? tr->localScale().x : 0.0f;
}

void RectTransformAP::OnSet(Target& t, const engine::Vector2& v) {
    if (engine::RectTransform* r = t.rectTransform()) r->anchoredPosition(v);
}
engine::Vector2 RectTransformAP::GetValue(Target& t) {
    engine::RectTransform* r = t.rectTransform();
    return r ? r->anchoredPosition() : engine::Vector2{};
}
void RectTransformSize::OnSet(Target& t, const engine::Vector2& v) {
    if (engine::RectTransform* r = t.rectTransform()) r->sizeDelta(v);
}
engine::Vector2 RectTransformSize::GetValue(Target& t) {
    engine::RectTransform* r = t.rectTransform();
    return r ? r->sizeDelta() : engine::Vector2{};
}

// Both easings exist from the start, so they can be edited without being created first;
// LerpUnclamped still accepts null ones.
TransformLSXY::TransformLSXY() : easingX(rt::New<EaseType>()), easingY(rt::New<EaseType>()) {}
// The incoming t is passed through one easing for each axis, and a null easing leaves it as it is.
// From (1, 1) to (3, 2) at t 0.5, with easingX giving 0.25 and easingY null, the result is (1.5,
// 1.5).
engine::Vector2 TransformLSXY::LerpUnclamped(const engine::Vector2& a, const engine::Vector2& b, float t) {
    const float tx = easingX ? easingX->Get(t) : t;
    const float ty = easingY ? easingY->Get(t) : t;
    return {a.x + (b.x - a.x) * tx, a.y + (b.y - a.y) * ty};
}
void TransformLSXY::OnSet(Target& t, const engine::Vector2& v) {
    if (engine::Transform* tr = t.transform()) tr->localScale({v.x, v.y, 1.0f});
}
// The z scale is not carried along, because OnSet writes 1 there whatever it was before.
engine::Vector2 TransformLSXY::GetValue(Target& t) {
    engine::Transform* tr = t.transform();
    if (!tr) return {};
    const engine::Vector3 s = tr->localScale();
    return {s.x, s.y};
}

// As with the camera step, a bound onSetTarget replaces the write to the transform, while GetValue
// goes on reading the world position.
void PositionMoveStep::OnSet(Target& t, const engine::Vector3& v) {
    if (onSetTarget) return onSetTarget(t, v);
    if (engine::Transform* tr = t.transform()) tr->position(v);
}
engine::Vector3 PositionMoveStep::GetValue(Target& t) {
    engine::Transform* tr = t.transform();
    return tr ? tr->position() : engine::Vector3{};
}
// Same rule in local space: the callback receives the interpolated local position and nothing is
// written here.
void PositionLMoveStep::OnSet(Target& t, const engine::Vector3& v) {
    if (onSetTarget) return onSetTarget(t, v);
    if (engine::Transform* tr = t.transform()) tr->localPosition(v);
}
engine::Vector3 PositionLMoveStep::GetValue(Target& t) {
    engine::Transform* tr = t.transform();
    return tr ? tr->localPosition() : engine::Vector3{};
}
void RotationXYZ::OnSet(Target& t, const engine::Vector3& v) {
    if (engine::Transform* tr = t.transform()) tr->localEulerAngles(v);
}
engine::Vector3 RotationXYZ::GetValue(Target& t) {
    engine::Transform* tr = t.transform();
    return tr ? tr->localEulerAngles() : engine::Vector3{};
}
void TransformLSXYZ::OnSet(Target& t, const engine::Vector3& v) {
    if (engine::Transform* tr = t.transform()) tr->localScale(v);
}
engine::Vector3 TransformLSXYZ::GetValue(Target& t) {
    engine::Transform* tr = t.transform();
    return tr ? tr->localScale() : engine::Vector3{};
}

// ---- position records --------------------------------------------------------

namespace {
// Fetches record i for both position step types. The reference is copied into `held`, a member of
// the step, so the returned record stays alive even if `datas` is changed while the caller works
// on it. It is good until the next call on the same step puts another record into `held`.
template <class D>
D& RecordAt(const StepBase& step, const rt::ArrayOf<rt::Ref<D>>& datas, int32_t i, rt::Ref<D>& held) {
    // The index is checked while still signed; after the cast a negative i would be a huge number.
    step.CheckIndex("datas", datas.Count(), i);
    held = datas[static_cast<size_t>(i)];
    // A slot may exist and yet hold no record, which the index check does not notice. The message
    // names the step and the entry, so the bad slot can be found.
    if (!held)
        throw rt::NullReferenceException(step.Where() + ": datas entry " + std::to_string(i) + " is empty");
    return *held;
}
}  // namespace

PositionData<engine::Vector2>& PositionV2Step::getData(int32_t i) {
    return RecordAt(*this, datas, i, held_);
}
PositionData<engine::Vector3>& PositionV3Step::getData(int32_t i) {
    return RecordAt(*this, datas, i, held_);
}

// The curve replaces the progress of y alone, it is not added to it. From (0, 0) to (10, 4) with p
// 0.5 and a curve value of 1.5, the result is (5, 6). A curve that does not end at 1 leaves y off
// b.y at p 1, until ResetToEnd writes the end value exactly.
void PositionV2Step::LerpUnclamped(const engine::Vector2& a, const engine::Vector2& b, engine::Vector2& value,
                                   float p, bool isCurve, float curveValue) {
    const float ty = isCurve ? curveValue : p;
    value = {a.x + (b.x - a.x) * p, a.y + (b.y - a.y) * ty};
}

// Here y is the curved axis as well, while x and z follow p. From (0, 0, 0) to (10, 4, 20) with p
// 0.25 and a curve value of 0.5, the result is (2.5, 2, 5).
void PositionV3Step::LerpUnclamped(const engine::Vector3& a, const engine::Vector3& b, engine::Vector3& value,
                                   float p, bool isCurve, float curveValue) {
    const float ty = isCurve ? curveValue : p;
    value = {a.x + (b.x - a.x) * p, a.y + (b.y - a.y) * ty, a.z + (b.z - a.z) * p};
}

// Set and Get must use the same space, because a start read by Get is interpolated and handed back
// to Set. Changing isWorldPosition during a run would mix the two.
void PositionStep::Set(Target& t, const engine::Vector3& v) {
    engine::Transform* tr = t.transform();
    if (!tr) return;
    if (isWorldPosition)
        tr->position(v);
    else
        tr->localPosition(v);
}
engine::Vector3 PositionStep::Get(Target& t) {
    engine::Transform* tr = t.transform();
    if (!tr) return {};
    return isWorldPosition ? tr->position() : tr->localPosition();
}

void RectTransformAPCurve::Set(Target& t, const engine::Vector2& v) {
    if (engine::RectTransform* r = t.rectTransform()) r->anchoredPosition(v);
}
engine::Vector2 RectTransformAPCurve::Get(Target& t) {
    engine::RectTransform* r = t.rectTransform();
    return r ? r->anchoredPosition() : engine::Vector2{};
}

// ---- AlphaStep ---------------------------------------------------------------

AlphaStep::AlphaStep() : from(rt::New<FloatVariable>(0.0f)), to(rt::New<FloatVariable>(1.0f)) {}

// Clears the starts of all targets, not just that of target i. Without isSetFrom the alpha stays
// as it is, and the next SetProgress takes it as the new start.
void AlphaStep::ResetToStart(Target& target, int32_t i, int32_t n) {
    runingFroms.clear();
    if (isSetFrom) target.alpha(from ? from->GetValue(i, n) : 0.0f);
}
// Writes the end alpha directly, without interpolation. The starts are forgotten, so a later run
// with isSetFrom off begins at the alpha found then.
void AlphaStep::ResetToEnd(Target& target, int32_t i, int32_t n) {
    runingFroms.clear();
    target.alpha(to ? to->GetValue(i, n) : 1.0f);
}
// The start is either the `from` variable, asked again at each call, or the alpha the target had
// at the first call of the run. With a start of 0.2, an end of 1 and progress 0.5 the alpha
// becomes 0.6. A null variable counts as 0 for `from` and 1 for `to`.
void AlphaStep::SetProgress(Target& target, int32_t i, float progress, int32_t n) {
    float start = 0.0f;
    if (isSetFrom) {
        start = from ? from->GetValue(i, n) : 0.0f;
    } else if (!Helper::CheckValue(runingFroms, i, n, start)) {
        // Must be read before the write below; reading it again in later calls would take the
        // step's own output as the start.
        start = target.alpha();
        runingFroms[static_cast<size_t>(i)] = start;
    }
    const float end = to ? to->GetValue(i, n) : 1.0f;
    target.alpha(start + (end - start) * progress);
}

// ---- rect offsets ------------------------------------------------------------

namespace {
// The remembered anchored position of target i, taken from it the first time.
engine::Vector2 StartOf(std::vector<std::optional<engine::Vector2>>& starts, engine::RectTransform& r,
                        int32_t i, int32_t n) {
    engine::Vector2 start;
    // A failed lookup is followed by a write to slot i, so this relies on CheckValue having made
    // the list long enough for n targets.
    if (!Helper::CheckValue(starts, i, n, start)) {
        start = r.anchoredPosition();
        starts[static_cast<size_t>(i)] = start;
    }
    return start;
}
}  // namespace

// StartOf runs before the write, so the resting place is recorded before the element is moved off
// it. A second reset finds the record and lands on the same spot, so the offset does not add up.
void RectTransformAPOffset::ResetToStart(Target& target, int32_t i, int32_t n) {
    engine::RectTransform* r = target.rectTransform();
    if (!r) return;
    r->anchoredPosition(StartOf(runingFroms, *r, i, n) + engine::Vector2{offsetX, offsetY});
}
// Runs from the offset spot back to the resting place. With a resting place of (100, 50) and an
// offset of (0, -200), p 0 gives (100, -150), p 0.5 gives (100, -50) and p 1 gives (100, 50).
void RectTransformAPOffset::SetProgress(Target& target, int32_t i, float p, int32_t n) {
    engine::RectTransform* r = target.rectTransform();
    if (!r) return;
    const engine::Vector2 start = StartOf(runingFroms, *r, i, n);
    r->anchoredPosition(engine::Vector2::LerpUnclamped(start + engine::Vector2{offsetX, offsetY}, start, p));
}
// Does nothing when no start is remembered: the element has not been moved by this step, so there
// is no place to return it to.
void RectTransformAPOffset::ResetToEnd(Target& target, int32_t i, int32_t) {
    engine::RectTransform* r = target.rectTransform();
    engine::Vector2 start;
    if (!r || !Helper::GetValue(runingFroms, i, start)) return;
    r->anchoredPosition(start);
    // The element now stands at its resting place, so the record can go; the next run reads the
    // place again and follows a layout that has changed meanwhile.
    runingFroms[static_cast<size_t>(i)].reset();
}

RectTransformOffsetAP::RectTransformOffsetAP()
    : offsetX(rt::New<FloatVariable>(0.0f)), offsetY(rt::New<FloatVariable>(0.0f)) {}

// The offset grows with p: from (10, 20) with an offset of (0, 100), p 0.25 gives (10, 45). The
// offset variables are asked again at each call, and a null one counts as 0.
void RectTransformOffsetAP::SetProgress(Target& target, int32_t i, float p, int32_t n) {
    engine::RectTransform* r = target.rectTransform();
    if (!r) return;
    const engine::Vector2 start = StartOf(runingFroms, *r, i, n);
    Temp = {offsetX ? offsetX->GetValue(i, n) : 0.0f, offsetY ? offsetY->GetValue(i, n) : 0.0f};
    r->anchoredPosition(start + Temp * p);
}
// Keeps the record, unlike ResetToEnd of RectTransformAPOffset, because the element is now away
// from its resting place and ResetToStart still needs the way back.
void RectTransformOffsetAP::ResetToEnd(Target& target, int32_t i, int32_t n) {
    engine::RectTransform* r = target.rectTransform();
    engine::Vector2 start;
    if (!r || !Helper::GetValue(runingFroms, i, start)) return;
    Temp = {offsetX ? offsetX->GetValue(i, n) : 0.0f, offsetY ? offsetY->GetValue(i, n) : 0.0f};
    r->anchoredPosition(start + Temp);
}
// The way back to the resting place, after which the record is dropped. Without one the element is
// left where it is.
void RectTransformOffsetAP::ResetToStart(Target& target, int32_t i, int32_t) {
    engine::RectTransform* r = target.rectTransform();
    engine::Vector2 start;
    if (!r || !Helper::GetValue(runingFroms, i, start)) return;
    r->anchoredPosition(start);
    runingFroms[static_cast<size_t>(i)].reset();
}

}  // namespace zel::Animator

namespace {
using namespace zel::Animator;

// A concrete step class with nothing stored of its own.
template <class T, class B>
void PlainStep(rt::ModuleBuilder& m, std::string_view name) {
    engine::ComponentClass<T>(m, name).template Base<B>();
}

// Registers the fields that configure a value step. The remembered starts and the onSetProgress
// callback are left out, as they belong to a running step.
template <class T>
void ValueBase(rt::ModuleBuilder& m, std::string_view name) {
    engine::ComponentClass<T>(m, name)
        .template Base<StepBase>()
        .Abstract()
        .Field("froms", &T::froms)
        .Field("tos", &T::tos)
        .Field("isSetFrom", &T::isSetFrom);
}

// Names B as the base although the C++ class derives through StepTValueEvent; that template is not
// registered, so its onSetValue field is listed on the concrete class instead.
template <class T, class B>
void EventStep(rt::ModuleBuilder& m, std::string_view name) {
    engine::ComponentClass<T>(m, name).template Base<B>().Field("onSetValue", &T::onSetValue);
}

// Registers a record as a type nested in its step V. The start remembered in runingFromPoint is
// working state and is not listed as a field.
template <class D, class V>
void PositionRecord(rt::ModuleBuilder& m, std::string_view name) {
    rt::Class<D>(m, name)
        .template NestedIn<V>()
        .Serializable()
        .Field("from", &D::from)
        .Field("isSetFrom", &D::isSetFrom)
        .Field("to", &D::to)
        .Field("isCurve", &D::isCurve)
        .Field("curve", &D::curve);
}
}  // namespace

// Within this list a base is registered ahead of the steps that name it, as RotationBase is before
// RotationX; keep that order when adding a step.
DURU_REGISTER_TYPES(RegisterAnimatorValueSteps) {
    // One event type for each value type that the four event steps carry in onSetValue.
    engine::EventClass<engine::Event<float>>(m, "zel.Animator.FloatEvent");
    engine::EventClass<engine::Event<engine::Vector2>>(m, "zel.Animator.Vector2Event");
    engine::EventClass<engine::Event<engine::Vector3>>(m, "zel.Animator.Vector3Event");
    engine::EventClass<engine::Event<engine::Color>>(m, "zel.Animator.ColorEvent");

    ValueBase<StepFloat>(m, "zel.Animator.StepFloat");
    ValueBase<StepVector2>(m, "zel.Animator.StepVector2");
    ValueBase<StepVector3>(m, "zel.Animator.StepVector3");
    ValueBase<StepColor>(m, "zel.Animator.StepColor");

    PlainStep<SetAlphaStep, StepFloat>(m, "zel.Animator.SetAlphaStep");
    engine::ComponentClass<AnimatorStep>(m, "zel.Animator.AnimatorStep")
        .Base<StepFloat>()
        .Field("animName", &AnimatorStep::animName)
        .Field("parameterName", &AnimatorStep::parameterName);
    PlainStep<CameraOrthographicSize, StepFloat>(m, "zel.Animator.CameraOrthographicSize");
    // StepFloat is given as the base because the axis template between them is not registered; the
    // rect-transform axis steps below do the same.
    PlainStep<PositionLXMoveStep, StepFloat>(m, "zel.Animator.PositionLXMoveStep");
    PlainStep<PositionLYMoveStep, StepFloat>(m, "zel.Animator.PositionLYMoveStep");
    PlainStep<PositionLZMoveStep, StepFloat>(m, "zel.Animator.PositionLZMoveStep");
    engine::ComponentClass<RotationBase>(m, "zel.Animator.RotationBase").Base<StepFloat>().Abstract();
    PlainStep<RotationX, RotationBase>(m, "zel.Animator.RotationX");
    PlainStep<RotationY, RotationBase>(m, "zel.Animator.RotationY");
    PlainStep<RotationZ, RotationBase>(m, "zel.Animator.RotationZ");
    PlainStep<TransformLS, StepFloat>(m, "zel.Animator.TransformLS");
    PlainStep<RectTransformAPX, StepFloat>(m, "zel.Animator.RectTransformAPX");
    PlainStep<RectTransformAPY, StepFloat>(m, "zel.Animator.RectTransformAPY");
    PlainStep<RectTransformSizeX, StepFloat>(m, "zel.Animator.RectTransformSizeX");
    PlainStep<RectTransformSizeY, StepFloat>(m, "zel.Animator.RectTransformSizeY");
    EventStep<FloatEventStep, StepFloat>(m, "zel.Animator.FloatEventStep");
    PlainStep<RectTransformAP, StepVector2>(m, "zel.Animator.RectTransformAP");
    PlainStep<RectTransformSize, StepVector2>(m, "zel.Animator.RectTransformSize");
    // Spelled out since PlainStep registers no fields, and this step has two easings of its own.
    engine::ComponentClass<TransformLSXY>(m, "zel.Animator.TransformLSXY")
        .Base<StepVector2>()
        .Field("easingX", &TransformLSXY::easingX)
        .Field("easingY", &TransformLSXY::easingY);
    EventStep<Vector2EventStep, StepVector2>(m, "zel.Animator.Vector2EventStep");
    PlainStep<PositionMoveStep, StepVector3>(m, "zel.Animator.PositionMoveStep");
    PlainStep<PositionLMoveStep, StepVector3>(m, "zel.Animator.PositionLMoveStep");
    PlainStep<RotationXYZ, StepVector3>(m, "zel.Animator.RotationXYZ");
    PlainStep<TransformLSXYZ, StepVector3>(m, "zel.Animator.TransformLSXYZ");
    EventStep<Vector3EventStep, StepVector3>(m, "zel.Animator.Vector3EventStep");
    PlainStep<SetColorStep, StepColor>(m, "zel.Animator.SetColorStep");
    EventStep<ColorEventStep, StepColor>(m, "zel.Animator.ColorEventStep");

    engine::ComponentClass<PositionV2Step>(m, "zel.Animator.PositionV2Step")
        .Base<StepBase>()
        .Abstract()
        .Field("datas", &PositionV2Step::datas);
    engine::ComponentClass<PositionV3Step>(m, "zel.Animator.PositionV3Step")
        .Base<StepBase>()
        .Abstract()
        .Field("datas", &PositionV3Step::datas);
    PositionRecord<PositionV2Step::Data, PositionV2Step>(m, "zel.Animator.PositionV2Step+Data");
    PositionRecord<PositionV3Step::Data, PositionV3Step>(m, "zel.Animator.PositionV3Step+Data");
    engine::ComponentClass<PositionStep>(m, "zel.Animator.PositionStep")
        .Base<PositionV3Step>()
        .Field("isWorldPosition", &PositionStep::isWorldPosition);
    // Needs no fields of its own: its records come from the `datas` field of PositionV2Step.
    PlainStep<RectTransformAPCurve, PositionV2Step>(m, "zel.Animator.RectTransformAPCurve");

    // One pair of variables serves all targets, where the value steps have an array entry for
    // each.
    engine::ComponentClass<AlphaStep>(m, "zel.Animator.AlphaStep")
        .Base<StepBase>()
        .Field("isSetFrom", &AlphaStep::isSetFrom)
        .Field("from", &AlphaStep::from)
        .Field("to", &AlphaStep::to);
    engine::ComponentClass<RectTransformAPOffset>(m, "zel.Animator.RectTransformAPOffset")
        .Base<StepBase>()
        .Field("offsetX", &RectTransformAPOffset::offsetX)
        .Field("offsetY", &RectTransformAPOffset::offsetY);
    // These offsets are variables that can differ by target, while those of RectTransformAPOffset
    // above are plain numbers.
    engine::ComponentClass<RectTransformOffsetAP>(m, "zel.Animator.RectTransformOffsetAP")
        .Base<StepBase>()
        .Field("offsetX", &RectTransformOffsetAP::offsetX)
        .Field("offsetY", &RectTransformOffsetAP::offsetY);
}
