#pragma once
// A horizontal carousel for a short row of cards: a window of `showCount`
// cards laid out side by side, the cards before it stacked at the start and
// those after it tucked behind its last card, each peeking out by a step.
// Cards outside the window are shrunk and faded by their distance from it,
// the card in the middle of the window is drawn on top, and a drag slides
// the window card by card, the cards blending between the two layouts. On
// release the carousel snaps to a whole window start; `resetPosTime`
// seconds (engine frame time) after a drag it slides back to the last start.
// It can also remove a card with an animation and play an entry animation.
//
// Positions, with C = showCount, s = startShowIndex, for a window at w:
//   gap G(w), peek step P(j), card x(i; w, n), content width W(w, n),
// as the functions below compute them. Divisions that would give no number
// (a drag whose two layouts give the card the same x, a gap reduction of 0
// with the limited reduction on, an `itemSize` of 0 when counting what fits)
// are refused with one logged error each. With fewer than one card in the
// window nothing drags. Window sizes, starts and counts beyond 4,096 cards
// are brought within that (logged). Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/objects/RectTransform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"
#include "ui/widgets/LayoutChildren.h"

namespace zel::Animator {
class AnimatorSet;
}

namespace BF {

class UIOverlayScroll : public CustomMonoUpdate,
                        public engine::IBeginDragHandler,
                        public engine::IDragHandler,
                        public engine::IEndDragHandler {
public:
    enum class ItemState : int32_t { Normal = 0, Overlay = 1, Start = 2, End = 3 };

    // One card.
    class ScrollItem final : public rt::Instance {
    public:
        ScrollItem() = default;
        explicit ScrollItem(engine::Transform* t);
        engine::Handle<engine::RectTransform> rectTrans;
        int32_t sort = 0;
        engine::Handle<engine::Transform> scaleTrans;     // none: never scaled
        engine::Handle<engine::CanvasGroup> alphaCanvas;  // none: never faded
        ItemState state() const noexcept { return state_; }
        void UpdateState(ItemState s) { state_ = s; }

    private:
        ItemState state_ = ItemState::Normal;
    };

    // Stored settings.
    float space = 0.0f;
    float itemSize = 0.0f;
    float overlay_space = 0.0f;
    int32_t showCount = 0;
    float center_on_factor = 0.3f;
    float center_on_duration = 0.3f;
    bool alignmentRight = true;
    float space_step_reduce = 0.0f;
    bool user_overlay_replace = false;
    float overlay_step_reduce = 0.0f;
    float overlayScale = 0.15f;
    float overlayAlphaStep = 0.2f;
    float resetPosTime = 5.0f;

    // Run-time state.
    int32_t startShowIndex = 0;
    std::vector<rt::Ref<ScrollItem>> scrollItems;
    bool dragToEnd = false;
    bool isInAnimation = false;
    std::function<void(bool)> onHideEnd;
    bool resetPos = false;
    float resetTime = 0.0f;

    int32_t count() const noexcept { return int32_t(scrollItems.size()); }
    int32_t maxStartShowIndex() const noexcept {
        const int64_t d = int64_t(count()) - int64_t(showCount);
        return d > 0 ? int32_t(d > INT32_MAX ? INT32_MAX : d) : 0;
    }
    bool canScroll() const noexcept { return showCount >= 1 && showCount < count(); }
    bool dragging() const noexcept { return m_Dragging; }

    // With no list, one card per active child of the view. Drops a running
    // removal (its finish is not called) and kills the card tweens.
    void Init(const std::vector<rt::Ref<ScrollItem>>* items, bool setMaxIndex);
    void Init(rt::ListOf<rt::Ref<ScrollItem>> items, bool setMaxIndex);
    void UpdateContent();
    void SetShowCount(int32_t c);
    // Lays the cards out for `index`, unchecked.
    void ScrollTo(int32_t index);
    // Slides (or jumps) to `index`, clamped to 0 .. maxStartShowIndex.
    void MoveTo(int32_t index, bool smooth);
    void CaculateMaxShowCount(float width, int32_t total_count, float& realWidth, int32_t& show_count);
    void HideItem(int32_t index, std::function<void(bool)> onend);
    void PlayAnim(const std::vector<zel::Animator::AnimatorSet*>& appendList, bool childReverse,
                  bool animReverse, std::function<void()> onend);

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    // The drag step with a horizontal move of dx (what OnDrag runs).
    void DragStep(float dx);

    // The formulas, for a window of `c` cards.
    float G(int32_t w, int32_t c);
    float P(int32_t j, int32_t c) const;
    float X(int32_t i, int32_t w, int32_t n, int32_t c);
    float W(int32_t w, int32_t n, int32_t c);
    // The view (its own rect transform).
    engine::RectTransform* viewRect();

protected:
    void CustomUpdate() override;
    void OnDestroy() override;

private:
    // x of every card for a window at w (n cards, window of c) into `out`.
    void FillX(int32_t w, int32_t n, int32_t c, std::vector<float>& out);
    // Keeps showCount and startShowIndex within what the formulas can add up.
    void Sanitize();
    float CurrentX(int32_t i) const;
    void SetX(int32_t i, float x);
    void Snap();
    void KillTweens();
    bool Valid(int32_t i) const {
        return i >= 0 && i < count() && scrollItems[size_t(i)] && scrollItems[size_t(i)]->rectTrans;
    }

    bool m_Dragging = false;
    engine::Vector2 m_PointerStartLocalCursor;
    engine::Handle<engine::RectTransform> _viewRect;
    std::vector<engine::Tween> tweens_;
    std::vector<float> xs_, xt_;
    std::vector<int32_t> order_;
    LogOnce logged_;
};

}  // namespace BF
