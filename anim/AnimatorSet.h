#pragma once
// Designer-authored step animations. An AnimatorSet owns one AnimatorData
// tree: sections play one after another, each holds animation targets that
// play side by side, each target holds step lists that play one after
// another, each list holds steps (components of their own, StepBase) that
// play side by side. The set is sampled by time: its play state machine
// turns frame times into a timer, and the timer is pushed down the tree,
// which puts every step of every target in its start state, its end state,
// or at an eased progress between them.
//
// Durations are cached at every level until ResetTimeLength; whoever changes
// delays, durations, loop settings, lists or targets calls it (and, for
// changed target arrays, AnimationTarget::OnResetTargets) before the next
// play. The native views of the stored lists (targets, lists, steps) are
// part of those caches.
//
// Faults in the designer data (arrays shorter than the targets, a path with
// too few waypoints, a NaN progress) are raised from the step, with the set
// and the step named, and the set's play stops; the update driver logs them.
// Main thread only.
//
// [SECTION] enums and records  [SECTION] StepBase  [SECTION] AnimatorSet
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "anim/Adapters.h"
#include "anim/Easing.h"
#include "anim/UpdateFactory.h"
#include "anim/Variable.h"
#include "engine/animation/Animator.h"
#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "engine/objects/Lifetime.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "runtime/Collections.h"

namespace zel::Animator {

// ---- [SECTION] enums and records ---------------------------------------------

enum class LoopType : int32_t { None = 0, Restart = 1, Yoyo = 2, Incremental = 3 };
enum class PathType : int32_t { Linear = 0, CatmullRom = 1 };
enum class ShapeType : int32_t { Rect = 0, Round = 1, Point = 2 };

class AnimatorSet;
class StepBase;

// One walk of a set (a frame or a public call): targets and lists look
// their objects up inside a walk and keep the pointers. The engine raises
// its destruction count whenever an object stops being found, so pointers
// taken at an unchanged count all still point at live objects, in later
// walks too; any destruction (a listener's DestroyImmediate on the way, or
// anything between frames) makes them look up again, so what was destroyed
// is skipped at once. Reads outside any walk look up and keep nothing.
struct WalkScope {
    // Whether pointers kept by a lookup inside walk `walk` (0: outside any
    // walk) at the destruction count `destroyed` still hold.
    static bool Holds(uint64_t walk, uint64_t destroyed) noexcept {
        return walk != 0 && destroyed == engine::DestroyedObjectCount();
    }
    WalkScope() noexcept : previous(current) { current = ++counter; }
    ~WalkScope() { current = previous; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
    static inline uint64_t current = 0;  // 0: no walk
    static inline uint64_t counter = 0;
    uint64_t previous;
};

// Components that hand out the material their object draws with.
class IGetMaterial {
public:
    virtual ~IGetMaterial() = default;
    virtual engine::Material* currentMaterial() const = 0;
};

// One animated object; its parts are found on first use.
class Target final : public rt::Instance {
public:
    Target() = default;
    explicit Target(engine::SceneObject* object) : go(object) {}

    engine::Handle<engine::SceneObject> go;

    bool isVaild() const noexcept { return object() != nullptr; }
    std::string name() const { return go ? go->name() : std::string("null"); }
    // The live object (null once destroyed), looked up again only after a
    // destruction or when `go` names another object.
    engine::SceneObject* object() const noexcept {
        if (WalkScope::Holds(walk_, destroyed_) && liveId_ == go.id()) return live_;
        live_ = go.get();
        liveId_ = go.id();
        walk_ = WalkScope::current;
        destroyed_ = engine::DestroyedObjectCount();
        return live_;
    }

    engine::Transform* transform();
    engine::RectTransform* rectTransform();
    // The first camera in the object or its children.
    engine::Camera* camera();
    // An IGetMaterial's current material, else the renderer's own material.
    engine::Material* material();
    // The first animator in the object or its children.
    engine::Animator* animator();

    float alpha();
    void alpha(float value);
    engine::Color color();
    void color(engine::Color value);

    static rt::ArrayOf<rt::Ref<Target>> To(std::span<engine::SceneObject* const> objects);
    static rt::Ref<Target> To(engine::SceneObject* object) { return rt::New<Target>(object); }

private:
    mutable engine::SceneObject* live_ = nullptr;
    mutable int32_t liveId_ = 0;
    mutable uint64_t walk_ = 0;
    mutable uint64_t destroyed_ = 0;
    engine::Handle<engine::Transform> transform_;
    engine::Handle<engine::RectTransform> rectTransform_;
    engine::Handle<engine::Camera> camera_;
    engine::Handle<engine::Animator> animator_;
    engine::Handle<engine::Material> material_;
    std::shared_ptr<IAlpha> alphaSet;
    std::shared_ptr<IColor> colorSet;
};

// Names of step types already reset in one walk (a pooled scratch set).
class NameSet {
public:
    bool Contains(const std::string& name) const noexcept;
    // False when the name was already there.
    bool Add(const std::string& name);
    void Clear() noexcept { names_.clear(); }

private:
    std::vector<const std::string*> names_;  // the steps' own type strings
};

class StepList final : public rt::Instance {
public:
    bool isActive = true;
    float startDelay = 0.0f;
    rt::ListOf<engine::Handle<StepBase>> steps;

    float GetDuration(int32_t targetNum);
    void ResetTimeLength();
    void AddStepType(NameSet& names);
    // Start state; with a filter only the first step of each type not yet
    // in the set is reset (and its type added).
    void ResetToStart(AnimatorSet* set, std::span<Target* const> targets, NameSet* filter = nullptr);
    void ResetToEnd(AnimatorSet* set, std::span<Target* const> targets);
    void SetAnimationTimer(AnimatorSet* set, std::span<Target* const> targets, float time);
    void OnResetTargets(std::span<Target* const> targets);

    std::optional<float> currentDuration;

    // The stored steps, null where missing or destroyed (checked once per walk).
    std::span<StepBase* const> Live();

private:
    // Calls f for each present active step, checking each anew, so a step
    // destroyed by an earlier one in the same pass is skipped.
    template <class F>
    void EachLive(F&& f);

    std::vector<engine::Handle<StepBase>> handles_;
    std::vector<StepBase*> live_;
    uint64_t walk_ = 0;
    uint64_t destroyed_ = 0;
    bool built_ = false;
};

class AnimationTarget final : public rt::Instance {
public:
    rt::ArrayOf<rt::Ref<Target>> targets;
    rt::ListOf<rt::Ref<StepList>> steps;
    float startDelay = 0.0f;
    bool isActive = true;
    std::optional<float> currentDuration;

    float GetDuration();
    void ResetTimeLength();
    void ResetToStart(AnimatorSet* set);
    void ResetToEnd(AnimatorSet* set);
    void SetAnimationTimer(AnimatorSet* set, float time);
    // The target array changed: steps refit their per-target values.
    void OnResetTargets();

    // The pool of name sets used while sampling.
    struct Resetings {
        static std::unique_ptr<NameSet> Get();
        static void Free(std::unique_ptr<NameSet> set);
    };

private:
    void Build();
    std::span<Target* const> Targets() {
        Build();
        return targets_;
    }
    std::vector<Target*> targets_;
    std::vector<rt::Ref<Target>> held_;
    std::vector<StepList*> lists_;
    std::vector<rt::Ref<StepList>> heldLists_;
    bool built_ = false;
};

class AnimatorSection final : public rt::Instance {
public:
    float startDelay = 0.0f;
    float endDelay = 0.0f;
    rt::ListOf<rt::Ref<AnimationTarget>> instances;
    bool isActive = true;
    std::optional<float> currentDuration;

    float GetDuration();
    void ResetTimeLength();
    void ResetToStart(AnimatorSet* set);
    void ResetToEnd(AnimatorSet* set);
    void SetAnimationTimer(AnimatorSet* set, float time);

private:
    std::span<AnimationTarget* const> Live();
    std::vector<AnimationTarget*> live_;
    std::vector<rt::Ref<AnimationTarget>> held_;
    bool built_ = false;
};

class AnimatorData final : public rt::Instance {
public:
    rt::ListOf<rt::Ref<AnimatorSection>> sections;
    std::optional<float> currentDuration;

    float GetDuration();
    float GetTotalDuration() { return GetDuration(); }
    void ResetTimeLength();
    void ResetToStart(AnimatorSet* set);
    void ResetToEnd(AnimatorSet* set);
    void SetAnimationTimer(AnimatorSet* set, float time);

private:
    std::span<AnimatorSection* const> Live();
    std::vector<AnimatorSection*> live_;
    std::vector<rt::Ref<AnimatorSection>> held_;
    bool built_ = false;
};

// Functions the steps share.
struct Helper {
    template <class T>
    static bool CheckValue(std::vector<std::optional<T>>& runingFroms, int32_t targetIndex, int32_t targetNum,
                           T& value) {
        if (runingFroms.empty()) runingFroms.resize(static_cast<size_t>(targetNum > 0 ? targetNum : 0));
        if (static_cast<size_t>(targetIndex) >= runingFroms.size()) runingFroms.resize(static_cast<size_t>(targetIndex) + 1);
        auto& slot = runingFroms[static_cast<size_t>(targetIndex)];
        if (slot) {
            value = *slot;
            return true;
        }
        value = T{};
        return false;
    }
    template <class T>
    static bool GetValue(const std::vector<std::optional<T>>& runingFroms, int32_t targetIndex, T& value) {
        if (targetIndex < 0 || static_cast<size_t>(targetIndex) >= runingFroms.size()) return false;
        const auto& slot = runingFroms[static_cast<size_t>(targetIndex)];
        if (!slot) return false;
        value = *slot;
        return true;
    }
    static void LerpUnclamped(const engine::Vector3& a, const engine::Vector3& b, float t, engine::Vector3& value) {
        value = engine::Vector3::LerpUnclamped(a, b, t);
    }
    template <class T>
    static void swap(T& x, T& y) {
        T t = x;
        x = y;
        y = t;
    }
};

// ---- [SECTION] StepBase ------------------------------------------------------

class StepBase : public engine::Behaviour {
public:
    StepBase();

    std::string type_;
    rt::Ref<FloatVariable> delay;
    rt::Ref<FloatVariable> duration;
    rt::Ref<EaseType> easing;
    bool isActive = true;
    LoopType loopType = LoopType::None;
    int32_t loopCount = 1;

    std::optional<float> durationLength;
    std::vector<std::optional<float>> runtimeDuration;
    AnimatorSet* currentAnimatorSet = nullptr;  // set for the length of each call from a set
    float currentTime = 0.0f;
    float currentDuration = 0.0f;

    // The step-type name: type_, or the class's own name when empty.
    const std::string& type();

    // Per-target operations, in slot order.
    virtual float GetDurationImp(int32_t targetNum);
    virtual void ResetToStart(Target& target, int32_t targetIndex, int32_t targetNum) = 0;
    virtual void ResetToEnd(Target& target, int32_t targetIndex, int32_t targetNum) = 0;
    virtual float GetDurationImp(int32_t targetIndex, int32_t targetNum);
    virtual void SetProgress(Target& target, int32_t targetIndex, float progress, int32_t targetNum) = 0;
    virtual void ResetTarget(std::span<Target* const> targets);

    // Called by the lists.
    void ResetToStart(AnimatorSet* set, std::span<Target* const> targets);
    void ResetToEnd(AnimatorSet* set, std::span<Target* const> targets);
    void SetAnimationTimer(AnimatorSet* set, std::span<Target* const> targets, float time);
    // Whole length over targetNum targets: cycle x cycles + the longest delay.
    float GetDuration(int32_t targetNum);
    // Cycle duration of one target.
    float GetDuration(int32_t targetIndex, int32_t targetNum);
    void ResetTimeLength();
    void OnResetTargets(std::span<Target* const> targets);

    // Where errors of this step happen: "AnimatorSet 'S' step T on 'O'".
    std::string Where() const;
    // Raises rt::IndexOutOfRangeException naming the step when `count` does
    // not reach index i (the check inline, the raise out of line).
    void CheckIndex(const char* what, size_t count, int32_t i) const {
        if (i >= 0 && static_cast<size_t>(i) < count) [[likely]]
            return;
        ThrowIndex(what, count, i);
    }

    float Delay(int32_t i, int32_t n) { return delay ? Finite(delay->GetValue(i, n)) : 0.0f; }
    float MaxDelay(int32_t n) const { return delay ? Finite(delay->GetMaxValue(n)) : 0.0f; }
    float Ease(float p) const;
    static float Finite(float v) noexcept { return v == v && v - v == 0.0f ? v : 0.0f; }

private:
    struct Scope;
    [[noreturn, gnu::cold]] void ThrowIndex(const char* what, size_t count, int32_t i) const;
    int32_t Cycles() const noexcept { return loopType != LoopType::None ? loopCount : 1; }
};

// ---- [SECTION] AnimatorSet ---------------------------------------------------

class AnimatorSet final : public engine::Behaviour, public IUpdate {
public:
    enum class AnimState : int32_t { Null = 0, Forward = 1, Reverse = 2 };

    rt::Ref<AnimatorData> animatorData;
    float timer = 0.0f;
    float loopTimer = 0.0f;
    uint8_t stateByEnable = 1;
    LoopType loopType = LoopType::None;
    int32_t loopCount = 0;
    uint8_t playingState = 0;
    engine::Event<> onBeginAction;
    engine::Event<> onFinishAction;
    std::function<void(int32_t)> onEventNotify;

    void BeginPlay();
    void ReversePlay(bool endSetDisable);
    void PlayLoop(LoopType loopType, int32_t loopCount);
    void Play(int32_t type, LoopType loopType, int32_t loopCount);
    void StopPlay() { playingState = 0; }
    void NowToStart() { playingState = 2; }
    void NowToEnd() { playingState = 1; }
    void ResetToStart();
    void ResetToEnd();
    void SetAnimationTimer(float time);
    float GetDuration();
    void ResetTimeLength();
    void UpdateNow(float deltaTime) override;
    void ManualUpdate(float deltaTime);
    AnimState animState() const noexcept;
    engine::Event<>& OnFinishAction() { return onFinishAction; }
    AnimatorData* animData() const noexcept { return animatorData.get(); }

    // Builders: a set on the component's object with one section, one
    // animation target over the object (or the given objects), one list and
    // one new step T on the same object. The set enables at once and starts
    // its stateByEnable play before the tree exists.
    template <class T>
    static T* GetOrCreate(engine::Component* component, AnimatorSet*& set) {
        engine::SceneObject* go = component->sceneObject();
        return GetOrCreate<T>(component, std::span<engine::SceneObject* const>(&go, 1), set);
    }
    template <class T>
    static T* GetOrCreate(engine::Component* component, std::span<engine::SceneObject* const> objects,
                          AnimatorSet*& set) {
        return GetOrCreateSections<T>(component, objects, set, 1);
    }
    template <class T>
    static T* GetOrCreateSections(engine::Component* component, std::span<engine::SceneObject* const> objects,
                                  AnimatorSet*& set, int32_t sectionCount) {
        engine::SceneObject* go = component->sceneObject();
        set = go->AddComponent<AnimatorSet>();
        set->animatorData = rt::New<AnimatorData>();
        set->animatorData->sections = rt::ListOf<rt::Ref<AnimatorSection>>::New();
        T* step = nullptr;
        for (int32_t s = 0; s < sectionCount; ++s) {
            step = go->AddComponent<T>();
            set->animatorData->sections.Add(NewSection(objects, step));
        }
        set->ResetTimeLength();
        return step;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    static rt::Ref<AnimatorSection> NewSection(std::span<engine::SceneObject* const> objects, StepBase* step);
    bool UpdateByLoop();
    void Finish();
    void Step(float deltaTime);
};

}  // namespace zel::Animator
