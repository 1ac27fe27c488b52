/*
 * Prepares a designer's animator set for the removal of a list item, and loads animator
 * controllers for animators. Init hands the work to a hot instance if there is one; otherwise
 * InitDefault checks the layout, writes targets, positions and delays into the first section and
 * starts the set. Because the set caches targets and lengths, each change is followed by the
 * matching reset before anything plays. The controller half goes through the AutoRelease binding,
 * with a routine that waits until the load ends or is replaced.
 */
#include "anim/AnimatorConfig.h"

#include <memory>

#include "anim/ValueSteps.h"
#include "app/host/RefType.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace zel::Animator {

namespace {

// The first step of the first step list of `at`, as S; null when there is none of that type.
template <class S>
S* FirstStep(AnimationTarget* at) {
    // Just the very first step counts. A destroyed step or one of another type gives null, which
    // InitDefault reports as a wrong layout.
    if (!at || at->steps.Count() == 0) return nullptr;
    StepList* list = at->steps[0].get();
    if (!list || list->steps.Count() == 0) return nullptr;
    return dynamic_cast<S*>(list->steps[0].get());
}

template <class T>
void SetFirst(rt::ArrayOf<T>& values, const T& v) {
    // Entries after the first are left alone, so a longer array keeps its values for other
    // targets.
    if (values.Count() == 0) values = rt::ArrayOf<T>::New(1);
    values.Set(0, v);
}

engine::Vector2 AnchoredOf(engine::SceneObject* go) {
    // Without an object or a rect transform the position reads as zero.
    auto* rect = go ? dynamic_cast<engine::RectTransform*>(go->transform()) : nullptr;
    return rect ? rect->anchoredPosition() : engine::Vector2{};
}

}  // namespace

void AnimatorConfig::Init(engine::Component* view, AnimatorSet* anim, int32_t itemIndex,
                          std::span<engine::Component* const> showItems, OnEnd onEnd) {
    if (rt::Ref<RefType> h = refType()) {
        auto items = rt::ListOf<engine::Handle<engine::Component>>::New(showItems.size());
        for (engine::Component* c : showItems) items.Add(engine::Handle<engine::Component>(c));
        // The delegate holds its own copy of onEnd, so it can be called long after Init has
        // returned.
        rt::Ref<rt::Delegate> end = rt::Delegate::FromFunction(
            [onEnd](std::span<const rt::Object>) {
                if (onEnd) onEnd();
                return rt::Object();
            },
            "AnimatorConfig", "onEnd");
        h->InvokeMethod("Init", engine::Box(view), engine::Box(anim), itemIndex, rt::Object(items),
                        rt::Object(end));
        return;
    }
    InitDefault(view, anim, itemIndex, showItems, std::move(onEnd));
}

void AnimatorConfig::InitDefault(engine::Component* view, AnimatorSet* anim, int32_t itemIndex,
                                 std::span<engine::Component* const> showItems, OnEnd onEnd) {
    // Nothing plays; the list still gets its end.
    auto refuse = [&](std::string_view why) {
        ::Log::Error("AnimatorConfig: set '{0}' {1}; nothing is played",
                     engine::IsAlive(anim) ? anim->sceneObject()->name() : std::string("null"), why);
        if (onEnd) onEnd();
    };
    // The order matters: the set is checked before its data is read, and the index is checked last
    // because its limit comes from showItems.
    if (!engine::IsAlive(anim)) return refuse("is missing");
    auto* list = dynamic_cast<IListAnimView*>(view);
    if (!engine::IsAlive(view) || !list) return refuse("has no list view to read");
    AnimatorData* data = anim->animData();
    AnimatorSection* section = data && data->sections.Count() > 0 ? data->sections[0].get() : nullptr;
    // Both targets are needed, so one instance alone counts as a wrong layout and leaves out and
    // behind null.
    AnimationTarget* out = section && section->instances.Count() >= 2 ? section->instances[0].get() : nullptr;
    AnimationTarget* behind = out ? section->instances[1].get() : nullptr;
    auto* slide = FirstStep<RectTransformAP>(out);
    auto* close = FirstStep<RectTransformOffsetAP>(behind);
    if (!slide || !close)
        return refuse(
            "is not laid out for an item removal (section 0: a target beginning with a RectTransformAP, "
            "then one beginning with a RectTransformOffsetAP)");
    // The sign is tested before the cast, since -1 as size_t would be a huge number. With 3 items,
    // -1 to 2 are accepted.
    if (itemIndex < -1 || (itemIndex >= 0 && size_t(itemIndex) >= showItems.size()))
        return refuse("was given item " + std::to_string(itemIndex) + " of " +
                      std::to_string(showItems.size()));

    const engine::Rect content = list->contentRect();
    const bool horizontal = list->isHorizontal();

    if (itemIndex == -1) {
        // An inactive target adds nothing to the section's length, and without a slide to wait for
        // the others move at once.
        out->isActive = false;
        behind->startDelay = 0.0f;
    } else {
        out->isActive = true;
        engine::SceneObject* item = engine::IsAlive(showItems[size_t(itemIndex)])
                                        ? showItems[size_t(itemIndex)]->sceneObject()
                                        : nullptr;
        if (out->targets.Count() == 0) out->targets = rt::ArrayOf<rt::Ref<Target>>::New(1);
        out->targets.Set(0, Target::To(item));
        // The target caches its array, so the replaced entry is seen only after this call.
        out->OnResetTargets();
        // The item slides out across the list.
        const engine::Vector2 from = AnchoredOf(item);
        // A horizontal list throws the item upwards by the content's height, a vertical one to the
        // right by its width: from (10, -50) with width 400 it goes to (410, -50).
        const engine::Vector2 to = horizontal ? from + engine::Vector2{0.0f, content.height}
                                              : from + engine::Vector2{content.width, 0.0f};
        SetFirst(slide->froms, from);
        SetFirst(slide->tos, to);
        // The length is cached, so it must be dropped before GetDuration is read. The result
        // includes the slide's own start delay, so the gap closes only after the slide is over.
        out->ResetTimeLength();
        behind->startDelay = out->GetDuration();
    }

    // The items behind it close up by one place: towards the list's start,
    // which is left in a horizontal list and up in a vertical one.
    std::vector<engine::SceneObject*> rest;
    // For item 2 of 5 this takes items 3 and 4; for -1 it starts at 0 and takes all that are
    // alive.
    for (size_t i = size_t(itemIndex + 1); i < showItems.size(); ++i)
        if (engine::IsAlive(showItems[i])) rest.push_back(showItems[i]->sceneObject());
    behind->targets = Target::To(rest);
    const engine::Vector2 spacing = list->itemSpacing();
    const engine::Vector2 size = list->defaultItemSize();
    if (!close->offsetX) close->offsetX = rt::New<FloatVariable>(0.0f);
    if (!close->offsetY) close->offsetY = rt::New<FloatVariable>(0.0f);
    // With spacing 10 and size 100, a horizontal list moves by -110 in x and a vertical one by
    // +110 in y. The other axis is set to 0 because the step keeps the values of an earlier run.
    close->offsetX->SetValue(horizontal ? -(spacing.x + size.x) : 0.0f);
    close->offsetY->SetValue(horizontal ? 0.0f : spacing.y + size.y);
    behind->OnResetTargets();

    // One listener in place of the earlier ones.
    engine::Event<>& finish = anim->OnFinishAction();
    finish.RemoveAllListeners();
    // The listener holds the set by handle, so it can tell when the set is gone.
    engine::Handle<AnimatorSet> set(anim);
    finish.AddListener([set, onEnd] {
        // Removed before onEnd runs: an onEnd that starts the next removal adds a listener of its
        // own, which a later clean-up would take away.
        if (AnimatorSet* s = set.get()) s->OnFinishAction().RemoveAllListeners();
        if (onEnd) onEnd();
    });
    // Lengths cached for the previous removal no longer fit the new delay and targets.
    anim->ResetTimeLength();
    anim->BeginPlay();
}

// ---- AutoAnimatorRAT ----------------------------------------------------------------

void AutoAnimatorRAT::Set(engine::Animator* animator, const std::string& assetPath) {
    Set(animator, assetPath, [assetPath](engine::Animator* a, engine::AnimatorController* c) {
        // The load may end after the animator has been destroyed.
        if (!engine::IsAlive(a)) return;
        if (!c && !assetPath.empty())
            ::Log::Error("AutoAnimatorRAT: no animator controller at '{0}'; '{1}' has none", assetPath,
                         a->sceneObject()->name());
        // A null controller is assigned too, so a failed load or an empty path does not leave the
        // old one running.
        a->runtimeAnimatorController(c);
    });
}

void AutoAnimatorRAT::Set(engine::Animator* animator, const std::string& assetPath, OnEnd onEnd) {
    AutoRelease::Set<AutoAnimatorRAT>(animator, assetPath, std::move(onEnd));
}

namespace {

// The task's body; it starts at the task's first step, so it holds the
// animator by handle.
rt::Routine SetAsyncTask(engine::Handle<engine::Animator> target, std::string assetPath,
                         AutoAnimatorRAT::OnEnd onEnd) {
    // Shared with the callback, which may outlive this routine when the routine ends early.
    auto done = std::make_shared<bool>(false);
    engine::Animator* animator = target.get();
    AutoAnimatorRAT::Set(animator, assetPath,
                         [done, onEnd](engine::Animator* a, engine::AnimatorController* c) {
                             *done = true;
                             if (onEnd) onEnd(a, c);
                         });
    // The load may already have ended inside Set; without an animator there is no binding to wait
    // for.
    if (*done || !animator) co_return;
    // The binding's end comes only while this load is still its request.
    AutoAnimatorRAT* binding = animator->GetComponent<AutoAnimatorRAT>();
    const BF::IAsset* request = binding ? binding->request : nullptr;
    engine::Handle<AutoAnimatorRAT> bound(binding);
    while (!*done) {
        AutoAnimatorRAT* b = bound.get();
        // A later Set on the same animator changes the binding's request. Comparing it with the
        // remembered one ends this wait, which would otherwise go on for a callback that is not
        // coming.
        if (!b || !request || b->request != request || !target.get()) co_return;
        co_yield nullptr;
    }
}

}  // namespace

rt::Routine AutoAnimatorRAT::SetAsync(engine::Animator* animator, std::string assetPath, OnEnd onEnd) {
    return SetAsyncTask(engine::Handle<engine::Animator>(animator), std::move(assetPath), std::move(onEnd));
}

// ---- registration -------------------------------------------------------------------

namespace {

using Items = rt::ListOf<engine::Handle<engine::Component>>;

void HotInit(AnimatorConfig& c, engine::Handle<engine::Component> view, engine::Handle<AnimatorSet> anim,
             int32_t itemIndex, Items items, rt::Ref<rt::Delegate> onEnd) {
    std::vector<engine::Component*> shown;
    // Destroyed items stay in the list as null, so itemIndex still points at the right one.
    for (size_t i = 0; i < items.Count(); ++i) shown.push_back(items[i].get());
    AnimatorConfig::OnEnd end;
    // Without a delegate, end stays empty, which Init tests for before calling.
    if (onEnd) end = [onEnd] { onEnd->Call(); };
    c.Init(view.get(), anim.get(), itemIndex, std::span<engine::Component* const>(shown), std::move(end));
}

AutoAnimatorRAT::OnEnd FromDelegate(rt::Ref<rt::Delegate> d) {
    if (!d) return nullptr;
    return [d](engine::Animator* a, engine::AnimatorController* c) {
        d->Call(engine::Handle<engine::Animator>(a), engine::Handle<engine::AnimatorController>(c));
    };
}

}  // namespace

// The two Set overloads differ in their number of arguments; the one without a delegate assigns
// the controller itself.
DURU_REGISTER_TYPES(RegisterAnimatorConfig) {
    engine::ComponentClass<AnimatorConfig>(m, "zel.Animator.AnimatorConfig")
        .Base<zel::ILScriptor>()
        .Method("Init", &HotInit);
    engine::ComponentClass<AutoAnimatorRAT>(m, "zel.Animator.AutoAnimatorRAT")
        .Base<engine::Behaviour>()
        .StaticMethod(
            "Set", +[](engine::Handle<engine::Animator> a,
                       std::string path) { AutoAnimatorRAT::Set(a.get(), path); })
        .StaticMethod(
            "Set", +[](engine::Handle<engine::Animator> a, std::string path,
                       rt::Ref<rt::Delegate> d) { AutoAnimatorRAT::Set(a.get(), path, FromDelegate(d)); })
        .StaticMethod(
            "SetAsync", +[](engine::Handle<engine::Animator> a, std::string path, rt::Ref<rt::Delegate> d) {
                return AutoAnimatorRAT::SetAsync(a.get(), std::move(path), FromDelegate(d));
            });
}

}  // namespace zel::Animator
