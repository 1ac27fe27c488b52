/*
 * Works out staggered start delays for the items of a list, and moves the from and to values of
 * animation steps to where their object now stands. For delays, CheckAnimatorSet finds or builds
 * the pair of components on an object, and AnimData::SetDelay fills the PlayAnimatorSets with a
 * duration and delays taken from the items' positions. For steps, SetAnimStepTemplator walks a
 * set's data and looks up an action for each step by its exact type, in one table filled on first
 * use. The end of the code registers the types and the set-wide call by name.
 */
#include "anim/ListAnim.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "anim/ValueSteps.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace zel::Animator {

namespace {

// The way items run before they wrap. Vertical groups items that share an x, Horizontal those that
// share a y, and None leaves each item on its own.
enum class MainAxis { Vertical, Horizontal, None };

// A null layout fails each cast and so gives None. A grid counts by its start axis, since that is
// the way it fills before wrapping.
MainAxis MainAxisOf(engine::LayoutGroup* layout) {
    if (dynamic_cast<engine::VerticalLayoutGroup*>(layout)) return MainAxis::Vertical;
    if (dynamic_cast<engine::HorizontalLayoutGroup*>(layout)) return MainAxis::Horizontal;
    if (auto* grid = dynamic_cast<engine::GridLayoutGroup*>(layout))
        return grid->startAxis() == engine::GridLayoutGroup::Axis::Vertical ? MainAxis::Vertical
                                                                            : MainAxis::Horizontal;
    return MainAxis::None;
}

// A null component, or one without a RectTransform, yields a default Vector2 instead of failing,
// so it still takes part in the comparisons in SetDelay.
engine::Vector2 AnchoredOf(engine::Component* c) {
    auto* rect = c ? dynamic_cast<engine::RectTransform*>(c->transform()) : nullptr;
    return rect ? rect->anchoredPosition() : engine::Vector2{};
}

}  // namespace

void PlayListViewAnim::AnimData::SetDelay(PlayAnimatorSets* playSets, engine::LayoutGroup* layout,
                                          std::span<engine::Component* const> items) const {
    if (!playSets) return;
    if (childAnimTime <= 0.0f) {
        playSets->useAnimatorDuration = true;
    } else {
        // An existing variable is kept and changed in place; one is made only where none was set.
        if (!playSets->duration) playSets->duration = rt::New<FloatVariable>(0.0f);
        playSets->duration->SetValue(childAnimTime);
        playSets->useAnimatorDuration = false;
    }
    if (!playSets->animatorDelays) playSets->animatorDelays = rt::New<FloatVariable>(0.0f);
    if (group == Group::Single || items.size() < 2) {
        // One item takes one value; the per-item list needs two at least.
        if (group == Group::Single)
            playSets->animatorDelays->SetOffsetType(0.0f, space);
        else
            playSets->animatorDelays->SetValue(0.0f);
        // Single ends here too, so the layout and the item positions matter only to Flexible.
        return;
    }
    // Items a row (or a column): those level with the first along the main
    // axis; one without a vertical or horizontal layout.
    const MainAxis axis = MainAxisOf(layout);
    size_t n = 1;
    if (axis != MainAxis::None) {
        const engine::Vector2 first = AnchoredOf(items[0]);
        n = 0;
        for (engine::Component* item : items) {
            const engine::Vector2 p = AnchoredOf(item);
            // The match is exact and runs over the whole list, so the items must already be laid
            // out: while their positions are all equal, n is the full count and each delay comes
            // out 0.
            if (axis == MainAxis::Vertical ? p.x == first.x : p.y == first.y) ++n;
        }
        // The first item normally matches itself; a NaN position matches nothing, and n would then
        // be 0 and divide by zero below.
        n = std::max<size_t>(n, 1);
    }
    std::vector<float> delays(items.size());
    // The division is between integers, so a whole row shares one delay. With 7 items, 3 to a row,
    // and space 0.1, the delays are 0, 0, 0, 0.1, 0.1, 0.1, 0.2.
    for (size_t j = 0; j < items.size(); ++j) delays[j] = space * float(j / n);
    playSets->animatorDelays->SetOneself(delays);
}

// Both pointers are in-out: a null self, or one without an object, leaves them untouched. An
// animator is kept only if self's object also has a PlayAnimatorSets; otherwise the animator and
// the object's steps are destroyed and a new pair is made.
void PlayListViewAnim::CheckAnimatorSet(engine::Component* self, AnimatorSet*& animator,
                                        PlayAnimatorSets*& playSets) {
    if (!self || !self->sceneObject()) return;
    engine::SceneObject* go = self->sceneObject();
    if (!animator) animator = go->GetComponent<AnimatorSet>();
    if (animator) {
        playSets = go->GetComponent<PlayAnimatorSets>();
        if (playSets) return;
        engine::Object::DestroyImmediate(animator);
        // The destroyed set must not reach GetOrCreate or the caller through this reference.
        animator = nullptr;
    }
    std::vector<StepBase*> steps;
    go->GetComponents<StepBase>(steps);
    // The steps were gathered into a vector first, so destroying them does not disturb the walk.
    for (StepBase* s : steps) engine::Object::DestroyImmediate(s);
    playSets = AnimatorSet::GetOrCreate<PlayAnimatorSets>(self, animator);
}

// ---- templator ----------------------------------------------------------------------

namespace {
// Kept apart from Alls because Reg writes here while the static in Alls is still being
// initialised; going through Alls again at that point would re-enter that initialisation.
std::unordered_map<std::type_index, SetAnimStepTemplator::Action>& Storage() {
    static std::unordered_map<std::type_index, SetAnimStepTemplator::Action> alls;
    return alls;
}
}  // namespace

std::unordered_map<std::type_index, SetAnimStepTemplator::Action>& SetAnimStepTemplator::Alls() {
    static const bool filled = [] {
        // Registered so that Set finds an entry and logs no error; the step keeps its values.
        auto none = [](StepBase&) {};
        // The unary plus turns the lambda into a function pointer, which lets Reg deduce the value
        // type V.
        Reg<PositionLXMoveStep>(+[](PositionLXMoveStep& s) { return s.transform()->localPosition().x; });
        Reg<PositionLYMoveStep>(+[](PositionLYMoveStep& s) { return s.transform()->localPosition().y; });
        Reg<PositionLZMoveStep>(+[](PositionLZMoveStep& s) { return s.transform()->localPosition().z; });
        Reg<RotationX>(none);
        Reg<RotationY>(none);
        Reg<RotationZ>(none);
        Reg<RectTransformAPX>(+[](RectTransformAPX& s) { return AnchoredOf(&s).x; });
        Reg<RectTransformAPY>(+[](RectTransformAPY& s) { return AnchoredOf(&s).y; });
        Reg<SetAlphaStep>(none);
        return true;
    }();
    (void)filled;
    return Storage();
}

template <class T>
void SetAnimStepTemplator::Reg(Action action) {
    Storage()[std::type_index(typeid(T))] = std::move(action);
}

template <class T, class V>
void SetAnimStepTemplator::Reg(V (*get)(T&)) {
    // The cast holds because the table is keyed by typeid(T) and searched by the step's exact
    // type.
    Reg<T>([get](StepBase& step) {
        auto& s = static_cast<T&>(step);
        if (s.froms.Count() == 0 || s.tos.Count() == 0) {
            ::Log::Error("SetAnimStepTemplator: {0} has no from or to value; left unchanged", step.type());
            return;
        }
        // Both old values are read before either is written. From 10 and to 4 with the object now
        // at 100 become from 106 and to 100: the travel is kept and the end lands on the current
        // value. Only the first entry of each list changes.
        const V oldFrom = s.froms[0], oldTo = s.tos[0];
        const V now = get(s);
        s.tos.Set(0, now);
        s.froms.Set(0, now + (oldFrom - oldTo));
    });
}

// The lookup uses the dynamic type, so a class derived from a registered one needs its own entry.
void SetAnimStepTemplator::Set(StepBase& step) {
    auto& alls = Alls();
    auto it = alls.find(std::type_index(typeid(step)));
    if (it == alls.end()) {
        // The registered class of the step itself, not its designer-set type text.
        const rt::Type* t = step.RuntimeType();
        ::Log::Error("{0} 类型，没有模版设置!", t ? t->Name() : std::string(typeid(step).name()));
        return;
    }
    it->second(step);
}

void SetAnimStepTemplator::Set(AnimatorSet* animSet) {
    if (!animSet || !animSet->animData()) return;
    engine::SceneObject* own = animSet->sceneObject();
    AnimatorData& data = *animSet->animData();
    if (!data.sections) return;
    std::vector<AnimationTarget*> done;
    for (size_t s = 0; s < data.sections.Count(); ++s) {
        AnimatorSection* section = data.sections[s].get();
        if (!section || !section->instances) continue;
        for (size_t a = 0; a < section->instances.Count(); ++a) {
            AnimationTarget* at = section->instances[a].get();
            if (!at || std::find(done.begin(), done.end(), at) != done.end()) continue;
            // Marked before the ownership test, so an instance shared by several sections is
            // judged and changed once.
            done.push_back(at);
            bool mine = false;
            for (size_t k = 0; k < at->targets.Count() && !mine; ++k) {
                Target* t = at->targets[k].get();
                mine = t && t->go.get() == own;
            }
            // One target on the set's own object is enough for all steps of the instance to be
            // adjusted.
            if (!mine || !at->steps) continue;
            for (size_t l = 0; l < at->steps.Count(); ++l) {
                StepList* list = at->steps[l].get();
                if (!list || !list->steps) continue;
                for (size_t i = 0; i < list->steps.Count(); ++i)
                    if (StepBase* step = list->steps[i].get()) Set(*step);
            }
        }
    }
}

// ---- registration -------------------------------------------------------------------

namespace {
// Unwraps the handle and gives the registration a single function to point at, as Set is
// overloaded.
void SetTemplated(engine::Handle<AnimatorSet> set) {
    SetAnimStepTemplator::Set(set.get());
}
struct TemplatorType {};
}  // namespace

DURU_REGISTER_TYPES(RegisterListAnim) {
    rt::Enum<PlayListViewAnim::Group>(m, "zel.Animator.PlayListViewAnim.Group")
        .Value("Single", PlayListViewAnim::Group::Single)
        .Value("Flexible", PlayListViewAnim::Group::Flexible);
    rt::Class<PlayListViewAnim::AnimData>(m, "zel.Animator.PlayListViewAnim.AnimData")
        .Field("space", &PlayListViewAnim::AnimData::space)
        .Field("group", &PlayListViewAnim::AnimData::group)
        .Field("childAnimTime", &PlayListViewAnim::AnimData::childAnimTime);
    engine::ComponentClass<PlayListViewAnim>(m, "zel.Animator.PlayListViewAnim")
        .Base<engine::Behaviour>()
        .Field("animData", &PlayListViewAnim::animData)
        .Field("itemAnim", &PlayListViewAnim::itemAnim);
    engine::ComponentClass<PlayAnimData>(m, "zel.Animator.PlayAnimData")
        .Base<engine::Behaviour>()
        .Field("animData", &PlayAnimData::animData);
    rt::Class<TemplatorType>(m, "zel.Animator.SetAnimStepTemplator")
        .Static()
        .StaticMethod("Set", &SetTemplated);
}

}  // namespace zel::Animator
