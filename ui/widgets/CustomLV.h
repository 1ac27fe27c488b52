#pragma once
// CustomLV<TComponent, TItem>: the framework's list view over the engine's
// virtualising list. It adds selection through every item's selection
// switcher (`selectConfig`, `OnSelectItem`), a default entry animation of
// the shown items (`PlayDefault`, `StopAnim`) driven by the list's own
// animator set, and two hot-fix hooks, `s_Awake` and `s_PlayDefault`, that
// replace the set-up and the entry animation when set. It also answers what
// the item-removal animation reads of a list (IListAnimView).
//
// TComponent derives from SListViewItem<TItem>. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "anim/AnimatorConfig.h"
#include "anim/AnimatorSet.h"
#include "anim/EffectSteps.h"
#include "anim/ListAnim.h"
#include "core/log/Log.h"
#include "engine/ui/controls/VirtualListView.h"
#include "runtime/Delegate.h"
#include "ui/panels/PanelHooks.h"
#include "ui/widgets/SListViewItem.h"

namespace BF {

template <class TComponent, class TItem>
class CustomLV : public engine::VirtualListView<TComponent, TItem>, public zel::Animator::IListAnimView {
    using Base = engine::VirtualListView<TComponent, TItem>;

public:
    using OnEnd = std::function<void()>;

    // The data item of the selected component, or none.
    TItem selectConfig{};
    // Raised on every click of an item's selection switcher.
    std::function<void(TComponent*)> OnSelectItem;
    // Stored.
    zel::Animator::PlayListViewAnim::AnimData animData{0.2f, zel::Animator::PlayListViewAnim::Group::Single};

    // Replace the set-up on creation (list) and PlayDefault (list, onEnd).
    static inline rt::Ref<rt::Delegate> s_Awake;
    static inline rt::Ref<rt::Delegate> s_PlayDefault;

    // Plays the entry animation of the shown items; onEnd runs when it ends.
    // Asked while one runs, nothing more is played and onEnd runs when the
    // running one ends, after that one's own.
    void PlayDefault(OnEnd onEnd) {
        if (PanelHooks::Run<void>(s_PlayDefault, "s_PlayDefault", nullptr, this, BoxEnd(onEnd))) return;
        if (this->isAnimating()) {
            if (onEnd) waiting_.push_back(std::move(onEnd));
            return;
        }
        this->BeginAnim(
            [this, onEnd](std::span<engine::VirtualListItem* const> items) { Play(items, onEnd); });
    }
    // Ends a running animation at once: the list set stops and shows its end.
    void StopAnim() {
        zel::Animator::AnimatorSet* set = animator.get();
        if (!set) return;
        engine::Handle<zel::Animator::AnimatorSet> keep(set);
        this->EndAnim([keep](std::span<engine::VirtualListItem* const>) {
            if (auto* s = keep.get()) {
                s->StopPlay();
                s->ResetTimeLength();
                s->ResetToEnd();
            }
        });
        RunWaiting();
    }
    zel::Animator::AnimatorSet* listAnimator() const { return animator.get(); }

    // A click on the component's selection switcher.
    void OnClickSR(TComponent* component) {
        if (!component || !engine::IsAlive(component)) return;
        StateRoot* sr = component->SSR();
        if (!sr) return;
        engine::Handle<TComponent> keep(component);
        if (sr->CurrentState() == 1) {
            RaiseSelect(component);
            return;
        }
        sr->SetCurrentState(1, false);
        for (TComponent* other : this->GetPool())
            if (other != component)
                if (StateRoot* osr = other->SSR()) osr->SetCurrentState(0, false);
        if (!keep) return;
        selectConfig = component->config();
        RaiseSelect(component);
    }

    // IListAnimView.
    engine::Rect contentRect() const override {
        engine::RectTransform* c = this->Content();
        return c ? c->rect() : engine::Rect{};
    }
    bool isHorizontal() const override { return Base::isHorizontal(); }
    engine::Vector2 itemSpacing() const override { return this->ItemSpacing(); }
    engine::Vector2 defaultItemSize() const override { return this->DefaultItemSize(); }

protected:
    void Awake() override {
        if (PanelHooks::Run<void>(s_Awake, "s_Awake", nullptr, this)) return;
        animator = engine::Handle<zel::Animator::AnimatorSet>(
            this->template GetComponent<zel::Animator::AnimatorSet>());
        if (auto* set = animator.get()) set->stateByEnable = 0;
        if (TComponent* item = this->DefaultItem())
            if (auto* set = item->template GetComponent<zel::Animator::AnimatorSet>()) {
                set->stateByEnable = 0;
                set->ResetToEnd();
            }
    }
    void SetData(TComponent* component, const TItem& item) override {
        component->SetData(item);
        if (engine::IsAlive(component)) component->SetSelect(SameListItem(item, selectConfig));
    }
    void OnInstantiate(TComponent* component) override {
        StateRoot* sr = component->SSR();
        if (!sr) return;
        engine::Handle<CustomLV> self(this);
        engine::Handle<TComponent> item(component);
        sr->onClick.AddListener([self, item] {
            if (self && item) self->OnClickSR(item.get());
        });
    }

private:
    static rt::Object BoxEnd(const OnEnd& onEnd) {
        if (!onEnd) return {};
        return rt::Object(rt::Delegate::FromFunction(
            [onEnd](std::span<const rt::Object>) -> rt::Object {
                onEnd();
                return {};
            },
            "CustomLV", "onEnd"));
    }
    void RaiseSelect(TComponent* component) {
        if (!OnSelectItem) return;
        try {
            OnSelectItem(component);
        } catch (const std::exception& e) {
            Log::Error("CustomLV {0}: OnSelectItem error", this->name());
            Log::Exception(e);
        }
    }
    static void Call(const OnEnd& f) {
        if (!f) return;
        try {
            f();
        } catch (const std::exception& e) {
            Log::Error("CustomLV: entry animation onEnd error");
            Log::Exception(e);
        }
    }
    void RunWaiting() {
        std::vector<OnEnd> waiting;
        waiting.swap(waiting_);
        for (const OnEnd& f : waiting) Call(f);
    }
    void Play(std::span<engine::VirtualListItem* const> shown, const OnEnd& onEnd) {
        std::vector<engine::Component*> items(shown.begin(), shown.end());
        zel::Animator::AnimatorSet* set = animator.get();
        zel::Animator::PlayAnimatorSets* steps = playSets.get();
        zel::Animator::PlayListViewAnim::CheckAnimatorSet(this, set, steps);
        animator = engine::Handle<zel::Animator::AnimatorSet>(set);
        playSets = engine::Handle<zel::Animator::PlayAnimatorSets>(steps);
        if (!set || !steps) {
            Log::Error("CustomLV {0}: no animator set to play the entry animation", this->name());
            Abandon(onEnd);
            return;
        }
        set->stateByEnable = 0;
        steps->animatorSets = rt::ArrayOf<engine::Handle<zel::Animator::AnimatorSet>>::New(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            auto* itemSet = items[i]->template GetComponent<zel::Animator::AnimatorSet>();
            if (!itemSet) {
                Abandon(onEnd);
                return;
            }
            itemSet->stateByEnable = 0;
            steps->animatorSets.Set(i, engine::Handle<zel::Animator::AnimatorSet>(itemSet));
            zel::Animator::SetAnimStepTemplator::Set(itemSet);
        }
        animData.SetDelay(steps, this->layoutGroup.get(), items);
        engine::Handle<CustomLV> self(this);
        set->onFinishAction.RemoveAllListeners();
        set->onFinishAction.AddListener([self, onEnd] {
            CustomLV* list = self.get();
            if (!list) return;
            list->EndAnim();
            if (auto* s = list->animator.get()) s->onFinishAction.RemoveAllListeners();
            Call(onEnd);
            if (self) self->RunWaiting();
        });
        set->ResetTimeLength();
        set->BeginPlay();
    }
    // An item without a set: the animation ends at once, onEnd runs once.
    void Abandon(const OnEnd& onEnd) {
        engine::Handle<CustomLV> self(this);
        Call(onEnd);
        if (!self) return;
        if (auto* set = animator.get()) set->StopPlay();
        this->EndAnim();
        RunWaiting();
    }

    engine::Handle<zel::Animator::AnimatorSet> animator;
    engine::Handle<zel::Animator::PlayAnimatorSets> playSets;
    std::vector<OnEnd> waiting_;
};

}  // namespace BF
