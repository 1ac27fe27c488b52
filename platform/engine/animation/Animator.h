#pragma once
// The engine's state-machine animator over one layer of an animator
// controller (AnimatorController.h). One current state whose time advances;
// Play switches state by name or hash at a normalised time, CrossFade moves
// to a state over a transition, Rebind goes back to the default pose (the
// first state at time 0). Clips animate no properties: the state, its time,
// the parameters and the animation events are what callers see.
//
// Its own advance runs in the frame's Update phase (before the application's
// late update), by the frame time scaled or unscaled as `updateMode` says,
// while the component is enabled and `autoAdvance` is on; Step advances by
// hand. Animation events are sent by method name to the components of the
// animator's object when the state's time passes them: once per pass of a
// looping state, also when one step jumps over them.
//
// A cross-fade's transition is given in lengths of the state being left (of
// the target state when the one being left has no length). Until it ends,
// the state info still reports the state being left; both states advance.
//
// Unknown states and parameters are warned about unless `logWarnings` is off.
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/objects/Component.h"

namespace engine {

// Layer 0's current state, as callers read it.
struct AnimatorStateInfo {
    int32_t shortNameHash = 0;
    float length = 0.0f;          // seconds
    float normalizedTime = 0.0f;  // looping states count on past 1; others stop at 1
    bool loop = false;
    float speed = 1.0f;
    bool IsName(std::string_view name) const noexcept { return AnimatorNameHash(name) == shortNameHash; }
};

enum class AnimatorCullingMode : uint8_t { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };
enum class AnimatorUpdateMode : uint8_t { Normal = 0, UnscaledTime = 2 };

class Animator : public Behaviour {
public:
    static int32_t StringToHash(std::string_view name) noexcept { return AnimatorNameHash(name); }

    AnimatorController* runtimeAnimatorController() const noexcept { return Controller(); }
    // A new controller: the default state at time 0, parameters at their defaults.
    void runtimeAnimatorController(AnimatorController* controller);

    float speed = 1.0f;
    AnimatorCullingMode cullingMode = AnimatorCullingMode::CullUpdateTransforms;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    bool autoAdvance = true;  // off: only Step moves it
    bool logWarnings = true;

    // Switches to a state at a normalised time (0 = its start; one that is
    // not finite gives 0, one past a billion lengths is clamped, both
    // logged). `layer` is 0 or -1 (any). An unknown state is warned about and the
    // current state kept; false then.
    bool Play(std::string_view stateName, int32_t layer = -1, float normalizedTime = 0.0f);
    bool Play(int32_t stateNameHash, int32_t layer = -1, float normalizedTime = 0.0f);
    // Moves to a state over `normalizedTransitionDuration` lengths (see above);
    // 0 or less switches at once.
    bool CrossFade(std::string_view stateName, float normalizedTransitionDuration, int32_t layer = -1,
                   float normalizedTime = 0.0f);
    bool CrossFade(int32_t stateNameHash, float normalizedTransitionDuration, int32_t layer = -1,
                   float normalizedTime = 0.0f);
    // Back to the default pose: the first state, time 0, no cross-fade.
    void Rebind();
    // Advances by `seconds` x speed: the state's time, a cross-fade, events.
    // A time that is not finite is refused, one past about eleven days
    // clamped (both logged); a looping state's pass count saturates.
    void Step(float seconds);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int32_t layer) const;
    // Layer 0's current state in short, for checks run every frame: its name
    // hash, loop flag and the seconds left (length - normalised time x
    // length); false without a state.
    bool CurrentStateLeft(int32_t& nameHash, bool& loop, float& secondsLeft) const noexcept;
    // The cross-fade's target, while one runs (else a zero info).
    AnimatorStateInfo GetNextAnimatorStateInfo(int32_t layer) const;
    bool IsInTransition(int32_t layer) const noexcept { return layer == 0 && next_ >= 0; }
    // The cross-fade target's name hash, 0 without a cross-fade.
    int32_t NextStateHash() const noexcept;
    bool HasState(int32_t layer, int32_t stateNameHash) const noexcept;
    int32_t layerCount() const noexcept { return controller_ ? 1 : 0; }

    // Parameters by name or hash. A name the controller does not have (or
    // one of another type) is warned about; gets then answer 0 / false.
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int32_t value);
    int32_t GetInteger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    void SetFloat(int32_t hash, float value);
    float GetFloat(int32_t hash) const;
    void SetInteger(int32_t hash, int32_t value);
    int32_t GetInteger(int32_t hash) const;
    void SetTrigger(int32_t hash);
    void ResetTrigger(int32_t hash);

    // The current state's name; empty without a controller.
    const std::string& currentStateName() const;
    // Seconds into the current state, and that over its length (looping
    // states wrap, others stop at 1).
    float stateTime() const noexcept;
    float normalizedTime() const noexcept;
    int32_t rebindCount() const noexcept { return rebinds_; }

protected:
    void Update() override;

private:
    struct Param {
        int32_t hash = 0;
        AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
        float f = 0.0f;
        int32_t i = 0;  // ints, bools and triggers
    };
    const AnimatorController::State* StateAt(int32_t index) const noexcept;
    // A normalised time from a caller: not finite gives 0, out of range is
    // clamped; both logged.
    float CheckedNormalized(float normalizedTime, const char* what) const;
    int32_t Resolve(int32_t hash, int32_t layer, const char* what, std::string_view shown);
    void StartState(int32_t index, float normalizedTime);
    Param* FindParam(int32_t hash, AnimatorControllerParameterType type, std::string_view shown) const;
    void Warn(std::string_view format, std::string_view a, std::string_view b = {}) const;
    AnimatorStateInfo InfoOf(int32_t index, float time, int64_t passes) const;
    // A looping state's time brought back into one pass, the passes counted.
    void Wrap(int32_t index, float& time, int64_t& passes) const noexcept;
    // Collects the events of state `index` passed going from t0 to t1
    // (seconds; `fromStart` takes in events at exactly t0).
    void CollectEvents(int32_t index, float t0, float t1, bool fromStart);
    void SendEvents();

    // The live controller, looked up again only after some object was
    // destroyed (the engine's destruction count moved).
    AnimatorController* Controller() const noexcept;
    Handle<AnimatorController> controller_;
    mutable AnimatorController* controllerLive_ = nullptr;
    mutable uint64_t controllerSeen_ = ~uint64_t(0);
    mutable std::vector<Param> params_;
    int32_t current_ = 0;
    float time_ = 0.0f;      // looping states: within one pass
    int64_t passes_ = 0;     // looping states: passes completed
    bool fromStart_ = true;  // the current state has not advanced since it started
    int32_t next_ = -1;      // cross-fade target, or -1
    float nextTime_ = 0.0f;
    int64_t nextPasses_ = 0;
    bool nextFromStart_ = true;
    float fadeElapsed_ = 0.0f;
    float fadeDuration_ = 0.0f;  // seconds
    int32_t rebinds_ = 0;
    struct Due {
        MessageName message;
        rt::Object argument;
    };
    std::vector<Due> due_;
    bool sending_ = false;
    // The kind of bad step last logged (1 clamped, 2 refused), so a run of
    // them logs once; a good step clears it.
    uint8_t stepLogged_ = 0;
};

}  // namespace engine
