#include "anim/EffectSteps.h"

#include "anim/Easing.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Random.h"
#include "engine/render/Material.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace zel::Animator {

namespace {

engine::Vector3 Lerp(const engine::Vector3& a, const engine::Vector3& b, float t) {
    return engine::Vector3::LerpUnclamped(a, b, t);
}

// The slot of target i, the array grown to n entries (made once a play).
template <class T>
std::optional<T>& SlotOf(std::vector<std::optional<T>>& v, int32_t i, int32_t n) {
    const size_t need = size_t(std::max(n, i + 1));
    if (v.size() < need) v.resize(need);
    return v[size_t(i)];
}

}  // namespace

// ---- pulse --------------------------------------------------------------------------

PulseStep::Data PulseStep::Data::From(engine::Transform& t) {
    return {t.localScale(), t.localEulerAngles()};
}

void PulseStep::Data::Set(Target& target) const {
    if (engine::Transform* t = target.transform()) {
        t->localScale(scale);
        t->localEulerAngles(eulerAngles);
    }
}

PulseStep::PulseStep() : scales(rt::New<FloatVariable>(1.25f)), rotations(rt::New<FloatVariable>(0.0f)) {
    duration->from = 0.2f;
}

void PulseStep::Restore(Target& t, int32_t i) {
    if (isSetFrom && i >= 0 && size_t(i) < startValue.Count()) {
        startValue[size_t(i)].Set(t);
        return;
    }
    if (i >= 0 && size_t(i) < runningValue.size() && runningValue[size_t(i)]) {
        runningValue[size_t(i)]->Set(t);
        runningValue[size_t(i)].reset();
    }
}

void PulseStep::ResetToStart(Target& t, int32_t i, int32_t) {
    Restore(t, i);
}
void PulseStep::ResetToEnd(Target& t, int32_t i, int32_t) {
    Restore(t, i);
}

void PulseStep::SetProgress(Target& t, int32_t i, float p, int32_t n) {
    engine::Transform* tr = t.transform();
    if (!tr) return;
    Data base;
    if (isSetFrom && size_t(i) < startValue.Count()) {
        base = startValue[size_t(i)];
    } else {
        auto& slot = SlotOf(runningValue, i, n);
        if (!slot) slot = Data::From(*tr);
        base = *slot;
    }
    const float s = scales ? scales->GetValue(i, n) : 1.25f;
    const float r = rotations ? rotations->GetValue(i, n) : 0.0f;
    const engine::Vector3 big = base.scale * s;
    const engine::Vector3 turned = base.eulerAngles + engine::Vector3(0.0f, 0.0f, r);
    if (p < 0.5f) {
        const float a = Easing::SineEaseOut(2.0f * p, 0.0f, 1.0f, 1.0f);
        tr->localScale(Lerp(base.scale, big, a));
        tr->localEulerAngles(Lerp(base.eulerAngles, turned, a));
    } else {
        const float a = Easing::SineEaseIn(2.0f * (p - 0.5f), 0.0f, 1.0f, 1.0f);
        tr->localScale(Lerp(big, base.scale, a));
        tr->localEulerAngles(Lerp(turned, base.eulerAngles, a));
    }
}

void PulseStep::ResetTarget(std::span<Target* const>) {
    runningValue.clear();
}

// ---- pop ----------------------------------------------------------------------------

engine::AnimationCurve& PopStep::s_animCurve() {
    static const rt::Ref<engine::AnimationCurve> curve = engine::AnimationCurve::Make(
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.66f, 1.22f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});
    return *curve;
}

std::optional<engine::Vector3>& PopStep::Remember(Target& t, int32_t i, int32_t n) {
    auto& slot = SlotOf(running, i, n);
    if (!slot) {
        if (engine::Transform* tr = t.transform()) slot = tr->localScale();
    }
    return slot;
}

void PopStep::ResetToStart(Target& t, int32_t i, int32_t n) {
    Remember(t, i, n);
    if (engine::Transform* tr = t.transform()) tr->localScale({0.0f, 0.0f, 0.0f});
}

void PopStep::ResetToEnd(Target& t, int32_t i, int32_t n) {
    if (i < 0 || size_t(i) >= running.size() || !running[size_t(i)]) return;
    if (engine::Transform* tr = t.transform()) tr->localScale(*running[size_t(i)]);
}

void PopStep::SetProgress(Target& t, int32_t i, float p, int32_t n) {
    auto& slot = Remember(t, i, n);
    engine::Transform* tr = t.transform();
    if (!slot || !tr) return;
    tr->localScale(*slot * s_animCurve().Evaluate(p));
}

// ---- shake --------------------------------------------------------------------------

ShakeStep::ShakeStep() : shakeAmount(rt::New<FloatVariable>(2.5f)) {}

void ShakeStep::ResetStart(Target& t, int32_t i) {
    if (i < 0 || size_t(i) >= startPosition.size() || !startPosition[size_t(i)]) return;
    if (engine::Transform* tr = t.transform()) tr->localPosition(*startPosition[size_t(i)]);
    startPosition[size_t(i)].reset();
}

void ShakeStep::SetProgress(Target& t, int32_t i, float, int32_t n) {
    engine::Transform* tr = t.transform();
    if (!tr) return;
    auto& slot = SlotOf(startPosition, i, n);
    if (!slot) slot = tr->localPosition();
    const engine::Vector2 d =
        engine::Random::insideUnitCircle() * (shakeAmount ? shakeAmount->GetValue(i, n) : 2.5f);
    tr->localPosition(*slot + engine::Vector3(d.x, d.y, 0.0f));
}

// ---- waves --------------------------------------------------------------------------

void WaveScaleBase::ResetStart(Target& t, int32_t) {
    if (engine::Transform* tr = t.transform()) tr->localScale(One);
}

void WaveScaleBase::SetProgress(Target& t, int32_t, float p, int32_t) {
    engine::Transform* tr = t.transform();
    if (!tr) return;
    const float v = scaleCurve ? scaleCurve->Evaluate(p) : 1.0f;
    scratch_ = One;
    Set(scratch_, v);
    tr->localScale(scratch_);
}

// ---- switch, notify, material -------------------------------------------------------

GameActiveStep::GameActiveStep() {
    easing->type = 1;
}

void GameActiveStep::Switch(bool active) {
    if (engine::SceneObject* g = game.get()) g->SetActive(active);
}

void EventNotifyStep::NotifyEventID(int32_t id) {
    AnimatorSet* set = currentAnimatorSet;
    if (!set || !set->onEventNotify) return;
    auto call = set->onEventNotify;  // the callback may replace itself
    call(id);
}

void MaterialStep::OnSet(Target& t, const float& v) {
    engine::Material* m = t.material();
    if (m && !materialProperty.empty()) m->SetFloat(materialProperty, v);
}

float MaterialStep::GetValue(Target& t) {
    engine::Material* m = t.material();
    return m && !materialProperty.empty() ? m->GetFloat(materialProperty) : 0.0f;
}

// ---- registration -------------------------------------------------------------------

DURU_REGISTER_TYPES(RegisterEffectSteps) {
    rt::Class<PulseStep::Data>(m, "zel.Animator.PulseStep.Data")
        .Field("scale", &PulseStep::Data::scale)
        .Field("eulerAngles", &PulseStep::Data::eulerAngles);
    engine::ComponentClass<PulseStep>(m, "zel.Animator.PulseStep")
        .Base<StepBase>()
        .Field("scales", &PulseStep::scales)
        .Field("rotations", &PulseStep::rotations)
        .Field("startValue", &PulseStep::startValue)
        .Field("isSetFrom", &PulseStep::isSetFrom);
    engine::ComponentClass<PopStep>(m, "zel.Animator.PopStep").Base<StepBase>();
    engine::ComponentClass<ShakeStep>(m, "zel.Animator.ShakeStep")
        .Base<StepBase>()
        .Field("shakeAmount", &ShakeStep::shakeAmount);
    engine::ComponentClass<WaveScaleBase>(m, "zel.Animator.WaveScaleBase")
        .Base<StepBase>()
        .Abstract()
        .Field("scaleCurve", &WaveScaleBase::scaleCurve);
    engine::ComponentClass<WaveScale>(m, "zel.Animator.WaveScale").Base<WaveScaleBase>();
    engine::ComponentClass<WaveScaleX>(m, "zel.Animator.WaveScaleX").Base<WaveScaleBase>();
    engine::ComponentClass<WaveScaleY>(m, "zel.Animator.WaveScaleY").Base<WaveScaleBase>();
    engine::ComponentClass<WaveScaleXY>(m, "zel.Animator.WaveScaleXY").Base<WaveScaleBase>();
    engine::ComponentClass<GameActiveStep>(m, "zel.Animator.GameActiveStep")
        .Base<StepBase>()
        .Field("game", &GameActiveStep::game)
        .Field("from", &GameActiveStep::from)
        .Field("to", &GameActiveStep::to)
        .Field("ing", &GameActiveStep::ing);
    engine::ComponentClass<EventNotifyStep>(m, "zel.Animator.EventNotifyStep")
        .Base<StepBase>()
        .Field("startEventId", &EventNotifyStep::startEventId)
        .Field("endEventId", &EventNotifyStep::endEventId)
        .Field("progressEventId", &EventNotifyStep::progressEventId);
    engine::ComponentClass<MaterialStep>(m, "zel.Animator.MaterialStep")
        .Base<StepFloat>()
        .Field("materialProperty", &MaterialStep::materialProperty);
}

}  // namespace zel::Animator
