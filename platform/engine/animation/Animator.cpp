/*
 * Plays the states of a controller: it keeps a current state, a next state while a fade runs, and
 * the time within each. Play and CrossFade look a state up by hash and set these fields. Step
 * advances them, gathers the clip events it passed into a queue and only then sends them, so
 * handlers see the state as it is after the step. Looping time is held as whole passes plus a
 * remainder, which the query methods join again. Parameters are stored and read back but do not
 * choose the state. The free functions at the end adapt the methods for registration.
 */
#include "engine/animation/Animator.h"

#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/objects/Lifetime.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Collections.h"

namespace engine {

namespace {
// Has static lifetime because currentStateName returns a reference to it.
const std::string kNoState;
// A step that would pass a short looping state more often than this sends
// the events of this many passes only.
constexpr int kMaxPassesPerStep = 64;
// Rounds of events made due by handlers stepping the animator, per step.
constexpr int kMaxEventRounds = 16;
// The pass count stops here (far past any real run) instead of overflowing.
constexpr int64_t kMaxPasses = int64_t(1) << 40;
// Times asked for from outside are kept to these (a normalised time of a
// billion lengths, a step of about eleven days).
constexpr float kMaxNormalizedTime = 1e9f;
constexpr float kMaxStepSeconds = 1e6f;
}  // namespace

// Makes a caller's normalised time usable before it is multiplied by a clip length: NaN and
// infinity become 0, and 2e9 becomes 1e9. The parameter what is the method name shown in the log
// line.
float Animator::CheckedNormalized(float n, const char* what) const {
    if (!std::isfinite(n)) {
        Report(LogType::Error, "Animator.{0} on '{1}': the normalised time is not finite; 0 is used", what,
               name());
        return 0.0f;
    }
    if (std::fabs(n) > kMaxNormalizedTime) {
        Report(LogType::Error,
               "Animator.{0} on '{1}': the normalised time {2} is out of range; it is clamped to +-{3}", what,
               name(), n, kMaxNormalizedTime);
        return n > 0.0f ? kMaxNormalizedTime : -kMaxNormalizedTime;
    }
    return n;
}

// Resolves the weak handle again only when the count of destroyed objects has changed, since a
// live controller cannot have gone away otherwise. Code that assigns controller_ must refresh
// controllerLive_ and controllerSeen_ too, or this keeps returning the old pointer.
AnimatorController* Animator::Controller() const noexcept {
    const uint64_t destroyed = DestroyedObjectCount();
    if (destroyed != controllerSeen_) {
        controllerLive_ = controller_.get();
        controllerSeen_ = destroyed;
    }
    return controllerLive_;
}

// Replaces the parameters with the new controller's defaults, so values set earlier are lost, and
// starts again at state 0 with any fade cancelled. A null controller leaves no parameters, and
// StateAt then returns null for every index.
void Animator::runtimeAnimatorController(AnimatorController* controller) {
    controller_ = controller;
    controllerLive_ = controller_.get();
    controllerSeen_ = DestroyedObjectCount();
    params_.clear();
    if (controller) {
        for (const AnimatorControllerParameter& p : controller->parameters()) {
            Param q;
            q.hash = AnimatorNameHash(p.name);
            q.type = p.type;
            q.f = p.defaultFloat;
            // Bools share the integer field as 0 or 1. A trigger starts at 0 whatever its defaults
            // say.
            q.i = p.type == AnimatorControllerParameterType::Int    ? p.defaultInt
                  : p.type == AnimatorControllerParameterType::Bool ? int32_t(p.defaultBool)
                                                                    : 0;
            params_.push_back(q);
        }
    }
    current_ = 0;
    time_ = 0.0f;
    passes_ = 0;
    fromStart_ = true;
    next_ = -1;
}

// Returns null for a missing controller or an index out of range, -1 included, so callers can pass
// an index unchecked and test the result. The pointer refers into the controller's own state list.
const AnimatorController::State* Animator::StateAt(int32_t index) const noexcept {
    const AnimatorController* c = Controller();
    if (!c || index < 0 || size_t(index) >= c->states().size()) return nullptr;
    return &c->states()[size_t(index)];
}

// In the format, {0} is this animator's name, {1} is a and {2} is b.
void Animator::Warn(std::string_view format, std::string_view a, std::string_view b) const {
    if (!logWarnings) return;
    Report(LogType::Warning, format, name(), std::string(a), std::string(b));
}

// Turns a state hash into an index, or warns and returns -1. Only layer 0 and -1 are accepted, and
// both mean the same single set of states. The parameter shown is the text for the warning, as a
// name cannot be read back from its hash.
int32_t Animator::Resolve(int32_t hash, int32_t layer, const char* what, std::string_view shown) {
    if (layer != 0 && layer != -1) {
        Warn("Animator.{1}: {0} has no layer {2}", what, std::to_string(layer));
        return -1;
    }
    const AnimatorController* c = Controller();
    const int32_t index = c ? c->FindState(hash) : -1;
    if (index < 0) Warn("Animator.{1}: {0} has no state '{2}'", what, shown);
    return index;
}

// Moves whole passes out of time and into passes. With a 2 s loop and time 5, k is 2, so passes
// grows by 2 and time becomes 1. Times below the length, negative ones included, and clips that do
// not loop or have no length are left alone.
void Animator::Wrap(int32_t index, float& time, int64_t& passes) const noexcept {
    const AnimatorController::State* s = StateAt(index);
    if (!s || !s->clip.loop || !(s->clip.length > 0.0f) || time < s->clip.length) return;
    const double len = s->clip.length;
    const double k = std::floor(double(time) / len);
    // Written as a negated comparison so that a k that is NaN or infinite also lands here and is
    // never cast to an integer.
    if (!(k < double(kMaxPasses - passes))) {
        // Saturated: the count stays at its limit, the time within the pass.
        passes = kMaxPasses;
        time = std::isfinite(time) ? float(std::fmod(double(time), len)) : 0.0f;
    } else {
        passes += int64_t(k);
        time = float(double(time) - k * len);
    }
    // Rounding back to float can give exactly the clip length, which belongs to the next pass.
    // Resetting to 0 keeps the time below the length.
    if (!(time >= 0.0f) || time >= s->clip.length) time = 0.0f;
}

// Makes the state current and drops any fade. A normalised time of 2.25 on a 4 s loop gives 9 s,
// which Wrap turns into 2 passes and 1 s; a clip that does not loop keeps the 9 s.
void Animator::StartState(int32_t index, float normalizedTime) {
    const AnimatorController::State* s = StateAt(index);
    current_ = index;
    const float n = normalizedTime;
    time_ = s ? n * s->clip.length : 0.0f;
    passes_ = 0;
    Wrap(current_, time_, passes_);
    // Lets the next step include an event placed exactly at the starting time.
    fromStart_ = true;
    next_ = -1;
}

// An unknown state or layer returns false and leaves playback as it was. Playing the state that is
// already current restarts it.
bool Animator::Play(std::string_view stateName, int32_t layer, float normalizedTime) {
    const int32_t index = Resolve(AnimatorNameHash(stateName), layer, "Play", stateName);
    if (index < 0) return false;
    StartState(index, CheckedNormalized(normalizedTime, "Play"));
    return true;
}

bool Animator::Play(int32_t hash, int32_t layer, float normalizedTime) {
    const int32_t index = Resolve(hash, layer, "Play", std::to_string(hash));
    if (index < 0) return false;
    StartState(index, CheckedNormalized(normalizedTime, "Play"));
    return true;
}

bool Animator::CrossFade(std::string_view stateName, float duration, int32_t layer, float normalizedTime) {
    // Looked up here first so that the warning for a missing state shows its name; the hash
    // overload, which looks it up again, could only show the number.
    const int32_t index = Resolve(AnimatorNameHash(stateName), layer, "CrossFade", stateName);
    return index >= 0 && CrossFade(AnimatorNameHash(stateName), duration, layer, normalizedTime);
}

// Starts a fade in which the current state keeps running until Step has counted off the duration.
// Calling it again during a fade replaces the next state and restarts the fade clock, while the
// current state stays.
bool Animator::CrossFade(int32_t hash, float duration, int32_t layer, float normalizedTime) {
    const int32_t index = Resolve(hash, layer, "CrossFade", std::to_string(hash));
    if (index < 0) return false;
    normalizedTime = CheckedNormalized(normalizedTime, "CrossFade");
    const AnimatorController::State* from = StateAt(current_);
    const AnimatorController::State* to = StateAt(index);
    // The duration is a fraction of the current state's length: 0.25 from a 4 s state fades for 1
    // s. If the current state has no length, the target's length is the unit.
    const float unit = from && from->clip.length > 0.0f ? from->clip.length : to->clip.length;
    const float seconds = std::isfinite(duration) && duration > 0.0f ? duration * unit : 0.0f;
    // A zero, negative or non-finite duration, or two states without length, leaves nothing to
    // fade over, so the switch is immediate.
    if (!(seconds > 0.0f)) {
        StartState(index, normalizedTime);
        return true;
    }
    next_ = index;
    nextTime_ = normalizedTime * to->clip.length;
    nextPasses_ = 0;
    Wrap(next_, nextTime_, nextPasses_);
    nextFromStart_ = true;
    fadeElapsed_ = 0.0f;
    fadeDuration_ = seconds;
    return true;
}

// Returns to the start of state 0 and drops any fade. Unlike setting a controller, it keeps the
// parameter values.
void Animator::Rebind() {
    current_ = 0;
    time_ = 0.0f;
    passes_ = 0;
    fromStart_ = true;
    next_ = -1;
    ++rebinds_;
}

// Queues the events between t0 and t1 without sending them. The times must be those before Wrap,
// as t1 past the clip's length is what shows that a loop came round.
void Animator::CollectEvents(int32_t index, float t0, float t1, bool fromStart) {
    const AnimatorController::State* s = StateAt(index);
    if (!s || s->clip.events.empty() || !(t1 > t0)) return;
    const AnimationClip& clip = s->clip;
    const float len = clip.length;
    // The window leaves out its start and includes its end, so an event exactly where two steps
    // meet is taken once. The inclusive form is for a state's first step and for the start of each
    // later pass.
    auto take = [&](float a, float b, bool inclusive) {
        for (const AnimationEvent& e : clip.events) {
            if ((inclusive ? e.time >= a : e.time > a) && e.time <= b)
                due_.push_back({e.message, e.argument});
        }
    };
    if (!clip.loop || !(len > 0.0f)) {
        // Clamping both ends to the length makes the window empty once the clip has ended, so an
        // event at the very end is not sent again by later steps.
        take(std::min(t0, len), std::min(t1, len), fromStart);
        return;
    }
    // Looping: every pass between t0 and t1, in clip-local times.
    double pass = std::floor(double(t0) / len);
    const double lastPass = std::floor(double(t1) / len);
    int passes = 0;
    bool inclusive = fromStart;
    double from = double(t0) - pass * len;
    while (pass <= lastPass && passes < kMaxPassesPerStep) {
        // With a 2 s loop, t0 = 1.5 and t1 = 4.5, the windows are 1.5 to 2, then 0 to 2, then 0 to
        // 0.5. A step that ends exactly at 2 also checks 0 to 0 of the next pass; the event at 0
        // goes out then, and the following step starts just after it.
        const double to = pass == lastPass ? double(t1) - pass * len : double(len);
        take(float(from), float(to), inclusive);
        ++pass;
        ++passes;
        from = 0.0;
        inclusive = true;
    }
}

// Advances by seconds times speed, then sends what became due. A step of zero length still sends
// events left in the queue but moves nothing.
void Animator::Step(float seconds) {
    if (!Controller()) return;
    float dt = seconds * speed;
    // One line for a run of bad steps (a bad speed would repeat every frame).
    if (!std::isfinite(dt)) {
        // stepLogged_ remembers the last kind of bad step, 2 for non-finite and 1 for clamped, so
        // a run of the same kind logs once. A step within range sets it back to 0.
        if (stepLogged_ != 2)
            Report(LogType::Error,
                   "Animator.Step on '{0}': {1} s at speed {2} is not a finite time; not advanced", name(),
                   seconds, speed);
        stepLogged_ = 2;
        return;
    }
    // A negative speed does not play backwards: the step is ignored, and waiting events are not
    // sent either.
    if (dt < 0.0f) return;
    if (dt > kMaxStepSeconds) {
        if (stepLogged_ != 1)
            Report(LogType::Error, "Animator.Step on '{0}': {1} s is out of range; it is clamped to {2} s",
                   name(), dt, kMaxStepSeconds);
        stepLogged_ = 1;
        dt = kMaxStepSeconds;
    } else {
        stepLogged_ = 0;
    }
    // Looping states keep their time inside one pass and count the passes,
    // so a long run never loses the frame's time to float rounding.
    const float t0 = time_;
    time_ += dt;
    // Events must be collected before Wrap, which folds the time back into one pass and loses the
    // range covered.
    CollectEvents(current_, t0, time_, fromStart_);
    Wrap(current_, time_, passes_);
    // A zero step collects nothing, so the flag stays set; clearing it would lose an event at the
    // starting time.
    if (dt > 0.0f) fromStart_ = false;
    // During a fade both states advance by the same amount and both queue events, the current
    // state's first.
    if (next_ >= 0) {
        const float n0 = nextTime_;
        nextTime_ += dt;
        CollectEvents(next_, n0, nextTime_, nextFromStart_);
        Wrap(next_, nextTime_, nextPasses_);
        if (dt > 0.0f) nextFromStart_ = false;
        fadeElapsed_ += dt;
        if (fadeElapsed_ >= fadeDuration_) {
            // The next state has been running since the fade began, so its time and passes carry
            // over and playback does not jump.
            current_ = next_;
            time_ = nextTime_;
            passes_ = nextPasses_;
            fromStart_ = nextFromStart_;
            next_ = -1;
        }
    }
    Handle<Animator> self(this);
    SendEvents();
    // self is tested first because a handler may have destroyed this animator, and reading its
    // members would then be invalid.
    if (dt > 0.0f && self && sceneObject())
        sceneObject()->SendMessage(messages::OnDidApplyAnimationProperties, {},
                                   SendMessageOptions::DontRequireReceiver);
}

// Sends the queued events in order. When a handler calls Step, the nested call finds sending_ set
// and returns, leaving its events in due_ for the outer loop's next round.
void Animator::SendEvents() {
    if (due_.empty() || sending_) return;
    sending_ = true;
    // A handler may destroy this animator or its object: stop once it is gone.
    Handle<Animator> self(this);
    std::vector<Due> due;
    // A handler that steps this animator makes more events due: they are
    // sent in the rounds that follow, a bounded number of them.
    int round = 0;
    for (; round < kMaxEventRounds && !due_.empty(); ++round) {
        due.clear();
        // The batch is moved out before sending, because a handler that steps the animator appends
        // to due_ and could invalidate a loop over it.
        due.swap(due_);
        for (const Due& d : due) {
            if (!self || !sceneObject()) break;
            const rt::Object args[] = {d.argument};
            // A null argument is sent as no argument at all, so the span is empty.
            SendMessage(d.message, std::span<const rt::Object>(args, d.argument.IsNull() ? 0 : 1),
                        SendMessageOptions::RequireReceiver);
        }
        // Returns without resetting sending_, since this object can no longer be touched.
        if (!self) return;
        if (!sceneObject()) {
            due_.clear();
            break;
        }
    }
    if (!due_.empty())
        Report(LogType::Error,
               "Animator on '{0}': event handlers kept stepping it for {1} rounds; {2} events wait for the "
               "next step",
               name(), kMaxEventRounds, due_.size());
    due.clear();
    // If events are still waiting, due_ is not empty and must not be swapped away.
    if (due_.empty()) due_.swap(due);  // keep the storage for the next step
    sending_ = false;
}

// For a loop, the normalised time counts the passes: 3 passes and 1 s into a 4 s clip give 3.25.
// Otherwise it stops at 1, and a clip without length reads as 1, already finished. With no such
// state the result is a default info.
AnimatorStateInfo Animator::InfoOf(int32_t index, float time, int64_t passes) const {
    AnimatorStateInfo info;
    const AnimatorController::State* s = StateAt(index);
    if (!s) return info;
    info.shortNameHash = s->nameHash;
    info.length = s->clip.length;
    info.loop = s->clip.loop;
    info.speed = speed;
    if (!(s->clip.length > 0.0f)) {
        info.normalizedTime = 1.0f;
    } else {
        const float n = time / s->clip.length;
        info.normalizedTime = s->clip.loop ? float(double(passes) + double(n)) : std::min(n, 1.0f);
    }
    return info;
}

// Gives the time left in the current pass in clip seconds, not adjusted for speed: 1 s into a 4 s
// clip leaves 3. A clip that has ended or has no length leaves 0. On false the outputs are not
// written.
bool Animator::CurrentStateLeft(int32_t& nameHash, bool& loop, float& secondsLeft) const noexcept {
    const AnimatorController::State* s = StateAt(current_);
    if (!s) return false;
    nameHash = s->nameHash;
    loop = s->clip.loop;
    const float len = s->clip.length;
    if (!(len > 0.0f)) {
        secondsLeft = 0.0f;
    } else {
        const float n = time_ / len;
        secondsLeft = len - (loop ? n : std::min(n, 1.0f)) * len;
    }
    return true;
}

// Unlike Play, this takes layer 0 only; -1 gives a default info.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int32_t layer) const {
    if (layer != 0) return {};
    return InfoOf(current_, time_, passes_);
}

// Outside a fade there is no next state, and the result is a default info.
AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int32_t layer) const {
    if (layer != 0 || next_ < 0) return {};
    return InfoOf(next_, nextTime_, nextPasses_);
}

// Returns 0 when no fade is running.
int32_t Animator::NextStateHash() const noexcept {
    const AnimatorController::State* s = next_ >= 0 ? StateAt(next_) : nullptr;
    return s ? s->nameHash : 0;
}

// Asks without logging, unlike Resolve, and does not accept layer -1.
bool Animator::HasState(int32_t layer, int32_t hash) const noexcept {
    const AnimatorController* c = Controller();
    return layer == 0 && c && c->FindState(hash) >= 0;
}

// The first parameter with the hash decides: if its type differs, the search ends and the result
// is null, just as for a missing one, with a warning in both cases. Setters then do nothing and
// getters return zero or false.
Animator::Param* Animator::FindParam(int32_t hash, AnimatorControllerParameterType type,
                                     std::string_view shown) const {
    for (Param& p : params_) {
        if (p.hash != hash) continue;
        if (p.type == type) return &p;
        break;
    }
    Warn("Animator: {0} has no parameter '{1}' of that type", shown);
    return nullptr;
}

namespace {
using PT = AnimatorControllerParameterType;
}

void Animator::SetFloat(std::string_view n, float v) {
    if (Param* p = FindParam(AnimatorNameHash(n), PT::Float, n)) p->f = v;
}
float Animator::GetFloat(std::string_view n) const {
    const Param* p = FindParam(AnimatorNameHash(n), PT::Float, n);
    return p ? p->f : 0.0f;
}
void Animator::SetInteger(std::string_view n, int32_t v) {
    if (Param* p = FindParam(AnimatorNameHash(n), PT::Int, n)) p->i = v;
}
int32_t Animator::GetInteger(std::string_view n) const {
    const Param* p = FindParam(AnimatorNameHash(n), PT::Int, n);
    return p ? p->i : 0;
}
void Animator::SetBool(std::string_view n, bool v) {
    if (Param* p = FindParam(AnimatorNameHash(n), PT::Bool, n)) p->i = v;
}
bool Animator::GetBool(std::string_view n) const {
    // A trigger reads as a bool: set until it is reset.
    const int32_t h = AnimatorNameHash(n);
    // Triggers are checked first because FindParam would warn about the type. SetBool has no such
    // step, so it cannot set a trigger.
    for (const Param& p : params_)
        if (p.hash == h && p.type == PT::Trigger) return p.i != 0;
    const Param* p = FindParam(h, PT::Bool, n);
    return p && p->i != 0;
}
// Step does not consume a trigger. It reads as set until ResetTrigger or a new controller clears
// it.
void Animator::SetTrigger(std::string_view n) {
    if (Param* p = FindParam(AnimatorNameHash(n), PT::Trigger, n)) p->i = 1;
}
void Animator::ResetTrigger(std::string_view n) {
    if (Param* p = FindParam(AnimatorNameHash(n), PT::Trigger, n)) p->i = 0;
}
// The overloads taking a hash skip the name hashing, and their warnings can show only the number.
void Animator::SetFloat(int32_t h, float v) {
    if (Param* p = FindParam(h, PT::Float, std::to_string(h))) p->f = v;
}
float Animator::GetFloat(int32_t h) const {
    const Param* p = FindParam(h, PT::Float, std::to_string(h));
    return p ? p->f : 0.0f;
}
void Animator::SetInteger(int32_t h, int32_t v) {
    if (Param* p = FindParam(h, PT::Int, std::to_string(h))) p->i = v;
}
int32_t Animator::GetInteger(int32_t h) const {
    const Param* p = FindParam(h, PT::Int, std::to_string(h));
    return p ? p->i : 0;
}
void Animator::SetTrigger(int32_t h) {
    if (Param* p = FindParam(h, PT::Trigger, std::to_string(h))) p->i = 1;
}
void Animator::ResetTrigger(int32_t h) {
    if (Param* p = FindParam(h, PT::Trigger, std::to_string(h))) p->i = 0;
}

// The reference points into the controller's state, so it should not be kept beyond the
// controller's life.
const std::string& Animator::currentStateName() const {
    const AnimatorController::State* s = StateAt(current_);
    return s ? s->name : kNoState;
}

// Joins the passes again for a loop: 3 passes of 4 s and 1 s more give 13.
float Animator::stateTime() const noexcept {
    const AnimatorController::State* s = StateAt(current_);
    if (!s || !s->clip.loop) return time_;
    return float(double(passes_) * s->clip.length + time_);
}

// Gives the position within the current pass and leaves out the pass count, unlike InfoOf. For a
// loop, floor also brings a negative start into range: -0.25 reads as 0.75.
float Animator::normalizedTime() const noexcept {
    const AnimatorController::State* s = StateAt(current_);
    if (!s) return 0.0f;
    if (!(s->clip.length > 0.0f)) return 1.0f;
    const float n = time_ / s->clip.length;
    if (s->clip.loop) return n - std::floor(n);
    return n < 1.0f ? n : 1.0f;
}

// With autoAdvance off the animator moves only when Step is called directly.
void Animator::Update() {
    if (!autoAdvance) return;
    Step(updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

namespace {
// These adapters give each overload a distinct function to register, and they drop the bool result
// of Play and CrossFade.
void AnimatorPlay(Animator& a, std::string name, int32_t layer, float t) {
    a.Play(name, layer, t);
}
void AnimatorPlayHash(Animator& a, int32_t hash, int32_t layer, float t) {
    a.Play(hash, layer, t);
}
void AnimatorCrossFade(Animator& a, std::string name, float d, int32_t layer, float t) {
    a.CrossFade(name, d, layer, t);
}
void AnimatorCrossFadeHash(Animator& a, int32_t hash, float d, int32_t layer, float t) {
    a.CrossFade(hash, d, layer, t);
}
void AnimatorSetFloat(Animator& a, std::string n, float v) {
    a.SetFloat(n, v);
}
float AnimatorGetFloat(Animator& a, std::string n) {
    return a.GetFloat(n);
}
void AnimatorSetInteger(Animator& a, std::string n, int32_t v) {
    a.SetInteger(n, v);
}
int32_t AnimatorGetInteger(Animator& a, std::string n) {
    return a.GetInteger(n);
}
void AnimatorSetBool(Animator& a, std::string n, bool v) {
    a.SetBool(n, v);
}
bool AnimatorGetBool(Animator& a, std::string n) {
    return a.GetBool(n);
}
void AnimatorSetTrigger(Animator& a, std::string n) {
    a.SetTrigger(n);
}
void AnimatorResetTrigger(Animator& a, std::string n) {
    a.ResetTrigger(n);
}
bool AnimatorHasState(Animator& a, int32_t layer, int32_t hash) {
    return a.HasState(layer, hash);
}
void AnimatorStep(Animator& a, float s) {
    a.Step(s);
}
Handle<AnimatorController> AnimatorGetController(Animator& a) {
    return a.runtimeAnimatorController();
}
void AnimatorSetController(Animator& a, Handle<AnimatorController> c) {
    // A handle to a destroyed controller yields null here, which clears the animator's controller.
    a.runtimeAnimatorController(c.get());
}
int32_t AnimatorCulling(Animator& a) {
    return int32_t(a.cullingMode);
}
void AnimatorSetCulling(Animator& a, int32_t m) {
    // Maps each number explicitly, so a value outside the enum, such as 7, becomes
    // CullUpdateTransforms instead of an invalid mode.
    a.cullingMode = m == 0   ? AnimatorCullingMode::AlwaysAnimate
                    : m == 2 ? AnimatorCullingMode::CullCompletely
                             : AnimatorCullingMode::CullUpdateTransforms;
}
int32_t AnimatorStringToHash(std::string n) {
    return Animator::StringToHash(n);
}
bool InfoIsName(AnimatorStateInfo& i, std::string n) {
    return i.IsName(n);
}
float InfoLength(AnimatorStateInfo& i) {
    return i.length;
}
float InfoNormalizedTime(AnimatorStateInfo& i) {
    return i.normalizedTime;
}
bool InfoLoop(AnimatorStateInfo& i) {
    return i.loop;
}
int32_t InfoShortNameHash(AnimatorStateInfo& i) {
    return i.shortNameHash;
}
// The clips' names and lengths in state order, for hot code.
rt::ArrayOf<std::string> ControllerClipNames(AnimatorController& c) {
    auto names = rt::ArrayOf<std::string>::New(c.animationClips().size());
    for (size_t i = 0; i < c.animationClips().size(); ++i) names.Set(i, c.animationClips()[i].name);
    return names;
}
// Follows the same clip order as ControllerClipNames, so an index means the same clip in both
// arrays.
rt::ArrayOf<float> ControllerClipLengths(AnimatorController& c) {
    auto lengths = rt::ArrayOf<float>::New(c.animationClips().size());
    for (size_t i = 0; i < c.animationClips().size(); ++i) lengths.Set(i, c.animationClips()[i].length);
    return lengths;
}
}  // namespace

DURU_REGISTER_TYPES(RegisterAnimator) {
    rt::Class<AnimatorController>(m, "OrrinEngine.RuntimeAnimatorController")
        .Base<Object>()
        .Method("ClipNames", &ControllerClipNames)
        .Method("ClipLengths", &ControllerClipLengths);
    rt::Class<AnimatorStateInfo>(m, "OrrinEngine.AnimatorStateInfo")
        .Method("IsName", &InfoIsName)
        .Method("get_length", &InfoLength)
        .Method("get_normalizedTime", &InfoNormalizedTime)
        .Method("get_loop", &InfoLoop)
        .Method("get_shortNameHash", &InfoShortNameHash);
    // The registered Update takes seconds and calls Step, not Animator::Update, so it advances the
    // animator even with autoAdvance off. Play and CrossFade are each registered twice, by name
    // and by hash.
    ComponentClass<Animator>(m, "OrrinEngine.Animator")
        .Base<Behaviour>()
        .Field("speed", &Animator::speed)
        .Field("logWarnings", &Animator::logWarnings)
        .Field("autoAdvance", &Animator::autoAdvance)
        .Method("get_runtimeAnimatorController", &AnimatorGetController)
        .Method("set_runtimeAnimatorController", &AnimatorSetController)
        .Method("get_cullingMode", &AnimatorCulling)
        .Method("set_cullingMode", &AnimatorSetCulling)
        .Method("Play", &AnimatorPlay)
        .Method("Play", &AnimatorPlayHash)
        .Method("CrossFade", &AnimatorCrossFade)
        .Method("CrossFade", &AnimatorCrossFadeHash)
        .Method("Rebind", &Animator::Rebind)
        .Method("Update", &AnimatorStep)
        .Method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo)
        .Method("HasState", &AnimatorHasState)
        .Method("SetFloat", &AnimatorSetFloat)
        .Method("GetFloat", &AnimatorGetFloat)
        .Method("SetInteger", &AnimatorSetInteger)
        .Method("GetInteger", &AnimatorGetInteger)
        .Method("SetBool", &AnimatorSetBool)
        .Method("GetBool", &AnimatorGetBool)
        .Method("SetTrigger", &AnimatorSetTrigger)
        .Method("ResetTrigger", &AnimatorResetTrigger)
        .StaticMethod("StringToHash", &AnimatorStringToHash);
}

}  // namespace engine
