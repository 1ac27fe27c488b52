#pragma once
// Steps that do more than move one value: a scale-and-turn pulse, a pop-in
// with overshoot, a random shake, scale waves from a designer curve, an
// object switched on and off, event ids told to the owning set, and a float
// of the target's material. Per-target values that a step remembers (a
// scale, a position) are kept from the first write after a start or end
// state to the next one that gives them back. Main thread only.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "anim/AnimatorSet.h"
#include "anim/ValueSteps.h"
#include "anim/Variable.h"
#include "engine/math/AnimationCurve.h"
#include "runtime/Collections.h"

namespace zel::Animator {

// Copies of a template set around each target: `createCount` copies on a
// rectangle's outline, a circle or around a point, made at the first
// progress write of a play and destroyed by the next start or end state.
// At most `kMaxCopies` a target; a template whose copies would emit this
// step's object again is refused.
class EmissionStep final : public StepBase {
public:
    engine::Handle<AnimatorSet> temploter;
    int32_t createCount = 0;
    float elementDelay = 0.1f;
    ShapeType shapeType = ShapeType::Rect;
    float radius = 2.0f;
    float width = 2.0f;
    float height = 1.0f;
    // The sets made for each target, by the target object's instance id.
    std::unordered_map<int32_t, std::vector<engine::Handle<AnimatorSet>>> creates;

    float GetDurationImp(int32_t targetNum) override;
    float GetDurationImp(int32_t targetIndex, int32_t targetNum) override;
    void ResetToStart(Target&, int32_t, int32_t) override { DestroyAll(); }
    void ResetToEnd(Target&, int32_t, int32_t) override { DestroyAll(); }
    void SetProgress(Target& t, int32_t i, float p, int32_t n) override;

    void DestroyAll();
    static void DestroyList(std::vector<engine::Handle<AnimatorSet>>& list);
    static void DestroyObj(AnimatorSet* set);
    // A copy of the template set's object under the template's parent, at a
    // world position, with the template's local angles and scale, active.
    AnimatorSet* CreateChild(const engine::Vector3& position);
    void GetPoints(Target& t, int32_t count, const std::function<void(int32_t, engine::Vector3)>& callback);
    void GetRectPoint(Target& t, engine::Vector3 (&points)[5]);

    // The most copies one target gets; `createCount` comes from template data.
    static constexpr int32_t kMaxCopies = 1024;

private:
    int32_t Count() const noexcept { return createCount > 0 ? std::min(createCount, kMaxCopies) : 0; }
    // True (logged) when copies of the template would emit this step's
    // object again: the template holds this step, or holds an emission whose
    // template holds it.
    bool CopiesItself(AnimatorSet& templ);
    float TemplateDuration();
};

class PulseStep final : public StepBase {
public:
    struct Data {
        engine::Vector3 scale{1.0f, 1.0f, 1.0f};  // a local scale
        engine::Vector3 eulerAngles{};            // local Euler angles
        static Data From(engine::Transform& t);
        void Set(Target& target) const;
    };
    PulseStep();
    rt::Ref<FloatVariable> scales;
    rt::Ref<FloatVariable> rotations;
    rt::ArrayOf<Data> startValue;  // designer-set, one per target
    bool isSetFrom = false;
    std::vector<std::optional<Data>> runningValue;

    void ResetToStart(Target& t, int32_t i, int32_t n) override;
    void ResetToEnd(Target& t, int32_t i, int32_t n) override;
    void SetProgress(Target& t, int32_t i, float p, int32_t n) override;
    void ResetTarget(std::span<Target* const> targets) override;

private:
    void Restore(Target& t, int32_t i);
};

class PopStep final : public StepBase {
public:
    std::vector<std::optional<engine::Vector3>> running;
    // The pop curve: (0, 0), (0.66, 1.22), (1, 1), flat tangents.
    static engine::AnimationCurve& s_animCurve();

    void ResetToStart(Target& t, int32_t i, int32_t n) override;
    void ResetToEnd(Target& t, int32_t i, int32_t n) override;
    void SetProgress(Target& t, int32_t i, float p, int32_t n) override;

private:
    std::optional<engine::Vector3>& Remember(Target& t, int32_t i, int32_t n);
};

class ShakeStep final : public StepBase {
public:
    ShakeStep();
    rt::Ref<FloatVariable> shakeAmount;
    std::vector<std::optional<engine::Vector3>> startPosition;

    void ResetToStart(Target& t, int32_t i, int32_t n) override { ResetStart(t, i); }
    void ResetToEnd(Target& t, int32_t i, int32_t n) override { ResetStart(t, i); }
    void SetProgress(Target& t, int32_t i, float p, int32_t n) override;
    void ResetStart(Target& t, int32_t i);
};

class WaveScaleBase : public StepBase {
public:
    rt::Ref<engine::AnimationCurve> scaleCurve;
    static inline const engine::Vector3 One{1.0f, 1.0f, 1.0f};

    void ResetToStart(Target& t, int32_t i, int32_t n) override { ResetStart(t, i); }
    void ResetToEnd(Target& t, int32_t i, int32_t n) override { ResetStart(t, i); }
    void SetProgress(Target& t, int32_t i, float p, int32_t n) override;
    void ResetStart(Target& t, int32_t i);
    // Writes the curve's value into this kind's axes.
    virtual void Set(engine::Vector3& scale, float value) = 0;

private:
    static inline engine::Vector3 scratch_{1.0f, 1.0f, 1.0f};
};

class WaveScale final : public WaveScaleBase {
public:
    void Set(engine::Vector3& s, float v) override { s = {v, v, v}; }
};
class WaveScaleX final : public WaveScaleBase {
public:
    void Set(engine::Vector3& s, float v) override { s.x = v; }
};
class WaveScaleY final : public WaveScaleBase {
public:
    void Set(engine::Vector3& s, float v) override { s.y = v; }
};
class WaveScaleXY final : public WaveScaleBase {
public:
    void Set(engine::Vector3& s, float v) override { s.x = v, s.y = v; }
};

class GameActiveStep final : public StepBase {
public:
    GameActiveStep();
    engine::Handle<engine::SceneObject> game;
    bool from = false;
    bool to = false;
    bool ing = false;

    void ResetToStart(Target&, int32_t, int32_t) override { Switch(from); }
    void ResetToEnd(Target&, int32_t, int32_t) override { Switch(to); }
    void SetProgress(Target&, int32_t, float, int32_t) override { Switch(ing); }

private:
    void Switch(bool active);
};

class EventNotifyStep final : public StepBase {
public:
    int32_t startEventId = 0;
    int32_t endEventId = 0;
    int32_t progressEventId = 0;

    void ResetToStart(Target&, int32_t i, int32_t) override {
        if (i == 0) NotifyEventID(startEventId);
    }
    void ResetToEnd(Target&, int32_t i, int32_t) override {
        if (i == 0) NotifyEventID(endEventId);
    }
    void SetProgress(Target&, int32_t i, float, int32_t) override {
        if (i == 0) NotifyEventID(progressEventId);
    }
    void NotifyEventID(int32_t id);
};

// Drives one animator set by this step's progress (the same set for every
// target): its timer follows the progress over its total duration.
class PlayAnimatorSet final : public StepBase {
public:
    PlayAnimatorSet();
    engine::Handle<AnimatorSet> animatorSet;
    bool useAnimatorDuration = true;
    bool isSetStart = true;
    std::optional<float> animatorDuration;

    float GetDurationImp(int32_t targetNum) override;
    using StepBase::GetDurationImp;
    void ResetToStart(Target& t, int32_t i, int32_t n) override;
    void ResetToEnd(Target& t, int32_t i, int32_t n) override;
    void SetProgress(Target& t, int32_t i, float p, int32_t n) override;
};

// Drives several sets with staggered starts (`animatorDelays` per set).
class PlayAnimatorSets final : public StepBase {
public:
    PlayAnimatorSets();
    rt::ArrayOf<engine::Handle<AnimatorSet>> animatorSets;
    rt::Ref<FloatVariable> animatorDelays;
    bool useAnimatorDuration = true;
    std::vector<std::optional<float>> animatorDuration;

    float GetDurationImp(int32_t targetNum) override;
    float GetDurationImp(int32_t targetIndex, int32_t targetNum) override;
    void ResetToStart(Target& t, int32_t i, int32_t n) override;
    void ResetToEnd(Target& t, int32_t i, int32_t n) override;
    void SetProgress(Target& t, int32_t i, float p, int32_t n) override;

private:
    // The sets that count: alive, enabled, on an active object.
    template <class F>
    void ForCounted(F&& f);
    float LongestWith(float stepDuration);
};

// Open and close clips of the target's engine animator.
class UAnimatorPanelStep final : public StepBase {
public:
    bool isSetFrom = true;
    std::string openAnimName = "Ground";
    std::string closeAnimName;

    static bool HasAnim(engine::Animator* animator, const std::string& name);
    static float GetAnimTime(engine::Animator* animator, const std::string& name);
    void SetDuration(std::span<Target* const> targets);

    void ResetToStart(Target& t, int32_t i, int32_t n) override;
    void ResetToEnd(Target& t, int32_t i, int32_t n) override;
    void SetProgress(Target& t, int32_t i, float p, int32_t n) override;
    void ResetTarget(std::span<Target* const> targets) override { SetDuration(targets); }
};

class MaterialStep final : public StepFloat {
public:
    std::string materialProperty;
    void OnSet(Target& t, const float& v) override;
    float GetValue(Target& t) override;
};

}  // namespace zel::Animator
