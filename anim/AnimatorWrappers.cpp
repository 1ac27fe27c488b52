/*
 * Starts named states on engine animators and learns of their end by polling in late frames. A
 * request enters AnimatorAgent, which keeps it in its fields until PlayNow hands it to one helper
 * per animator. The lead helper's check then ends in OnPlayEnd, which runs the caller's callback,
 * or in PlayBasename, which starts the base animation. Animators passes calls on to several
 * players and joins their ends in a shared count. The adapters at the bottom expose all this to
 * the runtime's type registry.
 */
#include "anim/AnimatorWrappers.h"

#include <algorithm>
#include <memory>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/Lifetime.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace {

// A late predicate in group 0; none (logged) without the frame-callback manager.
template <class F>
TimerFrame::Handle AddLate(F&& f) {
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("AnimatorAgent: no frame-callback manager; the end check is not registered");
        return nullptr;
    }
    return mgr->AddLateUpdate(0, std::forward<F>(f));
}

// The order matters: a destroyed animator must not be asked whether it is active.
bool Usable(const engine::Animator* a) {
    return engine::IsAlive(a) && a->isActiveAndEnabled();
}

}  // namespace

// ---- AnimHeler ----------------------------------------------------------------------

AnimHeler::__PlayInfo__& AnimHeler::__play_info__() {
    // The lambdas fetch the record when they run, not while it is built. A captured i would be a
    // dead local or a stale copy, and calling this function again during its own static
    // initialisation is undefined.
    static __PlayInfo__ info = [] {
        __PlayInfo__ i;
        i.playCrossFade = [] {
            __PlayInfo__& p = __play_info__();
            if (engine::Animator* a = p.animator.get()) a->CrossFade(p.name, p.time);
        };
        i.play = [] {
            __PlayInfo__& p = __play_info__();
            if (engine::Animator* a = p.animator.get()) a->Play(p.name, -1, p.time);
        };
        return i;
    }();
    return info;
}

AnimHeler::AnimHeler(engine::Animator* a) : animator(a) {}

// The registered end check holds a bare this, so it must be cancelled before the helper goes.
AnimHeler::~AnimHeler() {
    Release();
}

void AnimHeler::PlayCommon(const std::function<void()>& action, const std::string& name, AnimEnd onend) {
    engine::Animator* a = animator.get();
    // An inactive or disabled animator ignores the request and drops its callback; an end check
    // from an earlier play stays as it was.
    if (!Usable(a)) return;
    frame_update_onend.Cannel();
    frame_update_onend = nullptr;
    pendingEnd_ = nullptr;
    action();
    // The record is shared by all helpers, so it is filled, run and unhooked in one go, and
    // nothing may rely on it afterwards.
    __play_info__().animator = nullptr;
    if (!onend || !engine::IsAlive(a)) return;
    // A state the animator lacks (or no controller) never plays: no end
    // check, the callback never runs.
    if (!a->HasState(0, engine::Animator::StringToHash(name))) return;
    const engine::AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    // Catches a loop only if the state is already current. While another state is still playing,
    // the loop shows up later, in CheckPending.
    if (info.IsName(name) && info.loop) return;
    // The callback and the hash wait in this helper, so the check itself stays small.
    pendingEnd_ = std::move(onend);
    pendingHash_ = engine::Animator::StringToHash(name);
    frame_update_onend = AddLate([this] { return CheckPending(); });
}

void AnimHeler::Play(const std::string& name, float fixTime, AnimEnd onend) {
    __PlayInfo__& p = __play_info__();
    p.name = name;
    p.time = fixTime;
    p.animator = animator;
    PlayCommon(p.play, name, std::move(onend));
}

void AnimHeler::CrossFade(const std::string& name, float fadeTime, AnimEnd onend) {
    __PlayInfo__& p = __play_info__();
    p.name = name;
    p.time = fadeTime;
    p.animator = animator;
    PlayCommon(p.playCrossFade, name, std::move(onend));
}

bool AnimHeler::UpdateCheckEnd(const AnimEnd& onend, const std::string& name) {
    return UpdateCheckEnd(onend, engine::Animator::StringToHash(name));
}

inline engine::Animator* AnimHeler::Live() {
    const uint64_t destroyed = engine::DestroyedObjectCount();
    // Destruction is the only event that refreshes the cache. seen_ starts at the largest value so
    // that the first call does a lookup. Pointing animator at another object would go unnoticed
    // here until something is destroyed.
    if (destroyed != seen_) [[unlikely]] {
        live_ = animator.get();
        seen_ = destroyed;
    }
    return live_;
}

inline bool AnimHeler::CheckPending() {
    engine::Animator* a = Live();
    if (!a) [[unlikely]] {
        EndCheck(false);
        return false;
    }
    int32_t hash = 0;
    bool loop = false;
    float remaining = 0.0f;
    // The awaited state may not be current yet, for instance while a cross-fade still leaves
    // another one. The check then goes on each late frame until the state arrives, a new play
    // replaces it, or the helper is released.
    if (!a->CurrentStateLeft(hash, loop, remaining) || hash != pendingHash_) return true;
    // Cross-faded again into the same state: the one reported is the old
    // instance; wait for the new one.
    if (a->IsInTransition(0) && a->NextStateHash() == pendingHash_) [[unlikely]]
        return true;
    // A looping state has no end to report, so the check stops and the callback is dropped without
    // running.
    if (loop) [[unlikely]] {
        EndCheck(false);
        return false;
    }
    // With minTime at 0.1, 0.15 seconds left means wait, while 0.05 counts as the end. The margin
    // lets the end be seen before the animator moves on to another state between two late frames.
    if (remaining > minTime) [[likely]]
        return true;
    // The callback may destroy this helper, so no member may be touched after this call.
    EndCheck(true);
    return false;
}

void AnimHeler::EndCheck(bool call) {
    frame_update_onend = nullptr;
    // The callback may release this helper or play again: take it out first.
    AnimEnd end = std::move(pendingEnd_);
    pendingEnd_ = nullptr;
    if (call && end) end();
}

bool AnimHeler::UpdateCheckEnd(const AnimEnd& onend, int32_t nameHash) {
    // Compares addresses, as std::function has no equality. The pending callback must take the
    // other path, because EndCheck empties pendingEnd_ and the reference would then be empty when
    // called.
    if (&onend == &pendingEnd_ && nameHash == pendingHash_) return CheckPending();
    engine::Animator* a = Live();
    if (!a) {
        EndCheck(false);
        return false;
    }
    int32_t hash = 0;
    bool loop = false;
    float remaining = 0.0f;
    if (!a->CurrentStateLeft(hash, loop, remaining) || hash != nameHash) return true;
    if (a->IsInTransition(0) && a->NextStateHash() == nameHash) return true;
    if (loop) {
        EndCheck(false);
        return false;
    }
    if (remaining > minTime) return true;
    EndCheck(false);
    if (onend) onend();
    return false;
}

bool AnimHeler::HasState(const std::string& name) const {
    const engine::Animator* a = animator.get();
    return a && a->HasState(0, engine::Animator::StringToHash(name));
}

void AnimHeler::Rebind(const std::string& name) {
    engine::Animator* a = animator.get();
    if (!a) return;
    a->Play(name, -1, 0.0f);
    a->Rebind();
}

bool AnimHeler::enabled() const {
    const engine::Animator* a = animator.get();
    return a && a->enabled();
}

void AnimHeler::enabled(bool value) {
    if (engine::Animator* a = animator.get()) a->enabled(value);
}

float AnimHeler::speed() const {
    const engine::Animator* a = animator.get();
    return a ? a->speed : 0.0f;
}

void AnimHeler::speed(float value) {
    if (engine::Animator* a = animator.get()) a->speed = value;
}

// The animator handle is kept, so the helper can play again; a waiting callback is dropped without
// running.
void AnimHeler::Release() {
    frame_update_onend.Cannel();
    frame_update_onend = nullptr;
    pendingEnd_ = nullptr;
}

// ---- AnimatorAgent ------------------------------------------------------------------

AnimatorAgent::AnimatorAgent() : self_(std::make_shared<AnimatorAgent*>(this)) {
    std::weak_ptr<AnimatorAgent*> weak = self_;
    onPlayEnd = [weak] {
        if (auto s = weak.lock()) (*s)->OnPlayEnd();
    };
    onPlayBasename = [weak] {
        if (auto s = weak.lock()) (*s)->PlayBasename();
    };
}

AnimatorAgent::~AnimatorAgent() {
    Release();
    self_.reset();
}

void AnimatorAgent::AddAnimator(engine::Animator* a) {
    if (!a) return;
    // The first animator leads, and its progress decides when callbacks run, so it has to keep
    // animating while out of view.
    if (elements.empty()) a->cullingMode = engine::AnimatorCullingMode::AlwaysAnimate;
    a->logWarnings = false;
    elements.push_back(std::make_unique<AnimHeler>(a));
}

const std::vector<engine::AnimationClip>& AnimatorAgent::GetAnimationClip() {
    if (elements.empty()) throw rt::IndexOutOfRangeException("AnimatorAgent: no animator");
    if (!clipsFetched_) {
        engine::Animator* a = elements[0]->animator.get();
        // The flag is set only once a controller was found: a call made too early returns an empty
        // list and the next one tries again. After that the list stays fixed, even if the
        // controller changes.
        if (a && a->runtimeAnimatorController()) {
            animationClips_ = a->runtimeAnimatorController()->animationClips();
            clipsFetched_ = true;
        }
    }
    return animationClips_;
}

bool AnimatorAgent::HasAnim(const std::string& name) {
    return !elements.empty() && elements[0]->HasState(name);
}

std::vector<std::string> AnimatorAgent::allAnimNames() {
    std::vector<std::string> names;
    for (const engine::AnimationClip& c : GetAnimationClip()) names.push_back(c.name);
    std::sort(names.begin(), names.end());
    return names;
}

void AnimatorAgent::Play(const std::string& name, float fix, AnimEnd onEnd) {
    mode = Mode::Play;
    fixTime = fix;
    Request(name, std::move(onEnd));
}

void AnimatorAgent::CrossFade(const std::string& name, float fade, AnimEnd onEnd) {
    mode = Mode::CrossFade;
    fadeTime = fade;
    Request(name, std::move(onEnd));
}

void AnimatorAgent::Request(const std::string& name, AnimEnd onEnd) {
    // A newer request discards the callback of the one it replaces; that callback does not run.
    currentEnd = std::move(onEnd);
    // A name still in CurrentName marks a request not yet handed to the helpers.
    const bool pending = !CurrentName.empty();
    CurrentName = name;
    if (!pending) {
        late_update_anim = nullptr;
        PlayNow();
        return;
    }
    // One predicate is enough, since it reads name, mode and times when it runs: "run" and then
    // "jump" requested while one is waiting play only "jump". If registration failed the handle is
    // empty, and the next request tries again.
    if (late_update_anim) return;
    std::weak_ptr<AnimatorAgent*> weak = self_;
    late_update_anim = AddLate([weak] {
        if (auto s = weak.lock()) (*s)->LateUpadteAnim();
        return false;
    });
}

void AnimatorAgent::LateUpadteAnim() {
    // Cleared first, because a handle left set would make Request return early and later requests
    // would never be carried out.
    late_update_anim = nullptr;
    PlayNow();
}

void AnimatorAgent::PlayNow() {
    if (elements.empty()) return;
    // Copied because CurrentName is emptied before the helpers run. An empty name tells Request
    // and PlayBasename that nothing is waiting.
    const std::string name = CurrentName;
    auto run = [&](AnimHeler& h, AnimEnd end) {
        if (mode == Mode::Play)
            h.Play(name, fixTime, std::move(end));
        else
            h.CrossFade(name, fadeTime, std::move(end));
    };
    CurrentName.clear();
    if (!baseAnimName_.empty() || currentEnd) {
        // The caller's callback takes precedence: OnPlayEnd runs it and does not start the base
        // animation. Without one, the lead's end leads to PlayBasename. The other helpers get no
        // callback, so one play reports one end.
        run(*elements[0], currentEnd ? onPlayEnd : onPlayBasename);
        for (size_t i = 1; i < elements.size(); ++i) run(*elements[i], nullptr);
    } else {
        for (auto& h : elements) run(*h, nullptr);
    }
}

void AnimatorAgent::OnPlayEnd() {
    if (!currentEnd) return;
    // Taken out before the call, so that a callback which requests another play can store its own
    // in currentEnd without losing it.
    AnimEnd end = std::move(currentEnd);
    currentEnd = nullptr;
    end();
}

void AnimatorAgent::PlayBasename() {
    // A waiting request goes before the base animation.
    if (!CurrentName.empty() || baseAnimName_.empty()) return;
    // The base starts in the mode of the last request. In Play mode it also reuses fixTime, so
    // after a one-shot started at 0.5 the base starts at 0.5 too. It passes through PlayNow like
    // any request, so a base that does not loop is started again at each end.
    if (mode == Mode::Play)
        Play(baseAnimName_, fixTime, nullptr);
    else
        CrossFade(baseAnimName_, AnimHeler::crossFadeTime, nullptr);
    if (late_update_anim) {
        late_update_anim.Cannel();
        late_update_anim = nullptr;
        PlayNow();
    }
}

bool AnimatorAgent::enabled() {
    if (elements.empty()) throw rt::IndexOutOfRangeException("AnimatorAgent: no animator");
    return elements[0]->enabled();
}

void AnimatorAgent::enabled(bool value) {
    for (auto& h : elements) h->enabled(value);
}

void AnimatorAgent::animSpeed(float value) {
    // Setting the same value does nothing, so an animator added after the last change keeps its
    // own speed until a different value is set.
    if (value == animSpeed_) return;
    animSpeed_ = value;
    for (auto& h : elements) h->speed(value);
}

float AnimatorAgent::GetAnimTime(const std::string& name) {
    // Goes by clip name, whereas Play and HasAnim go by state name, so the two can disagree. -1
    // means no clip has that name.
    for (const engine::AnimationClip& c : GetAnimationClip())
        if (c.name == name) return c.length;
    return -1.0f;
}

// Afterwards there is no lead: HasAnim answers false, while enabled() and the clip queries throw
// until an animator is added. Clips already fetched are kept.
void AnimatorAgent::Release() {
    late_update_anim.Cannel();
    late_update_anim = nullptr;
    for (auto& h : elements) h->Release();
    elements.clear();
}

// ---- Animators ----------------------------------------------------------------------

IAnimator& Animators::First(const char* what) {
    // Queries depend on the first member alone: if it is null they throw, even when later members
    // are valid, whereas setters and plays skip nulls.
    if (animators.empty())
        throw rt::IndexOutOfRangeException(std::string("Animators.") + what + ": no member");
    if (!animators[0])
        throw rt::NullReferenceException(std::string("Animators.") + what + ": the first member is null");
    return *animators[0];
}

bool Animators::HasAnim(const std::string& name) {
    return First("HasAnim").HasAnim(name);
}
std::string Animators::baseAnimName() {
    return First("baseAnimName").baseAnimName();
}
void Animators::baseAnimName(const std::string& name) {
    for (auto& a : animators)
        if (a) a->baseAnimName(name);
}
std::vector<std::string> Animators::allAnimNames() {
    return First("allAnimNames").allAnimNames();
}
bool Animators::enabled() {
    return First("enabled").enabled();
}
void Animators::enabled(bool value) {
    for (auto& a : animators)
        if (a) a->enabled(value);
}
float Animators::animSpeed() {
    return First("animSpeed").animSpeed();
}
void Animators::animSpeed(float value) {
    for (auto& a : animators)
        if (a) a->animSpeed(value);
}
float Animators::GetAnimTime(const std::string& name) {
    return First("GetAnimTime").GetAnimTime(name);
}

AnimEnd Animators::CountDown(AnimEnd onEnd) {
    if (!onEnd) return nullptr;
    // Null members never call back: only the others are waited for.
    const size_t members =
        size_t(std::count_if(animators.begin(), animators.end(), [](const auto& a) { return bool(a); }));
    // Shared because every member gets its own copy of the function and all copies must lower one
    // count. With three members, one of them null, it goes from 2 to 1 to 0, and onEnd runs at 0.
    // A member that does not report, such as EmptyAnimator or one in a looping state, keeps onEnd
    // from running.
    auto left = std::make_shared<size_t>(members);
    return [left, onEnd = std::move(onEnd)] {
        // A further report after the last one would wrap the unsigned count round to its maximum.
        if (*left == 0) return;
        if (--*left == 0) onEnd();
    };
}

void Animators::Play(const std::string& name, float fixTime, AnimEnd onEnd) {
    AnimEnd each = CountDown(std::move(onEnd));
    // Walks a copy, so a member or callback that changes animators during the loop cannot
    // invalidate it.
    for (auto& a : std::vector<rt::Ref<IAnimator>>(animators))
        if (a) a->Play(name, fixTime, each);
}

void Animators::CrossFade(const std::string& name, float fadeTime, AnimEnd onEnd) {
    AnimEnd each = CountDown(std::move(onEnd));
    for (auto& a : std::vector<rt::Ref<IAnimator>>(animators))
        if (a) a->CrossFade(name, fadeTime, each);
}

void Animators::Release() {
    for (auto& a : std::vector<rt::Ref<IAnimator>>(animators))
        if (a) a->Release();
    animators.clear();
}

// ---- EmptyAnimator and the factory --------------------------------------------------

rt::Ref<IAnimator>& EmptyAnimator::instance() {
    // One object can serve every caller because it has no state of its own.
    static rt::Ref<IAnimator> shared = rt::MakeRef<EmptyAnimator>();
    return shared;
}

const std::vector<std::string>& EmptyAnimator::Emptys() {
    static const std::vector<std::string> none;
    return none;
}

rt::Ref<IAnimator> AnimatorFactory::Create(engine::SceneObject* root) {
    static std::vector<engine::Animator*> scratch;
    scratch.clear();
    // A null root leaves the list empty and so gives the empty player, not an error.
    if (root) root->GetComponentsInChildren<engine::Animator>(scratch, false);
    if (scratch.empty()) return EmptyAnimator::instance();
    auto agent = rt::MakeRef<AnimatorAgent>();
    // Copied out first: AddAnimator could reach another Create.
    std::vector<engine::Animator*> found;
    found.swap(scratch);
    // Order counts: the first animator found becomes the lead.
    for (engine::Animator* a : found) agent->AddAnimator(a);
    found.clear();
    // Hands the emptied buffer back so that the next call can reuse its capacity, unless a nested
    // Create left something in scratch.
    if (scratch.empty()) scratch.swap(found);
    return agent;
}

rt::Ref<IAnimator> AnimatorFactory::Create(engine::Transform* root) {
    return Create(root ? root->sceneObject() : nullptr);
}

// ---- registration -------------------------------------------------------------------

namespace {

AnimEnd FromDelegate(const rt::Ref<rt::Delegate>& d) {
    // Must stay empty for a null delegate: a wrapper would count as a callback, and PlayNow would
    // choose OnPlayEnd over the return to the base animation.
    if (!d) return nullptr;
    return [d] {
        // A throwing delegate is logged here, so the exception does not unwind through the end
        // check or the count in Animators.
        try {
            d->Invoke({});
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    };
}

// These adapters give each registered method one plain signature, picking a single overload where
// getter and setter share a name.
bool IHasAnim(IAnimator& a, std::string n) {
    return a.HasAnim(n);
}
std::string IGetBase(IAnimator& a) {
    return a.baseAnimName();
}
void ISetBase(IAnimator& a, std::string n) {
    a.baseAnimName(n);
}
rt::ArrayOf<std::string> IAllNames(IAnimator& a) {
    const auto names = a.allAnimNames();
    auto out = rt::ArrayOf<std::string>::New(names.size());
    for (size_t i = 0; i < names.size(); ++i) out.Set(i, names[i]);
    return out;
}
void IPlay(IAnimator& a, std::string n, float t, rt::Ref<rt::Delegate> d) {
    a.Play(n, t, FromDelegate(d));
}
void ICrossFade(IAnimator& a, std::string n, float t, rt::Ref<rt::Delegate> d) {
    a.CrossFade(n, t, FromDelegate(d));
}
bool IGetEnabled(IAnimator& a) {
    return a.enabled();
}
void ISetEnabled(IAnimator& a, bool v) {
    a.enabled(v);
}
float IGetSpeed(IAnimator& a) {
    return a.animSpeed();
}
void ISetSpeed(IAnimator& a, float v) {
    a.animSpeed(v);
}
float IAnimTime(IAnimator& a, std::string n) {
    return a.GetAnimTime(n);
}
void IRelease(IAnimator& a) {
    a.Release();
}
rt::Ref<IAnimator> FactoryCreate(engine::Handle<engine::Transform> root) {
    return AnimatorFactory::Create(root.get());
}
rt::Ref<IAnimator> EmptyInstance() {
    return EmptyAnimator::instance();
}
// A null member is accepted, but in first place it makes the queries throw.
void AddMember(Animators& a, rt::Ref<IAnimator> member) {
    a.animators.push_back(std::move(member));
}
void AgentAdd(AnimatorAgent& a, engine::Handle<engine::Animator> animator) {
    a.AddAnimator(animator.get());
}
struct AnimatorFactoryType {};

}  // namespace

DURU_REGISTER_TYPES(RegisterAnimatorWrappers) {
    // The adapters take IAnimator&, so this one set reaches all three players through virtual
    // calls.
    rt::Class<IAnimator>(m, "BF.IAnimator")
        .Interface()
        .Method("HasAnim", &IHasAnim)
        .Method("get_baseAnimName", &IGetBase)
        .Method("set_baseAnimName", &ISetBase)
        .Method("get_allAnimNames", &IAllNames)
        .Method("Play", &IPlay)
        .Method("CrossFade", &ICrossFade)
        .Method("get_enabled", &IGetEnabled)
        .Method("set_enabled", &ISetEnabled)
        .Method("get_animSpeed", &IGetSpeed)
        .Method("set_animSpeed", &ISetSpeed)
        .Method("GetAnimTime", &IAnimTime)
        .Method("Release", &IRelease);
    rt::Class<AnimatorAgent>(m, "BF.AnimatorAgent").Implements<IAnimator>().Method("AddAnimator", &AgentAdd);
    rt::Class<Animators>(m, "BF.Animators").Implements<IAnimator>().Method("Add", &AddMember);
    rt::Class<EmptyAnimator>(m, "BF.EmptyAnimator")
        .Implements<IAnimator>()
        .StaticProperty("instance", &EmptyInstance);
    rt::Class<AnimatorFactoryType>(m, "BF.AnimatorFactory").Static().StaticMethod("Create", &FactoryCreate);
}

}  // namespace BF
