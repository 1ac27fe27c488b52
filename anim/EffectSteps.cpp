/*
 * Implements the animation steps that drive other AnimatorSets, play an engine Animator, emit
 * copies of a template, pulse, pop, shake or scale a target, switch an object, send events and set
 * a material value. A step gives its duration, can be put in its start or end state, and is
 * sampled through SetProgress with a progress p for target i of n. Pulse, pop and shake compute
 * each sample from a stored base value, so samples do not add up. Steps that sample other sets go
 * through Drive, whose shared chain stops a set from driving itself.
 */
#include "anim/EffectSteps.h"

#include <algorithm>

#include "anim/Easing.h"
#include "anim/Path.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/math/Mathf.h"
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
    // The size is the larger of n and i + 1, so an index past n still gets a slot: i = 4 with n =
    // 3 gives five entries. i must not be negative. Growing can move the array, so a reference
    // from an earlier call must not be kept across a later one.
    const size_t need = size_t(std::max(n, i + 1));
    if (v.size() < need) v.resize(need);
    return v[size_t(i)];
}

// Sets being driven by a driving step, and the sets that drive them,
// outermost first: a set met again while it is in the chain would drive
// itself without end.
std::vector<AnimatorSet*>& DriveChain() {
    // One chain shared by all steps, since a cycle can run through several of them. It is empty
    // whenever no Drive call is running.
    static std::vector<AnimatorSet*> chain;
    return chain;
}

// Runs `f` with `driven` driven by `step`; refused (logged, naming both) when
// `driven` is already in the chain. False when refused or there is no set.
template <class F>
bool Drive(StepBase& step, AnimatorSet* driven, F&& f) {
    // A missing set is not an error and is not logged; callers keep their default result, such as
    // a duration of 0.
    if (!driven) return false;
    AnimatorSet* driver = step.currentAnimatorSet;
    auto& chain = DriveChain();
    if (driven == driver || std::find(chain.begin(), chain.end(), driven) != chain.end()) {
        const std::string by = driver               ? driver->name()
                               : step.sceneObject() ? step.sceneObject()->name()
                                                    : "?";
        Log::Error("AnimatorSet '{0}' is driven by '{1}' while it is already being sampled: skipped",
                   driven->name(), by);
        return false;
    }
    const size_t depth = chain.size();
    // The driver is added only if an outer Drive has not done so. When A drives B the chain
    // becomes A, B; when a step of B then drives C, only C is added. A step of C that points back
    // to A is refused above.
    if (driver && std::find(chain.begin(), chain.end(), driver) == chain.end()) chain.push_back(driver);
    chain.push_back(driven);
    // Cuts the chain back to its former length on every way out, including an exception from f.
    // Entries left behind would make later calls refuse those sets.
    struct Restore {
        std::vector<AnimatorSet*>& c;
        size_t n;
        ~Restore() { c.resize(n); }
    } restore{chain, depth};
    f();
    return true;
}

// A set that is missing, disabled or inactive in the hierarchy takes no part in PlayAnimatorSets,
// neither in its duration nor in its sampling.
bool Counts(AnimatorSet* set) {
    return set && set->enabled() && set->sceneObject() && set->sceneObject()->activeInHierarchy();
}

}  // namespace

// ---- driven sets --------------------------------------------------------------------

PlayAnimatorSet::PlayAnimatorSet() {
    // Easing id 1 leaves the progress unchanged, so by default the driven set's timer moves at an
    // even rate.
    easing->type = 1;
}

// The driven set's length is used when that is asked for and a set is assigned; otherwise the
// step's own duration counts. If Drive refuses the set, the duration is 0.
float PlayAnimatorSet::GetDurationImp(int32_t n) {
    if (!useAnimatorDuration || !animatorSet) return StepBase::GetDurationImp(n);
    float d = 0.0f;
    Drive(*this, animatorSet.get(), [&] { d = animatorSet->GetDuration(); });
    return d;
}

void PlayAnimatorSet::ResetToStart(Target&, int32_t, int32_t) {
    // Dropped even when isSetStart is off and the set is left alone, so that the next sampling
    // reads the set's length afresh.
    animatorDuration.reset();
    if (!isSetStart) return;
    AnimatorSet* set = animatorSet.get();
    Drive(*this, set, [&] { set->ResetToStart(); });
}

void PlayAnimatorSet::ResetToEnd(Target&, int32_t, int32_t) {
    animatorDuration.reset();
    AnimatorSet* set = animatorSet.get();
    Drive(*this, set, [&] { set->ResetToEnd(); });
}

void PlayAnimatorSet::SetProgress(Target&, int32_t, float p, int32_t) {
    AnimatorSet* set = animatorSet.get();
    Drive(*this, set, [&] {
        // The length is read once per run and kept until a reset. p is scaled by this length and
        // not by the step's: a 4 second set in a 2 second step has its timer at 2 when p = 0.5, so
        // it plays at double speed.
        if (!animatorDuration) animatorDuration = set->GetDuration();
        set->SetAnimationTimer(*animatorDuration * p);
    });
}

namespace {

// Sizes the per-target duration cache of every step of `set` for its
// targets, so that a driven set's first sampling, possibly many frames
// after the driver started, allocates nothing. The cache keeps its room
// across ResetTimeLength.
void SizeStepCaches(AnimatorSet* set) {
    AnimatorData* data = set->animData();
    if (!data) return;
    for (size_t s = 0; s < data->sections.Count(); ++s) {
        rt::Ref<AnimatorSection> section = data->sections[s];
        if (!section) continue;
        for (size_t a = 0; a < section->instances.Count(); ++a) {
            rt::Ref<AnimationTarget> at = section->instances[a];
            if (!at || at->targets.Count() == 0) continue;
            const size_t n = at->targets.Count();
            for (size_t l = 0; l < at->steps.Count(); ++l) {
                rt::Ref<StepList> list = at->steps[l];
                if (!list) continue;
                // reserve only sets room aside; durations already cached and the size of the cache
                // stay as they are.
                for (size_t i = 0; i < list->steps.Count(); ++i)
                    if (StepBase* step = list->steps[i].get()) step->runtimeDuration.reserve(n);
            }
        }
    }
}

}  // namespace

// A delay of 0 for every set starts them all together, and easing id 1 keeps the step's time even.
PlayAnimatorSets::PlayAnimatorSets() : animatorDelays(rt::New<FloatVariable>(0.0f)) {
    easing->type = 1;
}

// Calls f for the sets that count, but k and m include the others too. Delays and cached lengths
// therefore stay with their set when a neighbour is switched off: with three sets and the second
// inactive, f runs for k = 0 and k = 2 with m = 3.
template <class F>
void PlayAnimatorSets::ForCounted(F&& f) {
    const int32_t m = int32_t(animatorSets.Count());
    for (int32_t k = 0; k < m; ++k) {
        AnimatorSet* set = animatorSets[size_t(k)].get();
        if (Counts(set)) f(k, m, set);
    }
}

// Gives the time until the last set has finished. With useAnimatorDuration this is the largest
// delay plus own length: lengths 1 and 2 with delays 1.5 and 0 give 2.5. Without it, each set
// takes stepDuration after its delay: delays 0 and 0.5 with a stepDuration of 1 give 1.5.
float PlayAnimatorSets::LongestWith(float stepDuration) {
    float longest = 0.0f;
    // Marks the first counted set, whose value is taken as it is. Comparing it with the initial 0
    // would raise a negative delay to 0.
    bool any = false;
    ForCounted([&](int32_t k, int32_t m, AnimatorSet* set) {
        const float d = animatorDelays ? animatorDelays->GetValue(k, m) : 0.0f;
        if (useAnimatorDuration) {
            float c = 0.0f;
            Drive(*this, set, [&] { c = set->GetDuration(); });
            longest = any ? std::max(longest, c + d) : c + d;
        } else {
            longest = any ? std::max(longest, d) : d;
        }
        any = true;
    });
    if (!any) longest = 0.0f;
    return useAnimatorDuration ? longest : longest + stepDuration;
}

float PlayAnimatorSets::GetDurationImp(int32_t n) {
    // With useAnimatorDuration the step's own duration is not asked for, as LongestWith would
    // ignore it.
    return LongestWith(useAnimatorDuration ? 0.0f : StepBase::GetDurationImp(n));
}

float PlayAnimatorSets::GetDurationImp(int32_t i, int32_t n) {
    return LongestWith(useAnimatorDuration ? 0.0f : StepBase::GetDurationImp(i, n));
}

void PlayAnimatorSets::ResetToStart(Target&, int32_t, int32_t) {
    // Forgets the cached set lengths; SetProgress makes room again and reads them anew when it
    // needs them.
    animatorDuration.clear();
    ForCounted([&](int32_t, int32_t, AnimatorSet* set) {
        SizeStepCaches(set);
        Drive(*this, set, [&] { set->ResetToStart(); });
    });
}

void PlayAnimatorSets::ResetToEnd(Target&, int32_t, int32_t) {
    animatorDuration.clear();
    ForCounted([&](int32_t, int32_t, AnimatorSet* set) { Drive(*this, set, [&] { set->ResetToEnd(); }); });
}

void PlayAnimatorSets::SetProgress(Target&, int32_t i, float p, int32_t n) {
    // tau is the time into the step. The delays are measured against it, so p is turned back into
    // time first.
    const float tau = currentDuration * p;
    const float D = duration ? duration->GetValue(i, n) : 0.0f;
    if (animatorDuration.size() < animatorSets.Count()) animatorDuration.resize(animatorSets.Count());
    ForCounted([&](int32_t k, int32_t m, AnimatorSet* set) {
        const float d = animatorDelays ? animatorDelays->GetValue(k, m) : 0.0f;
        Drive(*this, set, [&] {
            if (useAnimatorDuration) {
                // Here the sets run at their own speed: with tau = 2 and a delay of 0.5 the timer
                // is set to 1.5. Until its delay has passed, a set is held in its start state.
                if (tau > d)
                    set->SetAnimationTimer(tau - d);
                else
                    set->ResetToStart();
                return;
            }
            if (tau < d) {
                set->ResetToStart();
                return;
            }
            // In this mode the whole set is fitted into D seconds after its delay, whatever its
            // length. With tau = 1.5, d = 0.5, D = 2 and a length of 4, the timer is set to 1 / 2
            // x 4 = 2. The length is cached under k, the set's place in the full list.
            auto& c = animatorDuration[size_t(k)];
            if (!c) c = set->GetDuration();
            // A step duration of 0 or less would give 0 / 0: at or past its
            // delay the set is at its end.
            if (!(D > 0.0f))
                set->ResetToEnd();
            else
                set->SetAnimationTimer((tau - d) / D * *c);
        });
    });
}

// ---- animator panel -----------------------------------------------------------------

bool UAnimatorPanelStep::HasAnim(engine::Animator* a, const std::string& name) {
    // The name matches as a part of the clip's name, so "Open" also finds "PanelOpen"; case
    // matters.
    if (name.empty() || !a || !a->runtimeAnimatorController()) return false;
    for (const engine::AnimationClip& c : a->runtimeAnimatorController()->animationClips())
        if (c.name.find(name) != std::string::npos) return true;
    return false;
}

// Uses the same match as HasAnim. If several clips contain the name, the first in the controller's
// order gives the length; no match gives 0.
float UAnimatorPanelStep::GetAnimTime(engine::Animator* a, const std::string& name) {
    if (name.empty() || !a || !a->runtimeAnimatorController()) return 0.0f;
    for (const engine::AnimationClip& c : a->runtimeAnimatorController()->animationClips())
        if (c.name.find(name) != std::string::npos) return c.length;
    return 0.0f;
}

// Sets the step's duration to the longest opening clip among the targets. If no target has a
// matching clip it becomes 0, and SetProgress then does nothing.
void UAnimatorPanelStep::SetDuration(std::span<Target* const> targets) {
    float longest = 0.0f;
    for (Target* t : targets) {
        engine::Animator* a = t ? t->animator() : nullptr;
        if (a && a->runtimeAnimatorController()) longest = std::max(longest, GetAnimTime(a, openAnimName));
    }
    if (duration) duration->from = longest;
}

namespace {
// Prepares the animator for sampling by hand. The callers advance it with explicit Step calls, so
// its own advance is turned off first; otherwise time would be added twice.
void Still(engine::Animator& a) {
    a.autoAdvance = false;
    a.Rebind();
    a.updateMode = engine::AnimatorUpdateMode::Normal;
}
}  // namespace

void UAnimatorPanelStep::ResetToStart(Target& t, int32_t, int32_t) {
    engine::Animator* a = t.animator();
    if (!a) return;
    if (duration) duration->from = GetAnimTime(a, openAnimName);
    Still(*a);
    if (isSetFrom) {
        a->Play(openAnimName, -1, 0.0f);
        // A step of zero time samples the state that was just started without moving it on.
        a->Step(0.0f);
    }
}

void UAnimatorPanelStep::ResetToEnd(Target& t, int32_t, int32_t) {
    engine::Animator* a = t.animator();
    if (!a) return;
    Still(*a);
    // With a closing clip, the end state is the last moment of that clip. Without one, the panel
    // rests at the end of its opening clip and the duration becomes 0, which makes SetProgress
    // return early until ResetToStart or SetDuration gives it a length again.
    if (HasAnim(a, closeAnimName)) {
        const float len = GetAnimTime(a, closeAnimName);
        a->Play(closeAnimName, -1, 0.0f);
        a->Step(len);
        if (duration) duration->from = len;
    } else {
        a->Play(openAnimName, -1, 0.0f);
        a->Step(GetAnimTime(a, openAnimName));
        if (duration) duration->from = 0.0f;
    }
}

void UAnimatorPanelStep::SetProgress(Target& t, int32_t, float p, int32_t) {
    engine::Animator* a = t.animator();
    if (!a || !duration || duration->from == 0.0f) return;
    // Each write sets the state's time to p x the clip's length: the state
    // starts again and advances by that much (not on from the last write).
    const int32_t state = a->GetCurrentAnimatorStateInfo(0).shortNameHash;
    // Restarting the state first makes the sample depend on p alone: p = 0.5 with a duration of
    // 0.8 always lands at 0.4, in whichever order the samples come.
    if (state != 0) a->Play(state, -1, 0.0f);
    a->Step(p * duration->from);
}

// ---- emission -----------------------------------------------------------------------

float EmissionStep::TemplateDuration() {
    AnimatorSet* set = temploter.get();
    float d = 0.0f;
    // The length stays 0 when there is no template or Drive refuses it.
    Drive(*this, set, [&] { d = set->GetDuration(); });
    return d;
}

// Sums the longest start delay, the template's length and one elementDelay per copy: a delay of
// 0.5, a template of 1 and five copies at 0.1 give 2. The overload for a single target leaves the
// start delay out.
float EmissionStep::GetDurationImp(int32_t n) {
    const float maxDelay = delay ? delay->GetMaxValue(n) : 0.0f;
    return maxDelay + TemplateDuration() + elementDelay * float(Count());
}

float EmissionStep::GetDurationImp(int32_t, int32_t) {
    return TemplateDuration() + elementDelay * float(Count());
}

// Destroys the whole object of the copy, not just its AnimatorSet component. A copy that is
// already gone comes out of its handle as null and is skipped.
void EmissionStep::DestroyObj(AnimatorSet* set) {
    if (set && set->sceneObject()) engine::Object::Destroy(set->sceneObject());
}

void EmissionStep::DestroyList(std::vector<engine::Handle<AnimatorSet>>& list) {
    for (auto& h : list) DestroyObj(h.get());
    list.clear();
}

// creates holds one list per target object, under that object's instance id; this empties the
// lists of all targets.
void EmissionStep::DestroyAll() {
    for (auto& [id, list] : creates) DestroyList(list);
    creates.clear();
}

// Gives the corners from the top left through the top right, with the first repeated to close the
// outline. Width 4 and height 2 give (-2, 1), (2, 1), (2, -1), (-2, -1), (-2, 1) before the
// target's transform is applied. Without a transform the points stay local.
void EmissionStep::GetRectPoint(Target& t, engine::Vector3 (&points)[5]) {
    const float w = width * 0.5f, h = height * 0.5f;
    const engine::Vector3 local[5] = {{-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}, {-w, h, 0}};
    engine::Transform* tr = t.transform();
    for (int k = 0; k < 5; ++k) points[k] = tr ? tr->TransformPoint(local[k]) : local[k];
}

void EmissionStep::GetPoints(Target& t, int32_t count,
                             const std::function<void(int32_t, engine::Vector3)>& callback) {
    // Returning here also keeps a count of 0 out of the divisions below.
    if (count <= 0) return;
    engine::Transform* tr = t.transform();
    if (shapeType == ShapeType::Rect) {
        engine::Vector3 corners[5];
        GetRectPoint(t, corners);
        auto path = rt::New<Path>();
        for (const engine::Vector3& c : corners) path->points.Add(c);
        path->SetDirty();
        // The fractions stop short of 1, because the outline is closed and 1 would be the first
        // corner again: four copies sit at 0, 0.25, 0.5 and 0.75.
        float fraction = 0.0f;
        for (int32_t k = 0; k < count; ++k) {
            callback(k, path->GetPoint(fraction));
            fraction += 1.0f / float(count);
        }
        return;
    }
    // Divides the full circle by the count, so the last point does not fall on the first: four
    // copies sit at 0, 90, 180 and 270 degrees, starting on the target's local x axis.
    const float step = 2.0f * engine::Mathf::PI / float(count);
    for (int32_t k = 0; k < count; ++k) {
        const float a = step * float(k);
        const engine::Vector3 local(radius * std::cos(a), radius * std::sin(a), 0.0f);
        callback(k, tr ? tr->TransformPoint(local) : local);
    }
}

AnimatorSet* EmissionStep::CreateChild(const engine::Vector3& position) {
    AnimatorSet* templ = temploter.get();
    if (!templ || !templ->sceneObject()) return nullptr;
    engine::SceneObject* original = templ->sceneObject();
    engine::Transform* parent = original->transform()->parent();
    // The copy becomes a sibling of the template. The position given is in world space, while
    // angles and scale are taken over as local values, which match because both have the same
    // parent.
    auto* copy = engine::Instantiate(original, parent);
    if (!copy) return nullptr;
    copy->transform()->position(position);
    copy->transform()->localEulerAngles(original->transform()->localEulerAngles());
    copy->transform()->localScale(original->transform()->localScale());
    // Switched on explicitly, so a template kept inactive in the scene still yields visible
    // copies.
    copy->SetActive(true);
    return copy->GetComponent<AnimatorSet>();
}

namespace {
// Follows the parent links upwards from inner; a transform also counts as holding itself.
bool Holds(engine::Transform* outer, engine::Transform* inner) {
    for (engine::Transform* at = inner; at; at = at->parent())
        if (at == outer) return true;
    return false;
}
}  // namespace

bool EmissionStep::CopiesItself(AnimatorSet& templ) {
    engine::Transform* root = templ.sceneObject()->transform();
    // A template that holds this step would copy the emitter with it: every
    // copy would emit copies again, without end.
    if (Holds(root, transform())) {
        ::Log::Error("EmissionStep on '{0}': the template '{1}' holds this step; nothing is emitted",
                     sceneObject()->name(), templ.name());
        return true;
    }
    // An emission inside the template whose own template lies outside it (so
    // the copies keep pointing at it) and holds this step: the copies and
    // this step would emit each other, growing without end.
    std::vector<EmissionStep*> inner;
    templ.sceneObject()->GetComponentsInChildren<EmissionStep>(inner, true);
    for (EmissionStep* e : inner) {
        AnimatorSet* other = e->temploter.get();
        // An emission is passed over when it has no template, or when its template lies under root
        // and is therefore copied along with it.
        if (!other || !other->sceneObject() || Holds(root, other->sceneObject()->transform())) continue;
        if (!Holds(other->sceneObject()->transform(), transform())) continue;
        ::Log::Error(
            "EmissionStep on '{0}': the template '{1}' holds an emission on '{2}' whose template '{3}' "
            "holds this step; nothing is emitted",
            sceneObject()->name(), templ.name(), e->sceneObject()->name(), other->name());
        return true;
    }
    return false;
}

// The progress is ignored: being sampled at all is what creates the copies. The first sampling of
// a target makes them, and later ones leave them alone while their number still matches.
void EmissionStep::SetProgress(Target& t, int32_t, float, int32_t) {
    engine::SceneObject* o = t.object();
    AnimatorSet* templ = temploter.get();
    if (!o || !templ || !templ->sceneObject()) return;
    if (CopiesItself(*templ)) return;
    const int32_t id = o->GetInstanceID();
    if (auto it = creates.find(id); it != creates.end()) {
        // If createCount was changed in between, the old copies are destroyed and the full number
        // is built anew.
        if (it->second.size() == size_t(Count())) return;
        DestroyList(it->second);
    }
    // Built apart and stored at the end: a copy's start may reach this
    // step's own start or end state, which empties `creates`.
    if (createCount > kMaxCopies)
        ::Log::Error(
            "EmissionStep on '{0}': createCount {1} of set '{2}' is more than {3}; {3} copies are made",
            sceneObject()->name(), createCount, templ->name(), kMaxCopies);
    std::vector<engine::Handle<AnimatorSet>> made;
    made.reserve(size_t(Count()));
    // The template stays in the drive chain while its copies are created and started, so a step in
    // a copy that tries to drive this same template is refused.
    Drive(*this, templ, [&] {
        GetPoints(t, Count(), [&](int32_t, engine::Vector3 point) {
            AnimatorSet* set = CreateChild(point);
            if (!set) return;
            made.push_back(set);
            set->ResetToStart();
        });
    });
    creates[id] = std::move(made);
}

// ---- pulse --------------------------------------------------------------------------

PulseStep::Data PulseStep::Data::From(engine::Transform& t) {
    // Records just the two values that the pulse changes; the position is left out, so restoring
    // does not undo movement by other steps.
    return {t.localScale(), t.localEulerAngles()};
}

void PulseStep::Data::Set(Target& target) const {
    if (engine::Transform* t = target.transform()) {
        t->localScale(scale);
        t->localEulerAngles(eulerAngles);
    }
}

// Without settings the target swells to 1.25 times its size, does not turn, and the step's
// duration is 0.2.
PulseStep::PulseStep() : scales(rt::New<FloatVariable>(1.25f)), rotations(rt::New<FloatVariable>(0.0f)) {
    duration->from = 0.2f;
}

// A pulse ends where it began, so both resets come here. With isSetFrom the designer's value for
// target i is used; otherwise the value recorded by SetProgress is put back and then dropped, so
// that the next run records afresh. A target with neither is left untouched.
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
    // The same choice as in Restore, so that samples and resets agree on the base value.
    if (isSetFrom && size_t(i) < startValue.Count()) {
        base = startValue[size_t(i)];
    } else {
        auto& slot = SlotOf(runningValue, i, n);
        // Recorded at the first sample of a run. Reading the transform again later would take the
        // swollen size as the base, and the growth would compound.
        if (!slot) slot = Data::From(*tr);
        base = *slot;
    }
    const float s = scales ? scales->GetValue(i, n) : 1.25f;
    const float r = rotations ? rotations->GetValue(i, n) : 0.0f;
    const engine::Vector3 big = base.scale * s;
    const engine::Vector3 turned = base.eulerAngles + engine::Vector3(0.0f, 0.0f, r);
    // The first half goes out to the peak and the second comes back. They meet without a jump: p =
    // 0.5 takes the second branch with a = 0, which is exactly `big` and `turned`. A base scale of
    // 2 with s = 1.25 peaks there at 2.5 and is back at 2 for p = 1.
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
    // Forgets the recorded values without writing them back; the next sample takes the target's
    // current state as its base.
    runningValue.clear();
}

// ---- pop ----------------------------------------------------------------------------

engine::AnimationCurve& PopStep::s_animCurve() {
    // Built once and shared by all pop steps. The scale factor rises from 0 to 1.22 at p = 0.66
    // and settles at 1; the zero tangents make the curve flat at each key.
    static const rt::Ref<engine::AnimationCurve> curve = engine::AnimationCurve::Make(
        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.66f, 1.22f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});
    return *curve;
}

// Records the target's scale the first time and keeps it on later calls. That first call has to
// see the target at its full size, because a scale read after ResetToStart would be zero.
std::optional<engine::Vector3>& PopStep::Remember(Target& t, int32_t i, int32_t n) {
    auto& slot = SlotOf(running, i, n);
    if (!slot) {
        if (engine::Transform* tr = t.transform()) slot = tr->localScale();
    }
    return slot;
}

void PopStep::ResetToStart(Target& t, int32_t i, int32_t n) {
    // Must come before the scale is set to zero, or the size to grow back to would be lost.
    Remember(t, i, n);
    if (engine::Transform* tr = t.transform()) tr->localScale({0.0f, 0.0f, 0.0f});
}

void PopStep::ResetToEnd(Target& t, int32_t i, int32_t n) {
    // With no recorded size there is nothing to go back to, and the target keeps its present
    // scale.
    if (i < 0 || size_t(i) >= running.size() || !running[size_t(i)]) return;
    if (engine::Transform* tr = t.transform()) tr->localScale(*running[size_t(i)]);
}

void PopStep::SetProgress(Target& t, int32_t i, float p, int32_t n) {
    auto& slot = Remember(t, i, n);
    engine::Transform* tr = t.transform();
    if (!slot || !tr) return;
    // The curve's value multiplies the recorded size: a target of scale 2 reaches 2.44 at p = 0.66
    // and ends at 2.
    tr->localScale(*slot * s_animCurve().Evaluate(p));
}

// ---- shake --------------------------------------------------------------------------

ShakeStep::ShakeStep() : shakeAmount(rt::New<FloatVariable>(2.5f)) {}

// Puts the target back at its recorded position and drops the record, so a target moved between
// two runs shakes around its new place. Without a record it does nothing.
void ShakeStep::ResetStart(Target& t, int32_t i) {
    if (i < 0 || size_t(i) >= startPosition.size() || !startPosition[size_t(i)]) return;
    if (engine::Transform* tr = t.transform()) tr->localPosition(*startPosition[size_t(i)]);
    startPosition[size_t(i)].reset();
}

void ShakeStep::SetProgress(Target& t, int32_t i, float, int32_t n) {
    engine::Transform* tr = t.transform();
    if (!tr) return;
    // Every offset is added to this recorded position and not to the current one; otherwise the
    // target would wander off instead of shaking in place.
    auto& slot = SlotOf(startPosition, i, n);
    if (!slot) slot = tr->localPosition();
    // Picks a new random point at each sample, at most the shake amount away in x and y; z is
    // unchanged. The progress is not used, so the shake does not fade towards the end. Without a
    // variable the amount is 2.5.
    const engine::Vector2 d =
        engine::Random::insideUnitCircle() * (shakeAmount ? shakeAmount->GetValue(i, n) : 2.5f);
    tr->localPosition(*slot + engine::Vector3(d.x, d.y, 0.0f));
}

// ---- waves --------------------------------------------------------------------------

void WaveScaleBase::ResetStart(Target& t, int32_t) {
    // The wave steps work from the fixed scale One, not from a recorded scale, so a target with
    // another scale takes on One here.
    if (engine::Transform* tr = t.transform()) tr->localScale(One);
}

void WaveScaleBase::SetProgress(Target& t, int32_t, float p, int32_t) {
    engine::Transform* tr = t.transform();
    if (!tr) return;
    const float v = scaleCurve ? scaleCurve->Evaluate(p) : 1.0f;
    // Starts again from One at each sample, so components that the subclass's Set leaves alone
    // keep One's value and nothing remains from the last sample. Without a curve v is 1.
    scratch_ = One;
    Set(scratch_, v);
    tr->localScale(scratch_);
}

// ---- switch, notify, material -------------------------------------------------------

GameActiveStep::GameActiveStep() {
    // Easing id 1 passes the progress on unchanged.
    easing->type = 1;
}

void GameActiveStep::Switch(bool active) {
    // If the object is missing or already destroyed, the switch does nothing.
    if (engine::SceneObject* g = game.get()) g->SetActive(active);
}

void EventNotifyStep::NotifyEventID(int32_t id) {
    AnimatorSet* set = currentAnimatorSet;
    // The listener is looked up on the set at the moment of the event; with no set or no listener
    // the event is dropped, not kept for later.
    if (!set || !set->onEventNotify) return;
    auto call = set->onEventNotify;  // the callback may replace itself
    call(id);
}

// Writes the value into the named material property. Without a material or a property name the
// write is skipped, and GetValue returns 0 in the same cases.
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
    // Registers the designer's settings by name, so a renamed string no longer matches data or
    // scripts that use the old one. Values gathered while playing, such as runningValue,
    // startPosition and creates, are left out: the steps fill them again when they are sampled.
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
    engine::ComponentClass<EmissionStep>(m, "zel.Animator.EmissionStep")
        .Base<StepBase>()
        .Field("temploter", &EmissionStep::temploter)
        .Field("createCount", &EmissionStep::createCount)
        .Field("elementDelay", &EmissionStep::elementDelay)
        .Field("shapeType", &EmissionStep::shapeType)
        .Field("radius", &EmissionStep::radius)
        .Field("width", &EmissionStep::width)
        .Field("height", &EmissionStep::height);
    engine::ComponentClass<PlayAnimatorSet>(m, "zel.Animator.PlayAnimatorSet")
        .Base<StepBase>()
        .Field("animatorSet", &PlayAnimatorSet::animatorSet)
        .Field("useAnimatorDuration", &PlayAnimatorSet::useAnimatorDuration)
        .Field("isSetStart", &PlayAnimatorSet::isSetStart);
    engine::ComponentClass<PlayAnimatorSets>(m, "zel.Animator.PlayAnimatorSets")
        .Base<StepBase>()
        .Field("animatorSets", &PlayAnimatorSets::animatorSets)
        .Field("animatorDelays", &PlayAnimatorSets::animatorDelays)
        .Field("useAnimatorDuration", &PlayAnimatorSets::useAnimatorDuration);
    engine::ComponentClass<UAnimatorPanelStep>(m, "zel.Animator.UAnimatorPanelStep")
        .Base<StepBase>()
        .Field("isSetFrom", &UAnimatorPanelStep::isSetFrom)
        .Field("openAnimName", &UAnimatorPanelStep::openAnimName)
        .Field("closeAnimName", &UAnimatorPanelStep::closeAnimName);
    engine::ComponentClass<MaterialStep>(m, "zel.Animator.MaterialStep")
        .Base<StepFloat>()
        .Field("materialProperty", &MaterialStep::materialProperty);
}

}  // namespace zel::Animator
