/*
 * Freezes a computed layout and plays an animation over its children. PlayAnim runs the layout
 * passes, switches the group and its fitter off, gives each child an animator set through
 * GetOrCreate, and hands these to the play-sets step of the group's own animator set. A finish
 * listener switches the layout back on and then calls the caller's callback. The listener outlives
 * the call, so it reaches the objects through handles.
 */
#include "ui/widgets/LayoutGroupAnimation.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "anim/AnimatorSet.h"
#include "anim/EffectSteps.h"
#include "anim/ListAnim.h"
#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/layout/LayoutFitters.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "ui/screen/ContentSizeFitter.h"

namespace BF {

using zel::Animator::AnimatorSet;
using zel::Animator::PlayAnimatorSets;

AnimatorSet* LayoutGroupAnimation::GetOrCreate(engine::Component* object) {
    if (!object || !engine::IsAlive(object) || !object->sceneObject()) {
        Log::Error("LayoutGroupAnimation.GetOrCreate: no object");
        return nullptr;
    }
    // An existing set is returned with its settings untouched; only a set created below is stopped
    // and kept from playing on enable.
    if (auto* set = object->sceneObject()->GetComponent<AnimatorSet>()) return set;
    AnimatorSet* set = nullptr;
    AnimatorSet::GetOrCreate<zel::Animator::PulseStep>(object, set);
    if (!set) return nullptr;
    set->stateByEnable = 0;
    set->StopPlay();
    return set;
}

void LayoutGroupAnimation::PlayAnim(engine::LayoutGroup* layout, bool childReverse, bool animReverse,
                                    std::function<void()> onendPlay) {
    if (!layout || !engine::IsAlive(layout) || !layout->sceneObject()) {
        Log::Error("LayoutGroupAnimation.PlayAnim: no layout group");
        return;
    }
    engine::SceneObject* go = layout->sceneObject();
    AnimatorSet* animator = go->GetComponent<AnimatorSet>();
    if (!animator) return;
    PlayAnimatorSets* playSets = go->GetComponent<PlayAnimatorSets>();
    // The lookup runs only when the step is missing, and both pointers are tested again
    // afterwards, before either is used.
    if (!playSets) zel::Animator::PlayListViewAnim::CheckAnimatorSet(layout, animator, playSets);
    if (!animator || !playSets) {
        Log::Error("LayoutGroupAnimation.PlayAnim {0}: no play-sets step", go->name());
        return;
    }

    // The engine's fitter wins; the framework's own is looked up only when there is none, so at
    // most one fitter is frozen and later restored.
    engine::Behaviour* fitter = go->GetComponent<engine::ContentSizeFitter>();
    if (!fitter) fitter = go->GetComponent<ContentSizeFitter>();

    // Horizontal goes before vertical because heights can depend on the widths just set, as with
    // wrapped text. All four calls must come before the group is disabled, which keeps it from
    // moving the children back during the animation.
    layout->CalculateLayoutInputHorizontal();
    layout->SetLayoutHorizontal();
    layout->CalculateLayoutInputVertical();
    layout->SetLayoutVertical();
    layout->enabled(false);
    if (fitter) fitter->enabled(false);

    std::vector<engine::Component*> children;
    engine::Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        engine::Transform* c = t->GetChild(i);
        if (c && c->sceneObject() && c->sceneObject()->activeSelf()) children.push_back(c);
    }
    if (childReverse) std::reverse(children.begin(), children.end());
    const int32_t n = int32_t(children.size());
    if (playSets->animatorDelays) playSets->animatorDelays->OnTargetNumChange(n);
    auto sets = rt::ArrayOf<engine::Handle<AnimatorSet>>::New(size_t(n));
    // A child whose set cannot be made leaves a null handle in its slot, so the indices still
    // match the order of `children`.
    for (int32_t i = 0; i < n; ++i)
        sets.Set(size_t(i), engine::Handle<AnimatorSet>(GetOrCreate(children[size_t(i)])));
    playSets->animatorSets = sets;
    animator->ResetTimeLength();

    engine::Handle<engine::LayoutGroup> layoutHandle(layout);
    engine::Handle<engine::Behaviour> fitterHandle(fitter);
    engine::Handle<AnimatorSet> setHandle(animator);
    // Dropping the earlier listeners keeps a restart from running the previous callback along with
    // the new one.
    animator->onFinishAction.RemoveAllListeners();
    animator->onFinishAction.AddListener([layoutHandle, fitterHandle, setHandle, onendPlay] {
        // The layout is live again before the callback runs, so the callback may change the
        // children and have them laid out. Either object may have been destroyed by now, hence the
        // null tests.
        if (engine::LayoutGroup* l = layoutHandle.get()) l->enabled(true);
        if (engine::Behaviour* f = fitterHandle.get()) f->enabled(true);
        // The listener goes with the others; the copy below keeps the callback alive.
        std::function<void()> end = onendPlay;
        if (AnimatorSet* s = setHandle.get()) s->onFinishAction.RemoveAllListeners();
        if (end) end();
    });
    if (animReverse)
        animator->ReversePlay(false);
    else
        animator->BeginPlay();
}

DURU_REGISTER_TYPES(RegisterLayoutGroupAnimation) {
    struct Statics {};
    rt::Class<Statics>(m, "BF.LayoutGroupAnimation")
        .Static()
        .StaticMethod(
            "PlayAnim",
            +[](engine::Handle<engine::LayoutGroup> layout, bool childReverse, bool animReverse,
                rt::Ref<rt::Delegate> onend) {
                // A null delegate leaves `end` empty, which the finish listener tests before
                // calling.
                std::function<void()> end;
                if (onend) end = [onend] { onend->Call(); };
                LayoutGroupAnimation::PlayAnim(layout.get(), childReverse, animReverse, std::move(end));
            })
        .StaticMethod(
            "GetOrCreate", +[](engine::Handle<engine::Component> c) {
                return engine::Handle<AnimatorSet>(LayoutGroupAnimation::GetOrCreate(c.get()));
            });
}

}  // namespace BF
