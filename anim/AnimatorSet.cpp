/*
 * Plays a tree of timed steps: sections run one after another, the targets of a section run
 * together, the step lists of a target follow each other, and the steps of a list run together.
 * AnimatorSet keeps the clock and the play state, and each frame passes a time down the tree,
 * where every level takes off its delay and the lengths already past. Lengths, live pointers and
 * target arrays are cached on the way, so edited data shows only after ResetTimeLength or
 * OnResetTargets. Walks that draw run inside Guarded, which stops the set on an error and adds its
 * name.
 */
#include "anim/AnimatorSet.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Exception.h"
#include "runtime/TypeErrors.h"

namespace zel::Animator {

// ---- Target ------------------------------------------------------------------

// The object's transform is always its current one (a rect transform may
// have replaced the plain one).
engine::Transform* Target::transform() {
    engine::SceneObject* o = object();
    return o ? o->transform() : nullptr;
}

engine::RectTransform* Target::rectTransform() {
    engine::SceneObject* o = object();
    return o ? dynamic_cast<engine::RectTransform*>(o->transform()) : nullptr;
}

engine::Camera* Target::camera() {
    // The found camera is kept by handle. Once it is destroyed, or while none has been found, the
    // next call searches again.
    if (engine::Camera* c = camera_.get()) return c;
    engine::SceneObject* o = go.get();
    if (!o) return nullptr;
    camera_ = o->GetComponentInChildren<engine::Camera>(true);
    return camera_.get();
}

engine::Animator* Target::animator() {
    if (engine::Animator* a = animator_.get()) return a;
    engine::SceneObject* o = go.get();
    if (!o) return nullptr;
    animator_ = o->GetComponentInChildren<engine::Animator>(true);
    return animator_.get();
}

engine::Material* Target::material() {
    engine::SceneObject* o = go.get();
    if (!o) return nullptr;
    // A component that supplies its own material is asked on every call, before the cached one,
    // since its current material may change. The first such component decides, even when it
    // answers null.
    for (engine::Component* c : o->components())
        if (auto* g = dynamic_cast<IGetMaterial*>(c)) return g->currentMaterial();
    if (engine::Material* m = material_.get()) return m;
    if (auto* r = o->GetComponent<engine::Renderer>()) material_ = r->material();
    return material_.get();
}

float Target::alpha() {
    // The adapter is picked at first use and then kept, so a component added later does not change
    // where the alpha goes.
    if (!alphaSet) alphaSet = AlphaFactory::Create(go.get());
    return alphaSet->alpha();
}
void Target::alpha(float value) {
    if (!alphaSet) alphaSet = AlphaFactory::Create(go.get());
    alphaSet->alpha(value);
}
engine::Color Target::color() {
    if (!colorSet) colorSet = ColorFactory::Create(go.get());
    return colorSet->color();
}
void Target::color(engine::Color value) {
    if (!colorSet) colorSet = ColorFactory::Create(go.get());
    colorSet->color(value);
}

rt::ArrayOf<rt::Ref<Target>> Target::To(std::span<engine::SceneObject* const> objects) {
    auto a = rt::ArrayOf<rt::Ref<Target>>::New(objects.size());
    // Null objects get an entry as well, so target i stays object i.
    for (size_t i = 0; i < objects.size(); ++i) a.Set(i, rt::New<Target>(objects[i]));
    return a;
}

// ---- NameSet and its pool ----------------------------------------------------

bool NameSet::Contains(const std::string& name) const noexcept {
    for (const std::string* n : names_)
        if (*n == name) return true;
    return false;
}

bool NameSet::Add(const std::string& name) {
    if (Contains(name)) return false;
    // Stores the address and not a copy, so the string must outlive its stay in the set. Names
    // from StepBase::type() live as long as their step.
    names_.push_back(&name);
    return true;
}

namespace {

std::vector<std::unique_ptr<NameSet>>& NamePool() {
    static std::vector<std::unique_ptr<NameSet>> pool;
    return pool;
}

// A pooled name set for one walk, returned when the walk ends (also by an error).
struct PooledNames {
    // Declared before set, whose initialiser reads it.
    std::unique_ptr<NameSet> owned = AnimationTarget::Resetings::Get();
    NameSet* set = owned.get();
    PooledNames() = default;
    PooledNames(const PooledNames&) = delete;
    PooledNames& operator=(const PooledNames&) = delete;
    ~PooledNames() { AnimationTarget::Resetings::Free(std::move(owned)); }
};

}  // namespace

std::unique_ptr<NameSet> AnimationTarget::Resetings::Get() {
    auto& pool = NamePool();
    if (pool.empty()) return std::make_unique<NameSet>();
    // A set in use is out of the pool, so a nested walk gets a different one.
    std::unique_ptr<NameSet> s = std::move(pool.back());
    pool.pop_back();
    return s;
}

void AnimationTarget::Resetings::Free(std::unique_ptr<NameSet> set) {
    if (!set) return;
    // Cleared on the way in, so a pooled set comes out as empty as a new one.
    set->Clear();
    NamePool().push_back(std::move(set));
}

// ---- StepList ----------------------------------------------------------------

std::span<StepBase* const> StepList::Live() {
    if (!built_) {
        // There are two caches: the handles are copied when the list was marked changed, while the
        // raw pointers are looked up again for a new walk or after an object was destroyed. Each
        // step is thus resolved about once a walk and not at every use.
        handles_.clear();
        for (size_t i = 0; i < steps.Count(); ++i) handles_.push_back(steps[i]);
        live_.assign(handles_.size(), nullptr);
        walk_ = 0;
        built_ = true;
    }
    if (!WalkScope::Holds(walk_, destroyed_)) {
        // In place: a walk nested in this one may check again while the outer one reads.
        for (size_t i = 0; i < handles_.size(); ++i) live_[i] = handles_[i].get();
        walk_ = WalkScope::current;
        destroyed_ = engine::DestroyedObjectCount();
    }
    return live_;
}

template <class F>
void StepList::EachLive(F&& f) {
    std::span<StepBase* const> live = Live();
    for (size_t k = 0; k < live.size(); ++k) {
        // Looked up again only when the list was rebuilt or an object was
        // destroyed by an earlier step of this pass.
        if (!built_ || !WalkScope::Holds(walk_, destroyed_)) {
            live = Live();
            // A list rebuilt by an earlier step may be shorter than it was when the loop began.
            if (k >= live.size()) break;
        }
        // A destroyed step is null here and is passed over like an inactive one.
        if (StepBase* s = live[k]; s && s->isActive) f(*s);
    }
}

float StepList::GetDuration(int32_t targetNum) {
    if (!currentDuration) {
        float longest = 0.0f;
        EachLive([&](StepBase& s) { longest = std::max(longest, s.GetDuration(targetNum)); });
        // Steps of a list run together, so the longest decides: a delay of 0.2 with steps of 0.5
        // and 0.8 gives 1.0. The result is kept whatever targetNum a later call passes, until
        // ResetTimeLength.
        currentDuration = startDelay + longest;
    }
    return *currentDuration;
}

void StepList::ResetTimeLength() {
    currentDuration.reset();
    // Changes to steps are picked up from here on. The loop below goes over the raw list, so
    // inactive steps drop their cached lengths too.
    built_ = false;
    for (size_t i = 0; i < steps.Count(); ++i)
        if (StepBase* s = steps[i].get()) s->ResetTimeLength();
}

void StepList::AddStepType(NameSet& names) {
    EachLive([&](StepBase& s) { names.Add(s.type()); });
}

void StepList::ResetToStart(AnimatorSet* set, std::span<Target* const> targets, NameSet* filter) {
    EachLive([&](StepBase& s) {
        // With a filter, the first step of a type sets the start and later ones of that type are
        // skipped. Without one, all active steps are reset.
        if (!filter || filter->Add(s.type())) s.ResetToStart(set, targets);
    });
}

void StepList::ResetToEnd(AnimatorSet* set, std::span<Target* const> targets) {
    EachLive([&](StepBase& s) { s.ResetToEnd(set, targets); });
}

void StepList::SetAnimationTimer(AnimatorSet* set, std::span<Target* const> targets, float time) {
    if (time < startDelay) {
        ResetToStart(set, targets);
        return;
    }
    const float u = time - startDelay;
    const int32_t n = static_cast<int32_t>(targets.size());
    EachLive([&](StepBase& s) {
        // A step that is already over is put on its end, the others are sampled. With a start
        // delay of 0.5 and time 1.2, u is 0.7: a step of 0.5 shows its end, a step of 1.0 is
        // sampled at 0.7.
        if (s.GetDuration(n) < u) s.ResetToEnd(set, targets);
        else s.SetAnimationTimer(set, targets, u);
    });
}

void StepList::OnResetTargets(std::span<Target* const> targets) {
    // Inactive steps are told as well, so they fit the targets when switched on later.
    for (size_t i = 0; i < steps.Count(); ++i)
        if (StepBase* s = steps[i].get()) s->OnResetTargets(targets);
}

// ---- AnimationTarget ---------------------------------------------------------

void AnimationTarget::Build() {
    if (built_) return;
    targets_.clear();
    held_.clear();
    for (size_t i = 0; i < targets.Count(); ++i) {
        rt::Ref<Target> t = targets[i];
        // The position in the array picks a target's own delay and duration, so dropping an entry
        // would shift the values of those after it. Null step lists carry no such meaning and are
        // dropped below.
        if (!t) t = rt::New<Target>();  // an empty entry counts as a target that is not there
        targets_.push_back(t.get());
        // The raw pointers are what the walks read; the held references keep those objects alive
        // until the next build.
        held_.push_back(std::move(t));
    }
    lists_.clear();
    heldLists_.clear();
    for (size_t i = 0; i < steps.Count(); ++i) {
        rt::Ref<StepList> l = steps[i];
        if (!l) continue;
        lists_.push_back(l.get());
        heldLists_.push_back(std::move(l));
    }
    built_ = true;
}

float AnimationTarget::GetDuration() {
    if (!currentDuration) {
        // Targets() comes before lists_ is read, because both are filled by the same build.
        const int32_t n = static_cast<int32_t>(Targets().size());
        float sum = 0.0f;
        // The lists play one after another, so their lengths add up; an inactive list takes no
        // time.
        for (StepList* l : lists_)
            if (l->isActive) sum += l->GetDuration(n);
        currentDuration = startDelay + sum;
    }
    return *currentDuration;
}

void AnimationTarget::ResetTimeLength() {
    currentDuration.reset();
    built_ = false;
    for (size_t i = 0; i < steps.Count(); ++i)
        if (rt::Ref<StepList> l = steps[i]) l->ResetTimeLength();
}

void AnimationTarget::ResetToStart(AnimatorSet* set) {
    auto targetsNow = Targets();
    // One filter spans all lists. If the first list moves from 0 to 100 and the second from 100 to
    // 200, the start shows 0, because the second list's step of the same type is skipped.
    PooledNames names;
    for (StepList* l : lists_)
        if (l->isActive) l->ResetToStart(set, targetsNow, names.set);
}

void AnimationTarget::ResetToEnd(AnimatorSet* set) {
    auto targetsNow = Targets();
    // No filter here: lists are written in order, so where two drive the same value the last one's
    // end remains.
    for (StepList* l : lists_)
        if (l->isActive) l->ResetToEnd(set, targetsNow);
}

void AnimationTarget::SetAnimationTimer(AnimatorSet* set, float time) {
    if (time < startDelay) {
        ResetToStart(set);
        return;
    }
    time -= startDelay;
    auto targetsNow = Targets();
    const int32_t n = static_cast<int32_t>(targetsNow.size());
    size_t i = 0;
    bool sampled = false;
    for (; i < lists_.size(); ++i) {
        StepList* l = lists_[i];
        if (!l->isActive) continue;
        const float length = l->GetDuration(n);
        // A time exactly on the border belongs to the earlier list and shows its end. With lists
        // of 1 and 2 seconds and 1.5 left after the delay, the first is put on its end and the
        // second is sampled at 0.5.
        if (time <= length) {
            l->SetAnimationTimer(set, targetsNow, time);
            sampled = true;
            // Moves past the sampled list, so that i bounds the lists whose types are gathered
            // below.
            ++i;
            break;
        }
        l->ResetToEnd(set, targetsNow);
        time -= length;
    }
    // The time lies behind the last list: all active lists have been put on their ends and none is
    // left to reset.
    if (!sampled) return;
    // Later lists go to their start, except for step types that the lists up
    // to the sampled one (or an earlier later list) already set; the names
    // are gathered only when a later list is there to reset.
    size_t later = i;
    while (later < lists_.size() && !lists_[later]->isActive) ++later;
    if (later == lists_.size()) return;
    PooledNames names;
    // Without these names, a later list would put its own start value over what was just drawn for
    // the same step type.
    for (size_t k = 0; k < i; ++k)
        if (lists_[k]->isActive) lists_[k]->AddStepType(*names.set);
    for (; later < lists_.size(); ++later)
        if (lists_[later]->isActive) lists_[later]->ResetToStart(set, targetsNow, names.set);
}

void AnimationTarget::OnResetTargets() {
    // The build is dropped so that a replaced targets array is read again. The cached length is
    // not, so a caller that changes the number of targets needs ResetTimeLength as well.
    built_ = false;
    auto targetsNow = Targets();
    for (StepList* l : lists_) l->OnResetTargets(targetsNow);
}

// ---- AnimatorSection ---------------------------------------------------------

std::span<AnimationTarget* const> AnimatorSection::Live() {
    if (!built_) {
        live_.clear();
        held_.clear();
        for (size_t i = 0; i < instances.Count(); ++i)
            if (rt::Ref<AnimationTarget> t = instances[i]) {
                // Inactive targets stay in the cache and are tested at each use, so isActive can
                // change without a rebuild.
                live_.push_back(t.get());
                held_.push_back(std::move(t));
            }
        built_ = true;
    }
    return live_;
}

float AnimatorSection::GetDuration() {
    if (!currentDuration) {
        float longest = 0.0f;
        for (AnimationTarget* t : Live())
            if (t->isActive) longest = std::max(longest, t->GetDuration());
        // With delays of 0.5 and 0.25 around a longest target of 2 seconds this is 2.75. Because
        // it is cached, switching a target on or off changes it only after ResetTimeLength.
        currentDuration = startDelay + endDelay + longest;
    }
    return *currentDuration;
}

void AnimatorSection::ResetTimeLength() {
    currentDuration.reset();
    built_ = false;
    for (size_t i = 0; i < instances.Count(); ++i)
        if (rt::Ref<AnimationTarget> t = instances[i]) t->ResetTimeLength();
}

void AnimatorSection::ResetToStart(AnimatorSet* set) {
    for (AnimationTarget* t : Live())
        if (t->isActive) t->ResetToStart(set);
}

void AnimatorSection::ResetToEnd(AnimatorSet* set) {
    for (AnimationTarget* t : Live())
        if (t->isActive) t->ResetToEnd(set);
}

void AnimatorSection::SetAnimationTimer(AnimatorSet* set, float time) {
    if (time < startDelay) {
        ResetToStart(set);
        return;
    }
    // The end delay needs no case of its own: a target whose time has run out stays on its end
    // while the section waits.
    for (AnimationTarget* t : Live())
        if (t->isActive) t->SetAnimationTimer(set, time - startDelay);
}

// ---- AnimatorData ------------------------------------------------------------

std::span<AnimatorSection* const> AnimatorData::Live() {
    if (!built_) {
        live_.clear();
        held_.clear();
        for (size_t i = 0; i < sections.Count(); ++i)
            if (rt::Ref<AnimatorSection> s = sections[i]) {
                live_.push_back(s.get());
                held_.push_back(std::move(s));
            }
        built_ = true;
    }
    return live_;
}

float AnimatorData::GetDuration() {
    if (!currentDuration) {
        float sum = 0.0f;
        // Sections play in turn, so their lengths add up, each with its own delays.
        for (AnimatorSection* s : Live())
            if (s->isActive) sum += s->GetDuration();
        currentDuration = sum;
    }
    return *currentDuration;
}

void AnimatorData::ResetTimeLength() {
    currentDuration.reset();
    built_ = false;
    for (size_t i = 0; i < sections.Count(); ++i)
        if (rt::Ref<AnimatorSection> s = sections[i]) s->ResetTimeLength();
}

void AnimatorData::ResetToStart(AnimatorSet* set) {
    for (AnimatorSection* s : Live())
        if (s->isActive) s->ResetToStart(set);
}

void AnimatorData::ResetToEnd(AnimatorSet* set) {
    for (AnimatorSection* s : Live())
        if (s->isActive) s->ResetToEnd(set);
}

void AnimatorData::SetAnimationTimer(AnimatorSet* set, float time) {
    for (AnimatorSection* s : Live()) {
        if (!s->isActive) continue;
        const float length = s->GetDuration();
        // With sections of 1, 2 and 3 seconds and time 1.5, the first shows its end, the second is
        // sampled at 0.5, and the third sees -1.5 and goes to its start.
        if (time > length) s->ResetToEnd(set);
        else if (time >= 0.0f) s->SetAnimationTimer(set, time);
        else s->ResetToStart(set);
        time -= length;
    }
}

// ---- StepBase ----------------------------------------------------------------

// Sets currentAnimatorSet for the length of one call (nested sets restore it).
struct StepBase::Scope {
    StepBase& step;
    AnimatorSet* previous;
    Scope(StepBase& s, AnimatorSet* set) : step(s), previous(s.currentAnimatorSet) { s.currentAnimatorSet = set; }
    ~Scope() { step.currentAnimatorSet = previous; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

StepBase::StepBase()
    : delay(rt::New<FloatVariable>(0.0f)), duration(rt::New<FloatVariable>(0.5f)), easing(rt::New<EaseType>()) {}

const std::string& StepBase::type() {
    // The name is filled in once and returned by reference, which is what lets NameSet keep
    // addresses. A name already stored in type_ is taken as it is.
    if (type_.empty()) {
        const rt::Type* t = RuntimeType();
        type_ = t ? t->Name() : std::string("StepBase");
    }
    return type_;
}

// The form with one argument serves the length of the whole step, the one below a single cycle of
// one target. A step without a duration variable takes no time.
float StepBase::GetDurationImp(int32_t targetNum) { return duration ? Finite(duration->GetMaxValue(targetNum)) : 0.0f; }
float StepBase::GetDurationImp(int32_t targetIndex, int32_t targetNum) {
    return duration ? Finite(duration->GetValue(targetIndex, targetNum)) : 0.0f;
}
void StepBase::ResetTarget(std::span<Target* const>) {}

float StepBase::Ease(float p) const {
    // The easing object may be missing, in which case a fixed curve stands in.
    if (easing) return easing->Get(p);
    return Easing::Get(2, p);
}

std::string StepBase::Where() const {
    std::string t = type_;
    // This method is const, so it works the name out again and leaves type_ unfilled.
    if (t.empty()) {
        const rt::Type* rt = RuntimeType();
        t = rt ? rt->Name() : "StepBase";
    }
    return "step " + t + " on '" + (sceneObject() ? sceneObject()->name() : std::string("null")) + "'";
}

void StepBase::ThrowIndex(const char* what, size_t count, int32_t i) const {
    throw rt::IndexOutOfRangeException(Where() + ": " + what + " has " + std::to_string(count) +
                                       " entries, target " + std::to_string(i) + " has none");
}

void StepBase::ResetToStart(AnimatorSet* set, std::span<Target* const> targets) {
    Scope scope(*this, set);
    const int32_t n = static_cast<int32_t>(targets.size());
    for (int32_t i = 0; i < n; ++i)
        if (Target* t = targets[static_cast<size_t>(i)]; t->isVaild()) ResetToStart(*t, i, n);
}

void StepBase::ResetToEnd(AnimatorSet* set, std::span<Target* const> targets) {
    Scope scope(*this, set);
    const int32_t n = static_cast<int32_t>(targets.size());
    // An even number of there-and-back cycles ends where it began: 2 cycles go out and return, so
    // the end of the step is its start.
    if (loopType == LoopType::Yoyo && loopCount % 2 == 0) {
        for (int32_t i = 0; i < n; ++i)
            if (Target* t = targets[static_cast<size_t>(i)]; t->isVaild()) ResetToStart(*t, i, n);
        return;
    }
    if (loopType == LoopType::Incremental && loopCount > 1) {
        // Each cycle adds to the one before, so 3 cycles end at Ease(3) and not at Ease(1).
        const float p = Ease(static_cast<float>(loopCount));
        for (int32_t i = 0; i < n; ++i)
            if (Target* t = targets[static_cast<size_t>(i)]; t->isVaild()) SetProgress(*t, i, p, n);
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        if (Target* t = targets[static_cast<size_t>(i)]; t->isVaild()) ResetToEnd(*t, i, n);
}

void StepBase::SetAnimationTimer(AnimatorSet* set, std::span<Target* const> targets, float time) {
    Scope scope(*this, set);
    const int32_t n = static_cast<int32_t>(targets.size());
    const float cycles = static_cast<float>(Cycles());
    for (int32_t i = 0; i < n; ++i) {
        Target* target = targets[static_cast<size_t>(i)];
        if (!target->isVaild()) continue;
        // Delay and cycle length belong to the target, so in one call one target may still wait at
        // its start while another is finished. With a delay of 0.2 and 3 cycles of 0.5, a target
        // is past its end after 1.7.
        const float d = Delay(i, n);
        const float D = GetDuration(i, n);
        if (time < d) {
            ResetToStart(*target, i, n);
            continue;
        }
        if (time > d + D * cycles) {
            ResetToEnd(*target, i, n);
            continue;
        }
        float u = time - d;
        float p = 1.0f;  // a cycle of 0 or less shows its end
        if (D > 0.0f) {
            switch (loopType) {
                case LoopType::Restart:
                    if (u > D) {
                        // Subtracting D while u > D, in one exact step: a whole
                        // number of cycles shows the end of the last (1, not 0).
                        u = std::fmod(u, D);
                        if (u <= 0.0f) u = D;
                    }
                    p = u / D;
                    currentTime = u;
                    break;
                case LoopType::Yoyo: {
                    // k counts the full cycles and f is the part of the current one; odd cycles
                    // run backwards. With D = 1 and u = 1.25, k is 1, f is 0.25 and p is 0.75.
                    const float k = std::trunc(u / D);
                    const float f = (u - D * k) / D;
                    p = std::fmod(k, 2.0f) == 0.0f ? f : 1.0f - f;
                    currentTime = D * p;
                    break;
                }
                default:
                    // An incremental step is not wrapped: u = 1.25 with D = 0.5 gives a progress
                    // of 2.5.
                    p = u / D;
                    currentTime = time;
                    break;
            }
        } else {
            currentTime = time;
        }
        // Set before SetProgress, so a step that reads currentTime or currentDuration there finds
        // this target's values and not those of the one before.
        currentDuration = D;
        SetProgress(*target, i, Ease(p), n);
    }
}

float StepBase::GetDuration(int32_t targetNum) {
    // Adds the delay after the cycles: 2 cycles of 0.5 with a delay of 0.3 make 1.3. The first
    // targetNum asked for fixes the result until ResetTimeLength.
    if (!durationLength) durationLength = Finite(GetDurationImp(targetNum) * static_cast<float>(Cycles()) + MaxDelay(targetNum));
    return *durationLength;
}

float StepBase::GetDuration(int32_t targetIndex, int32_t targetNum) {
    if (targetIndex < 0) return 0.0f;
    if (runtimeDuration.empty()) runtimeDuration.resize(static_cast<size_t>(std::max(targetNum, 0)));
    // An index beyond targetNum makes the cache longer instead of reading outside it.
    if (static_cast<size_t>(targetIndex) >= runtimeDuration.size()) runtimeDuration.resize(static_cast<size_t>(targetIndex) + 1);
    auto& slot = runtimeDuration[static_cast<size_t>(targetIndex)];
    // Filled when first asked for and holding one cycle, without delay or repeats. A variable that
    // gives changing values is thus read once per target until ResetTimeLength.
    if (!slot) slot = GetDurationImp(targetIndex, targetNum);
    return *slot;
}

void StepBase::ResetTimeLength() {
    durationLength.reset();
    runtimeDuration.clear();
}

void StepBase::OnResetTargets(std::span<Target* const> targets) {
    const int32_t n = static_cast<int32_t>(targets.size());
    // The variables hear the new count before ResetTarget, so a step that overrides it can already
    // read values for these targets.
    if (delay) delay->OnTargetNumChange(n);
    if (duration) duration->OnTargetNumChange(n);
    ResetTarget(targets);
}

// ---- AnimatorSet -------------------------------------------------------------

namespace {

// The same error with the set's name in front, so the driver's log line names it.
[[noreturn]] void RethrowNaming(const AnimatorSet& set) {
    const std::string prefix = "AnimatorSet '" + set.name() + "': ";
    try {
        // Throws the error being handled once more to learn its type, so this may be called only
        // from inside a catch block. The special types come before std::exception, which would
        // otherwise catch them first and turn them into plain rt::Exception.
        throw;
    } catch (const rt::IndexOutOfRangeException& e) {
        throw rt::IndexOutOfRangeException(prefix + e.what());
    } catch (const rt::NullReferenceException& e) {
        throw rt::NullReferenceException(prefix + e.what());
    } catch (const rt::ArgumentException& e) {
        throw rt::ArgumentException(prefix + e.what());
    } catch (const std::exception& e) {
        throw rt::Exception(prefix + e.what());
    }
}

// Runs one walk of the set; an error stops its play and leaves with the set named.
template <class F>
void Guarded(AnimatorSet& set, F&& walk) {
    // Opened outside the try, so it covers the whole walk and the step lists can reuse their
    // resolved pointers.
    WalkScope scope;
    try {
        walk();
    } catch (...) {
        set.playingState = 0;  // a broken set stops instead of repeating its error every frame
        RethrowNaming(set);
    }
}

const char* LoopTypeName(LoopType t) {
    switch (t) {
        case LoopType::None: return "None";
        case LoopType::Restart: return "Restart";
        case LoopType::Yoyo: return "Yoyo";
        case LoopType::Incremental: return "Incremental";
    }
    return "?";
}

}  // namespace

void AnimatorSet::OnEnable() {
    // Registered before Play, so the set stays registered even when starting it fails.
    UpdateFactory::AddUpdate(this);
    try {
        // A stateByEnable outside 1 to 4 starts nothing and leaves playingState as it was.
        Play(stateByEnable, loopType, loopCount);
    } catch (...) {
        ::Log::Exception(std::current_exception());  // the set stopped; enabling goes on
    }
}

// The state and timers are kept, so disabling pauses a play and does not finish it; onFinishAction
// is not invoked.
void AnimatorSet::OnDisable() { UpdateFactory::Remove(this); }

void AnimatorSet::BeginPlay() {
    // Set before the walk because Guarded puts it back to 0 on an error. The error then leaves
    // this method, so onBeginAction is not invoked for a play that failed to start.
    playingState = 1;
    timer = 0.0f;
    loopTimer = 0.0f;
    Guarded(*this, [&] {
        if (animatorData) animatorData->ResetToStart(this);
    });
    onBeginAction.Invoke();
}

void AnimatorSet::ReversePlay(bool endSetDisable) {
    // Both values play backwards; 3 also switches the object off at the start position.
    playingState = endSetDisable ? 3 : 2;
    Guarded(*this, [&] {
        // Reverse play counts this timer down to 0, so it begins at the full length.
        timer = animatorData ? animatorData->GetDuration() : 0.0f;
        if (animatorData) animatorData->ResetToEnd(this);
    });
}

void AnimatorSet::PlayLoop(LoopType type, int32_t count) {
    // Refused before a field is touched, so a play already running goes on.
    if (type == LoopType::None || count == 0) {
        ::Log::Error("PlayLoop 循环类型:{0}为不循环，或者循环次数:{1}为0!", LoopTypeName(type), count);
        return;
    }
    // Kept in the fields because UpdateByLoop reads them each frame. A negative count has no end.
    loopType = type;
    loopCount = count;
    playingState = 4;
    timer = 0.0f;
    loopTimer = 0.0f;
    Guarded(*this, [&] {
        if (animatorData) animatorData->ResetToStart(this);
    });
    onBeginAction.Invoke();
}

void AnimatorSet::Play(int32_t type, LoopType lt, int32_t lc) {
    // The numbers are the same as those of playingState.
    switch (type) {
        case 1: BeginPlay(); break;
        case 2: ReversePlay(false); break;
        case 3: ReversePlay(true); break;
        case 4: PlayLoop(lt, lc); break;
        default: break;
    }
}

void AnimatorSet::ResetToStart() {
    // playingState is left alone, so a forward or loop play that is running begins again from
    // here.
    timer = 0.0f;
    loopTimer = 0.0f;
    Guarded(*this, [&] {
        if (animatorData) animatorData->ResetToStart(this);
    });
}

void AnimatorSet::ResetToEnd() {
    // The timers do not move, so a play that is running draws its own position again at the next
    // update.
    Guarded(*this, [&] {
        if (animatorData) animatorData->ResetToEnd(this);
    });
}

void AnimatorSet::SetAnimationTimer(float time) {
    // NaN is the one value unequal to itself. It would fail every comparison with delays and
    // lengths further down.
    if (time != time) {
        ::Log::Error("AnimatorSet '{0}': SetAnimationTimer with NaN is ignored", name());
        return;
    }
    // Forward and reverse play go on from this time; a loop has its own clock in loopTimer and
    // does not.
    timer = time;
    Guarded(*this, [&] {
        if (animatorData) animatorData->SetAnimationTimer(this, time);
    });
}

float AnimatorSet::GetDuration() {
    // Lengths can be asked for outside a play, so this opens a walk of its own.
    WalkScope walk;
    return animatorData ? animatorData->GetDuration() : 0.0f;
}

void AnimatorSet::ResetTimeLength() {
    if (animatorData) animatorData->ResetTimeLength();
}

void AnimatorSet::UpdateNow(float deltaTime) {
    if (playingState != 0) ManualUpdate(deltaTime);
}

AnimatorSet::AnimState AnimatorSet::animState() const noexcept {
    switch (playingState) {
        case 1: return AnimState::Forward;
        case 2:
        case 3: return AnimState::Reverse;
        // Loop play, state 4, answers Null just like a stopped set.
        default: return AnimState::Null;
    }
}

void AnimatorSet::ManualUpdate(float deltaTime) {
    // A finite number minus itself is 0, while infinity and NaN both give NaN and so fail the
    // test.
    if (!(deltaTime - deltaTime == 0.0f)) deltaTime = 0.0f;  // NaN or infinite frame times move nothing
    Guarded(*this, [&] { Step(deltaTime); });
}

void AnimatorSet::Step(float dt) {
    switch (playingState) {
        case 2:
        case 3: {
            timer -= dt;
            if (timer > 0.0f) {
                if (animatorData) animatorData->SetAnimationTimer(this, timer);
                return;
            }
            timer = 0.0f;
            loopTimer = 0.0f;
            if (animatorData) animatorData->ResetToStart(this);
            // Tested before Finish, which clears playingState. The object is therefore already
            // switched off when the finish listeners run.
            if (playingState == 3) sceneObject()->SetActive(false);
            Finish();
            return;
        }
        case 4:
            // The fields can be changed while the loop plays, past the checks in PlayLoop. Such a
            // loop stops without invoking onFinishAction.
            if (loopType == LoopType::None || loopCount == 0) {
                playingState = 0;
                return;
            }
            loopTimer += dt;
            // The frame is drawn inside the call; the answer only says whether it was the last.
            if (UpdateByLoop()) Finish();
            return;
        case 1: {
            timer += dt;
            const float total = GetDuration();
            if (timer < total) {
                if (animatorData) animatorData->SetAnimationTimer(this, timer);
                return;
            }
            if (animatorData) {
                // An overshoot is cut back: with a total of 1.0, a timer of 1.03 is left at 1.0. A
                // set without data has length 0 and finishes at its first update.
                timer = total;
                animatorData->ResetToEnd(this);
            } else {
                timer = 0.0f;
            }
            Finish();
            return;
        }
        default: playingState = 0; return;
    }
}

bool AnimatorSet::UpdateByLoop() {
    const float T = GetDuration();
    const int32_t N = loopCount;
    float a = loopTimer;
    // A total of 0 (or less) would wrap forever: such a loop ends on its first frame.
    const bool empty = !(T > 0.0f);
    // With T = 2 and N = 3 the loop ends once a passes 6, and a is then held at 6. A negative N
    // never satisfies N > 0, so only an empty set ends it.
    const bool end = empty || (N > 0 && a > T * static_cast<float>(N));
    if (end) a = empty ? 0.0f : T * static_cast<float>(N);
    switch (loopType) {
        case LoopType::Restart:
            if (end) {
                if (animatorData) animatorData->ResetToEnd(this);
            } else if (a > T) {
                // With T = 2, a = 5 gives 1, while a = 4 gives 0 and is shown as 2, the end of the
                // second round.
                a = std::fmod(a, T);  // subtracting T while a > T, in one exact step
                if (a <= 0.0f) a = T;
            }
            break;
        case LoopType::Yoyo:
            if (end) {
                // An odd number of rounds stops at the far end, an even number back at the start.
                if (N % 2 != 0) {
                    if (animatorData) animatorData->ResetToEnd(this);
                } else {
                    timer = 0.0f;
                    loopTimer = 0.0f;
                    if (animatorData) animatorData->ResetToStart(this);
                }
            } else {
                // Odd rounds run backwards: with T = 2 and a = 2.5, k is 1, the rest is 0.5 and
                // the set is shown at 1.5.
                const float k = std::trunc(a / T);
                a -= T * k;
                if (std::fmod(k, 2.0f) != 0.0f) a = T - a;
            }
            break;
        case LoopType::Incremental: break;
        default: return end;
    }
    // Restart and Yoyo have drawn their last frame above. Incremental has not, so it is drawn here
    // with the limited time.
    if (!end || loopType == LoopType::Incremental) {
        // Only timer gets the folded position. loopTimer keeps the full time, from which the
        // rounds and the end are counted.
        timer = a;
        if (animatorData) animatorData->SetAnimationTimer(this, a);
    }
    return end;
}

void AnimatorSet::Finish() {
    // Cleared before the listeners run, so one that starts a new play is not stopped again on
    // return.
    playingState = 0;
    onFinishAction.Invoke();
}

// Wraps a single step in the full nesting of list, target and section, with default delays. The
// step is held by handle, so something else must keep it alive. AnimatorData caches its sections,
// so one added after that cache was built is seen only after ResetTimeLength.
rt::Ref<AnimatorSection> AnimatorSet::NewSection(std::span<engine::SceneObject* const> objects, StepBase* step) {
    auto list = rt::New<StepList>();
    list->steps = rt::ListOf<engine::Handle<StepBase>>::New();
    list->steps.Add(engine::Handle<StepBase>(step));
    auto target = rt::New<AnimationTarget>();
    target->targets = Target::To(objects);
    target->steps = rt::ListOf<rt::Ref<StepList>>::New();
    target->steps.Add(list);
    auto section = rt::New<AnimatorSection>();
    section->instances = rt::ListOf<rt::Ref<AnimationTarget>>::New();
    section->instances.Add(target);
    return section;
}

}  // namespace zel::Animator

DURU_REGISTER_TYPES(RegisterAnimatorSet) {
    using namespace zel::Animator;
    rt::Enum<LoopType>(m, "zel.Animator.LoopType")
        .Value("None", LoopType::None)
        .Value("Restart", LoopType::Restart)
        .Value("Yoyo", LoopType::Yoyo)
        .Value("Incremental", LoopType::Incremental);
    rt::Enum<PathType>(m, "zel.Animator.PathType").Value("Linear", PathType::Linear).Value("CatmullRom", PathType::CatmullRom);
    rt::Enum<ShapeType>(m, "zel.Animator.ShapeType")
        .Value("Rect", ShapeType::Rect)
        .Value("Round", ShapeType::Round)
        .Value("Point", ShapeType::Point);
    rt::Enum<AnimatorSet::AnimState>(m, "zel.Animator.AnimatorSet+AnimState")
        .Value("Null", AnimatorSet::AnimState::Null)
        .Value("Forward", AnimatorSet::AnimState::Forward)
        .Value("Reverse", AnimatorSet::AnimState::Reverse);
    rt::Class<Target>(m, "zel.Animator.Target").Serializable().Field("go", &Target::go).Property("name", &Target::name);
    // For the list, target, section and data types only the authored fields are registered. The
    // built_ flags, held references and cached lengths are left out, as they are worked out again
    // on demand.
    rt::Class<StepList>(m, "zel.Animator.StepList")
        .Serializable()
        .Field("isActive", &StepList::isActive)
        .Field("startDelay", &StepList::startDelay)
        .Field("steps", &StepList::steps);
    rt::Class<AnimationTarget>(m, "zel.Animator.AnimationTarget")
        .Serializable()
        .Field("targets", &AnimationTarget::targets)
        .Field("steps", &AnimationTarget::steps)
        .Field("startDelay", &AnimationTarget::startDelay)
        .Field("isActive", &AnimationTarget::isActive)
        .Method("OnResetTargets", &AnimationTarget::OnResetTargets);
    rt::Class<AnimatorSection>(m, "zel.Animator.AnimatorSection")
        .Serializable()
        .Field("startDelay", &AnimatorSection::startDelay)
        .Field("endDelay", &AnimatorSection::endDelay)
        .Field("instances", &AnimatorSection::instances)
        .Field("isActive", &AnimatorSection::isActive);
    rt::Class<AnimatorData>(m, "zel.Animator.AnimatorData").Serializable().Field("sections", &AnimatorData::sections);
    // type_ is registered too, so a name stored with the step replaces the runtime type's name in
    // type() and in the filters that compare names.
    engine::ComponentClass<StepBase>(m, "zel.Animator.StepBase")
        .Base<engine::Behaviour>()
        .Abstract()
        .Field("type_", &StepBase::type_)
        .Field("delay", &StepBase::delay)
        .Field("duration", &StepBase::duration)
        .Field("easing", &StepBase::easing)
        .Field("isActive", &StepBase::isActive)
        .Field("loopType", &StepBase::loopType)
        .Field("loopCount", &StepBase::loopCount)
        .Method("ResetTimeLength", &StepBase::ResetTimeLength);
    engine::ComponentClass<AnimatorSet>(m, "zel.Animator.AnimatorSet")
        .Base<engine::Behaviour>()
        .Field("animatorData", &AnimatorSet::animatorData)
        .Field("timer", &AnimatorSet::timer)
        .Field("loopTimer", &AnimatorSet::loopTimer)
        .Field("stateByEnable", &AnimatorSet::stateByEnable)
        .Field("loopType", &AnimatorSet::loopType)
        .Field("loopCount", &AnimatorSet::loopCount)
        .Field("playingState", &AnimatorSet::playingState)
        .Field("onBeginAction", &AnimatorSet::onBeginAction)
        .Field("onFinishAction", &AnimatorSet::onFinishAction)
        .Method("BeginPlay", &AnimatorSet::BeginPlay)
        .Method("ReversePlay", &AnimatorSet::ReversePlay)
        .Method("PlayLoop", &AnimatorSet::PlayLoop)
        .Method("Play", &AnimatorSet::Play)
        .Method("StopPlay", &AnimatorSet::StopPlay)
        .Method("NowToStart", &AnimatorSet::NowToStart)
        .Method("NowToEnd", &AnimatorSet::NowToEnd)
        .Method("ResetToStart", rt::Overload<>(&AnimatorSet::ResetToStart))
        .Method("ResetToEnd", rt::Overload<>(&AnimatorSet::ResetToEnd))
        .Method("SetAnimationTimer", &AnimatorSet::SetAnimationTimer)
        .Method("GetDuration", &AnimatorSet::GetDuration)
        .Method("ResetTimeLength", &AnimatorSet::ResetTimeLength)
        .Method("UpdateNow", &AnimatorSet::UpdateNow)
        .Method("ManualUpdate", &AnimatorSet::ManualUpdate)
        .Property("animState", &AnimatorSet::animState);
}
