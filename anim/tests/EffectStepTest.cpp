// Effect steps written directly, target by target: pulse, pop, shake, the
// scale waves, the object switch, event ids and the material float.
#include <gtest/gtest.h>

#include <vector>

#include "AnimFixture.h"
#include "anim/EffectSteps.h"
#include "engine/math/Random.h"

namespace {

using namespace zel::Animator;
using engine::SceneObject;
using engine::Vector3;

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class EffectSteps : public animtest::AnimTest {
protected:
    template <class S>
    S* Add() {
        return SceneObject::Create("steps")->AddComponent<S>();
    }
    Target Figure(Vector3 scale = {2, 2, 2}) {
        auto* go = SceneObject::Create("figure");
        go->transform()->localScale(scale);
        go->transform()->localPosition({1, 2, 3});
        return Target(go);
    }
};

TEST_F(EffectSteps, APulseSwellsToItsScaleAtHalfAndComesBack) {
    auto* pulse = Add<PulseStep>();
    EXPECT_FLOAT_EQ(pulse->duration->from, 0.2f);
    pulse->rotations->SetValue(30.0f);
    Target t = Figure();
    pulse->SetProgress(t, 0, 0.25f, 1);
    pulse->SetProgress(t, 0, 0.5f, 1);
    ExpectNear(t.transform()->localScale(), {2.5f, 2.5f, 2.5f});
    EXPECT_NEAR(t.transform()->localEulerAngles().z, 30.0f, 1e-3f);
    pulse->SetProgress(t, 0, 1.0f, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});
    EXPECT_NEAR(t.transform()->localEulerAngles().z, 0.0f, 1e-3f);

    // The end state gives back what was read at the first write.
    pulse->SetProgress(t, 0, 0.5f, 1);
    pulse->ResetToEnd(t, 0, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});
    // A designer start value wins for the targets it covers.
    pulse->isSetFrom = true;
    pulse->startValue = rt::ArrayOf<PulseStep::Data>::New(1);
    pulse->startValue.Set(0, PulseStep::Data{{4, 4, 4}, {}});
    pulse->SetProgress(t, 0, 0.5f, 1);
    ExpectNear(t.transform()->localScale(), {5, 5, 5});
    Target other = Figure({1, 1, 1});
    pulse->SetProgress(other, 1, 0.5f, 2);  // not covered: its own scale
    ExpectNear(other.transform()->localScale(), {1.25f, 1.25f, 1.25f});
}

TEST_F(EffectSteps, APopStartsAtZeroOvershootsAndSettles) {
    auto* pop = Add<PopStep>();
    Target t = Figure();
    pop->ResetToStart(t, 0, 1);
    ExpectNear(t.transform()->localScale(), {0, 0, 0});
    pop->SetProgress(t, 0, 0.66f, 1);
    ExpectNear(t.transform()->localScale(), {2.44f, 2.44f, 2.44f});
    pop->SetProgress(t, 0, 1.0f, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});
    t.transform()->localScale({9, 9, 9});
    pop->ResetToEnd(t, 0, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});  // the remembered scale stays
}

TEST_F(EffectSteps, AShakeJittersAndItsEndPutsTheTargetBackExactly) {
    engine::Random::InitState(7);
    auto* shake = Add<ShakeStep>();
    Target t = Figure();
    bool moved = false;
    for (int i = 0; i < 10; ++i) {
        shake->SetProgress(t, 0, 0.5f, 1);  // the progress is not used
        const Vector3 p = t.transform()->localPosition();
        moved = moved || p.x != 1.0f || p.y != 2.0f;
        EXPECT_LE((p - Vector3(1, 2, 3)).magnitude(), 2.5f + 1e-4f);
        EXPECT_EQ(p.z, 3.0f);
    }
    EXPECT_TRUE(moved);
    shake->ResetToEnd(t, 0, 1);
    EXPECT_EQ(t.transform()->localPosition(), Vector3(1, 2, 3));
    shake->ResetToStart(t, 0, 1);  // nothing remembered: nothing moves
    EXPECT_EQ(t.transform()->localPosition(), Vector3(1, 2, 3));
}

TEST_F(EffectSteps, WavesWriteTheirAxesAndLeaveTheOthersAtOne) {
    auto curve = engine::AnimationCurve::Make({{0, 2, 0, 0}, {1, 2, 0, 0}});
    auto* all = Add<WaveScale>();
    auto* x = Add<WaveScaleX>();
    auto* xy = Add<WaveScaleXY>();
    for (WaveScaleBase* w : std::vector<WaveScaleBase*>{all, x, xy}) w->scaleCurve = curve;
    Target t = Figure();
    all->SetProgress(t, 0, 0.5f, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 2});
    x->SetProgress(t, 0, 0.5f, 1);
    ExpectNear(t.transform()->localScale(), {2, 1, 1});
    xy->SetProgress(t, 0, 0.5f, 1);
    ExpectNear(t.transform()->localScale(), {2, 2, 1});
    x->ResetToEnd(t, 0, 1);
    ExpectNear(t.transform()->localScale(), {1, 1, 1});
}

TEST_F(EffectSteps, SwitchesNotifiesAndMaterialFloats) {
    auto* active = Add<GameActiveStep>();
    EXPECT_EQ(active->easing->type, 1);
    auto* thing = SceneObject::Create("thing");
    active->game = thing;
    active->from = false;
    active->ing = true;
    active->to = false;
    Target t = Figure();
    active->ResetToStart(t, 0, 1);
    EXPECT_FALSE(thing->activeSelf());
    active->SetProgress(t, 0, 0.3f, 1);
    EXPECT_TRUE(thing->activeSelf());
    active->ResetToEnd(t, 0, 1);
    EXPECT_FALSE(thing->activeSelf());

    // One notify a call, whatever the number of targets.
    auto* notify = Add<EventNotifyStep>();
    notify->startEventId = 1;
    notify->progressEventId = 2;
    notify->endEventId = 3;
    auto* set = SceneObject::Create("set")->AddComponent<AnimatorSet>();
    std::vector<int32_t> ids;
    set->onEventNotify = [&](int32_t id) { ids.push_back(id); };
    notify->currentAnimatorSet = set;
    Target targets[] = {Figure(), Figure(), Figure()};
    for (int i = 0; i < 3; ++i) notify->ResetToStart(targets[i], i, 3);
    for (int i = 0; i < 3; ++i) notify->SetProgress(targets[i], i, 0.5f, 3);
    for (int i = 0; i < 3; ++i) notify->ResetToEnd(targets[i], i, 3);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    notify->currentAnimatorSet = nullptr;
    notify->ResetToStart(targets[0], 0, 3);  // no set: nothing
    EXPECT_EQ(ids.size(), 3u);

    auto* material = Add<MaterialStep>();
    material->materialProperty = "_Fade";
    EXPECT_EQ(material->GetValue(t), 0.0f);  // no material
    material->OnSet(t, 0.5f);
    EXPECT_TRUE(reports.empty());

    auto& reg = rt::Registry::Instance();
    for (const std::string& e : reg.FrameworkErrors()) ADD_FAILURE() << e;
    for (const char* name : {"zel.Animator.PulseStep", "zel.Animator.PopStep", "zel.Animator.ShakeStep",
                             "zel.Animator.WaveScaleXY", "zel.Animator.GameActiveStep",
                             "zel.Animator.EventNotifyStep", "zel.Animator.MaterialStep"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
}

}  // namespace
