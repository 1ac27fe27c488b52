/*
 * Lays out a row of cards around a window of side-by-side cards and moves that window by drag,
 * tween, timer or card removal. G, P, W and X give a card's resting x for a window start, FillX
 * does so for the row, and UpdateContent applies the result with state, drawing order, scale and
 * alpha. DragStep blends the layouts of two neighbouring starts, Snap picks the start to settle
 * on, and MoveTo slides there, writing startShowIndex only when the slide ends. HideItem runs its
 * own tweens and shrinks the list in a finish step. These paths share scrollItems, startShowIndex,
 * tweens_ and isInAnimation, which bars new drags and the timed return while a motion runs. Init
 * fills the row, so it comes before the rest.
 */
#include "ui/widgets/UIOverlayScroll.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "anim/AnimatorSet.h"
#include "anim/EffectSteps.h"
#include "anim/ListAnim.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "ui/widgets/LayoutGroupAnimation.h"

namespace BF {

using zel::Animator::AnimatorSet;
using zel::Animator::PlayAnimatorSets;

namespace {

// Keys for logged_, so a fault that recurs on each drag event or frame is reported once per kind.
// Sanitize and CaculateMaxShowCount share kOutOfRange.
enum Fault { kSameX = 0, kNoReduce = 1, kNoItemSize = 2, kNoCards = 3, kManyCards = 4, kOutOfRange = 5 };

// The most cards counted when finding how many fit.
constexpr int32_t kMaxFitCount = 4096;
// The window size, start and card counts are kept within this many cards,
// so sums of them never leave the integers.
constexpr int32_t kMaxCards = 4096;

// Runs a removal's finish; what it throws is logged.
void Finish(const std::function<void(bool)>& f, bool ok) {
    if (!f) return;
    // A finish can run inside a tween's completion callback, so an exception stops here instead of
    // unwinding through the tween driver.
    try {
        f(ok);
    } catch (const std::exception& e) {
        Log::Error("UIOverlayScroll.HideItem finish: {0}", e.what());
    } catch (...) {
        Log::Error("UIOverlayScroll.HideItem finish: unknown exception");
    }
}

// A press that hit through no raycaster has no camera, and null goes on to the rect conversion.
const engine::Camera* PressCamera(const engine::PointerEventData& e) {
    engine::BaseRaycaster* r = e.pointerPressRaycast.module.get();
    return r ? r->eventCamera() : nullptr;
}

}  // namespace

// A transform that is not a RectTransform leaves rectTrans empty: the card keeps its index in the
// row, but Valid refuses it and it is never positioned. scaleTrans and alphaCanvas stay empty
// until someone sets them.
UIOverlayScroll::ScrollItem::ScrollItem(engine::Transform* t)
    : rectTrans(dynamic_cast<engine::RectTransform*>(t)) {}

engine::RectTransform* UIOverlayScroll::viewRect() {
    // The lookup repeats while the cached handle is empty. The result can be null, and the layout
    // formulas then take the view width as 0.
    if (!_viewRect)
        _viewRect = engine::Handle<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(transform()));
    return _viewRect.get();
}

// Both fields are public and can be set from outside at any time, so the layout, drag, snap and
// removal paths call this before using them. It bounds the size of the numbers only: a start may
// still be negative or past the last full window.
void UIOverlayScroll::Sanitize() {
    const int32_t c = std::clamp(showCount, 0, kMaxCards);
    const int32_t st = std::clamp(startShowIndex, -kMaxCards, kMaxCards);
    if (c == showCount && st == startShowIndex) return;
    // Logged before the fields are overwritten, so the message shows the values that were set.
    if (logged_.First(kOutOfRange))
        Log::Error(
            "UIOverlayScroll {0}: showCount {1} or startShowIndex {2} out of range; kept within {3} cards",
            sceneObject()->name(), showCount, startShowIndex, kMaxCards);
    showCount = c;
    startShowIndex = st;
}

// ---- formulas -------------------------------------------------------------------

float UIOverlayScroll::G(int32_t w, int32_t) {
    // d is how many steps the window stands before its last start. At the last start the gap is
    // the full space, and each step away narrows it: with 10 cards, showCount 4, space 20 and a
    // reduction of 3, w = 4 gives d = 6 - 4 = 2 and a gap of 14.
    const int32_t d = maxStartShowIndex() - w;
    if (d == 0) return space;
    if (!user_overlay_replace) return space - space_step_reduce * float(d);
    // k = space / space_step_reduce in whole numbers; without a reduction
    // (or past the integers) it is unbounded, so min(k, d) is d.
    int32_t m = d;
    // The quotient is tested as a float first, because converting an infinite, NaN or too large
    // value to int32_t is undefined; 2147483520 is the largest float below 2^31. Truncation then
    // caps the narrowing: space 20 over a step of 6 gives 3, so d = 5 still leaves a gap of 20 -
    // 18 = 2.
    const float q = space / space_step_reduce;
    if (std::isfinite(q) && std::fabs(q) < 2147483520.0f) {
        m = std::min(int32_t(q), d);
    } else if (logged_.First(kNoReduce)) {
        Log::Error(
            "UIOverlayScroll {0}: space {1} over space_step_reduce {2} has no bound; the gap narrows by {3} "
            "steps",
            sceneObject()->name(), space, space_step_reduce, d);
    }
    return space - space_step_reduce * float(m);
}

// How far card j sticks out past the one before it. With the limited reduction on, the step
// shrinks from the first card behind the window, counted from startShowIndex, and stops at 0: for
// start 2, c = 3, overlay_space 10 and a reduction of 4, cards 5, 6 and 7 get 6, 2 and 0.
float UIOverlayScroll::P(int32_t j, int32_t c) const {
    if (!user_overlay_replace) return overlay_space;
    const int32_t s = startShowIndex;
    if (j <= s + c - 1) return overlay_space;
    return std::max(overlay_space - overlay_step_reduce * float(j - (s + c) + 1), 0.0f);
}

// Sums the stack before the window, the window cards without the gap after the last one, and the
// peeks behind. With overlay_space 10, itemSize 100, a gap of 20 and no peek reduction, w = 2, n =
// 7, c = 3 gives 20 + 360 - 20 + 2 * 10 = 380.
float UIOverlayScroll::W(int32_t w, int32_t n, int32_t c) {
    const float g = G(w, c);
    float width = overlay_space * float(w) + (g + itemSize) * float(std::min(n, c)) - g;
    for (int32_t j = w + c; j <= n - 1; ++j) width += P(j, c);
    return width;
}

// Three zones: stacked up to card w, spaced by gap plus item inside the window, then peek steps
// added to the last window card. With the numbers used for W and left alignment, card 2 is at 20,
// card 4 at 20 + 240 = 260 and card 5 at 270.
float UIOverlayScroll::X(int32_t i, int32_t w, int32_t n, int32_t c) {
    const float g = G(w, c);
    float x;
    if (i <= w) {
        x = overlay_space * float(i);
    } else if (i <= w + c - 1) {
        x = overlay_space * float(w) + (g + itemSize) * float(i - w);
    } else {
        x = overlay_space * float(w) + (g + itemSize) * float(c - 1);
        for (int32_t j = w + c; j <= i; ++j) x += P(j, c);
    }
    // Right alignment shifts the whole row by view width minus content width: a view of 500 and
    // content of 380 move every card by 120. The shift depends on w, so it changes from one start
    // to the next.
    if (alignmentRight) {
        engine::RectTransform* view = viewRect();
        x += (view ? view->rect().width : 0.0f) - W(w, n, c);
    }
    return x;
}

// Gives the same values as X for the whole row in one pass, keeping a running sum behind the
// window instead of adding the peeks up again for each card. The two must agree, because DragStep
// and Snap compare positions set from here with results of X.
void UIOverlayScroll::FillX(int32_t w, int32_t n, int32_t c, std::vector<float>& out) {
    const int32_t N = count();
    out.resize(size_t(N));
    const float g = G(w, c);
    float shift = 0.0f;
    if (alignmentRight) {
        engine::RectTransform* view = viewRect();
        shift = (view ? view->rect().width : 0.0f) - W(w, n, c);
    }
    const float windowEnd = overlay_space * float(w) + (g + itemSize) * float(c - 1);
    float behind = windowEnd;
    // The first card behind the window is the first index past both the
    // stack and the window; the steps from w + c up to it count too.
    const int32_t firstBehind = std::max({w + 1, w + c, 0});
    // Runs only when c is 0 or w + c is negative. With w = 2 and c = 0, card 2 belongs to the
    // stack and the loop below first adds a peek at card 3, so the step for j = 2 has to be added
    // here.
    for (int32_t j = w + c; j < firstBehind; ++j) behind += P(j, c);
    for (int32_t i = 0; i < N; ++i) {
        float x;
        if (i <= w) {
            x = overlay_space * float(i);
        } else if (i <= w + c - 1) {
            x = overlay_space * float(w) + (g + itemSize) * float(i - w);
        } else {
            // The running sum relies on i going up by one without skips; the card's own step is
            // added before its x is taken.
            behind += P(i, c);
            x = behind;
        }
        out[size_t(i)] = x + shift;
    }
}

// Reads the live position, which differs from X while a drag or tween is under way; that
// difference is how DragStep and Snap measure the drag. A card without a rect reads as 0.
float UIOverlayScroll::CurrentX(int32_t i) const {
    if (!Valid(i)) return 0.0f;
    return scrollItems[size_t(i)]->rectTrans->anchoredPosition().x;
}

void UIOverlayScroll::SetX(int32_t i, float x) {
    // A non-finite x is dropped, so the card stays where it was.
    if (!Valid(i) || !std::isfinite(x)) return;
    engine::RectTransform* r = scrollItems[size_t(i)]->rectTrans.get();
    engine::Vector2 p{x, 0.0f};
    if (r->anchoredPosition() != p) r->anchoredPosition = p;
}

// ---- set-up and layout ------------------------------------------------------------

void UIOverlayScroll::KillTweens() {
    // Killing without completing runs no callback, so the list stays put.
    for (engine::Tween& t : tweens_) t.Kill(false);
    // Callbacks do not run after a kill, so isInAnimation keeps its value and the caller has to
    // set it. MoveTo also reads tweens_[0] as card 0's new tween, which needs an emptied list.
    tweens_.clear();
}

void UIOverlayScroll::Init(rt::ListOf<rt::Ref<ScrollItem>> items, bool setMaxIndex) {
    // A missing list and an empty one differ: the first collects the child cards, the second gives
    // a row with no cards.
    if (!items) {
        Init(nullptr, setMaxIndex);
        return;
    }
    std::vector<rt::Ref<ScrollItem>> v;
    for (size_t i = 0; i < items.Count(); ++i) v.push_back(items[i]);
    Init(&v, setMaxIndex);
}

void UIOverlayScroll::Init(const std::vector<rt::Ref<ScrollItem>>* items, bool setMaxIndex) {
    Sanitize();
    // The running motion ends before the cards change; otherwise a slide's completion would later
    // write its old index over the new start.
    onHideEnd = nullptr;
    isInAnimation = false;
    KillTweens();
    std::vector<rt::Ref<ScrollItem>> cards;
    if (items) {
        // Null entries are dropped, since the layout code reads scrollItems without testing each
        // entry. Later cards move up: {a, null, b} makes b card 1.
        for (const auto& it : *items)
            if (it) cards.push_back(it);
    } else if (engine::Transform* t = transform()) {
        // Child order becomes card order. A card removed by HideItem was deactivated, so it is not
        // picked up again here.
        for (int i = 0; i < t->childCount(); ++i) {
            engine::Transform* c = t->GetChild(i);
            if (c && c->sceneObject() && c->sceneObject()->activeSelf())
                cards.push_back(rt::New<ScrollItem>(c));
        }
    }
    scrollItems = std::move(cards);
    if (setMaxIndex) startShowIndex = std::max(count() - showCount, 0);
    for (auto& it : scrollItems) {
        engine::RectTransform* r = it->rectTrans.get();
        if (!r) continue;
        // The same anchors and pivot on every card make one x mean the same place for all of them.
        // The scale is reset because a removal cut short can leave a card partly shrunk.
        r->anchorMin = engine::Vector2{0.0f, 1.0f};
        r->anchorMax = engine::Vector2{0.0f, 1.0f};
        r->pivot = engine::Vector2{0.5f, 0.5f};
        r->localScale(engine::Vector3::one());
    }
    // A row shorter than before can leave the start past the last full window: with 5 cards,
    // showCount 3 and start 4, it becomes 2.
    if (startShowIndex > maxStartShowIndex()) startShowIndex = maxStartShowIndex();
    UpdateContent();
}

// Rebuilds the whole resting look from startShowIndex, so it also wipes out whatever a drag blend
// left on the cards.
void UIOverlayScroll::UpdateContent() {
    Sanitize();
    const int32_t N = count(), C = showCount, s = startShowIndex;
    if (N == 0) return;
    for (int32_t i = 0; i < N; ++i) {
        ScrollItem* it = scrollItems[size_t(i)].get();
        // With s = 2 and C = 3, card 2 is Start, 3 Normal, 4 End and the others Overlay; a window
        // of one card is Start, as that test comes first. DragStep reads the state of the first
        // and last card to tell whether the row is at an end.
        ItemState st = ItemState::Normal;
        if (i < s || i > s + C - 1)
            st = ItemState::Overlay;
        else if (i == s)
            st = ItemState::Start;
        else if (i == s + C - 1)
            st = ItemState::End;
        it->UpdateState(st);
    }
    FillX(s, N, C, xs_);
    for (int32_t i = 0; i < N; ++i) SetX(i, xs_[size_t(i)]);

    // Drawing order: rank by distance from the middle card m, which ends on top.
    const int32_t m = s + C / 2;
    order_.resize(size_t(N));
    for (int32_t i = 0; i < N; ++i) {
        // Cards right of m get the mirrored index, so rank falls off on both sides. With s = 1, C
        // = 3 and five cards, m = 2 and the sorts are 0, 1, 2, 1, 0, which gives the order 0, 4,
        // 1, 3, 2.
        scrollItems[size_t(i)]->sort = i <= m ? i : 2 * m - i;
        order_[size_t(i)] = i;
    }
    for (size_t a = 1; a < order_.size(); ++a) {  // stable insertion sort: no allocation
        int32_t v = order_[a];
        size_t b = a;
        // The strict comparison keeps cards of equal sort in index order.
        while (b > 0 && scrollItems[size_t(order_[b - 1])]->sort > scrollItems[size_t(v)]->sort) {
            order_[b] = order_[b - 1];
            --b;
        }
        order_[b] = v;
    }
    // Ranks are assigned from the bottom up, so with no card skipped a move shifts only siblings
    // that are not placed yet.
    for (int32_t rank = 0; rank < N; ++rank) {
        if (!Valid(order_[size_t(rank)])) continue;
        engine::RectTransform* r = scrollItems[size_t(order_[size_t(rank)])]->rectTrans.get();
        if (r->GetSiblingIndex() != rank) r->SetSiblingIndex(rank);
    }

    for (int32_t i = 0; i < N; ++i) {
        ScrollItem* it = scrollItems[size_t(i)].get();
        const bool inside = i >= s && i <= s + C - 1;
        // Scale is the same for every card outside the window, 0.85 with the default overlayScale;
        // only alpha goes by distance.
        if (engine::Transform* t = it->scaleTrans.get()) {
            float v = inside ? 1.0f : 1.0f - overlayScale;
            t->localScale(engine::Vector3{v, v, v});
        }
        if (engine::CanvasGroup* g = it->alphaCanvas.get()) {
            // D counts from the nearer window edge. With the default step of 0.2, the first card
            // outside gets alpha 0.8 and the third 0.4.
            int32_t D = i < s ? s - i : i - (s + C - 1);
            g->alpha(inside ? 1.0f : 1.0f - overlayAlphaStep * float(D));
        }
    }
}

void UIOverlayScroll::SetShowCount(int32_t c) {
    // Stored as given; Sanitize at the head of UpdateContent brings it into range.
    showCount = c;
    UpdateContent();
}

void UIOverlayScroll::ScrollTo(int32_t index) {
    isInAnimation = false;
    startShowIndex = index;
    UpdateContent();
}

void UIOverlayScroll::MoveTo(int32_t index, bool smooth) {
    Sanitize();
    // maxStartShowIndex is at least 0, so the clamp range is valid for an empty row too.
    index = std::clamp(index, 0, maxStartShowIndex());
    if (!smooth || count() == 0) {
        startShowIndex = index;
        UpdateContent();
        return;
    }
    // From here startShowIndex keeps the old start until the slide completes; only positions move,
    // while states, drawing order, scale and alpha change at the end through UpdateContent.
    KillTweens();
    isInAnimation = true;
    FillX(index, count(), showCount, xt_);
    // The callbacks hold handles rather than raw pointers, so one that runs after the view or a
    // card is destroyed finds null and does nothing.
    engine::Handle<UIOverlayScroll> me(this);
    for (int32_t i = 0; i < count(); ++i) {
        engine::Handle<engine::RectTransform> card = scrollItems[size_t(i)]->rectTrans;
        // A card without a rect still gets a tween, from its target to its target, because card
        // 0's tween carries the completion for the whole slide.
        engine::Vector2 from = card ? card->anchoredPosition() : engine::Vector2{xt_[size_t(i)], 0.0f};
        engine::Tween t = engine::TweenDriver::To([from] { return from; },
                                                  [card](engine::Vector2 v) {
                                                      if (engine::RectTransform* r = card.get())
                                                          r->anchoredPosition = v;
                                                  },
                                                  engine::Vector2{xt_[size_t(i)], 0.0f}, center_on_duration);
        t.SetEase(engine::Ease::OutSine).SetTarget(this);
        // All tweens share one duration, so a single completion is enough, and UpdateContent then
        // puts every card on its exact place.
        if (i == 0)
            t.OnComplete([me, index] {
                UIOverlayScroll* self = me.get();
                if (!self) return;
                self->isInAnimation = false;
                self->startShowIndex = index;
                self->UpdateContent();
            });
        tweens_.push_back(t);
    }
    // A duration refused by the tween driver starts nothing: apply at once.
    if (tweens_.empty() || !tweens_[0].IsActive()) {
        KillTweens();
        isInAnimation = false;
        startShowIndex = index;
        UpdateContent();
    }
}

// ---- dragging ---------------------------------------------------------------------

void UIOverlayScroll::OnBeginDrag(engine::PointerEventData& e) {
    if (e.button != engine::PointerEventData::InputButton::Left) return;
    if (!isActiveAndEnabled() || isInAnimation) return;
    m_PointerStartLocalCursor = engine::Vector2();
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, PressCamera(e),
                                                                     m_PointerStartLocalCursor);
    m_Dragging = true;
    // Stops a pending timed return, which would otherwise slide the row while it is being dragged.
    resetPos = false;
}

void UIOverlayScroll::OnDrag(engine::PointerEventData& e) {
    if (!m_Dragging || e.button != engine::PointerEventData::InputButton::Left || !isActiveAndEnabled())
        return;
    engine::Vector2 local;
    // Only the success of the conversion counts here; the step itself uses the event's delta.
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position,
                                                                          PressCamera(e), local))
        return;
    const float dx = e.delta.x;
    if (!canScroll() || !std::isfinite(dx)) return;
    // Remembered for Snap, which settles by the direction of the last move. It is set even when
    // DragStep then refuses the move; a dx of 0 counts as towards the start.
    dragToEnd = dx < 0.0f;
    DragStep(dx);
}

void UIOverlayScroll::OnEndDrag(engine::PointerEventData& e) {
    if (e.button != engine::PointerEventData::InputButton::Left) return;
    // A press whose begin was refused, for example during a slide, never set m_Dragging and must
    // not snap.
    if (m_Dragging) {
        m_Dragging = false;
        Snap();
    }
    resetPos = true;
    resetTime = resetPosTime;
}

void UIOverlayScroll::DragStep(float dx) {
    Sanitize();
    // canScroll means at least one card in the window and more cards than that, so N is at least 2
    // and the cards N - 2 and 1 used below exist.
    if (isInAnimation || !canScroll() || !std::isfinite(dx)) return;
    const int32_t N = count(), C = showCount, s = startShowIndex;
    auto at = [](float cur, float rest) { return engine::Mathf::Approximately(cur, rest); };
    // With the last card already in the window, a move towards the end may only undo an earlier
    // move the other way, so it stops once card N - 2 is back at rest. The next block mirrors this
    // for the start, using card 1.
    if (dx < 0.0f && scrollItems[size_t(N - 1)]->state() != ItemState::Overlay) {
        float cur = CurrentX(N - 2), rest = X(N - 2, s, N, C);
        if (cur <= rest || at(cur, rest)) return;
    }
    if (dx >= 0.0f && scrollItems[0]->state() != ItemState::Overlay) {
        float cur = CurrentX(1), rest = X(1, s, N, C);
        if (cur >= rest || at(cur, rest)) return;
    }
    // Card s + 1 stands for the whole row: its distance from rest, over its distance to its place
    // in the neighbouring layout, is the blend r. If it rests at 140, its place for s + 1 is 30
    // and it is moved by -33 from rest, r = -33 / 110 = -0.3, that is 30% of the way to s + 1.
    const int32_t k = s + 1;
    const float moved = CurrentX(k) + dx;
    const float h = X(k, s, N, C);
    const int32_t wn = moved > h ? s - 1 : s + 1;
    const float span = std::fabs(h - X(k, wn, N, C));
    const float r = (moved - h) / span;
    // Two layouts with the same x for the card make the span 0 and r infinite or NaN; the cards
    // are then left as they are.
    if (!std::isfinite(r)) {
        if (logged_.First(kSameX))
            Log::Error("UIOverlayScroll {0}: card {1} has the same x {2} for starts {3} and {4}; no blend",
                       sceneObject()->name(), k, h, s, wn);
        return;
    }
    // The neighbouring start, kept within the row.
    const int32_t t = std::clamp(r < 0.0f ? s + 1 : s - 1, 0, maxStartShowIndex());
    // A full step makes the neighbour the new start and lays it out at rest. Movement beyond it is
    // dropped, so one event shifts the window by at most one card.
    const float u = std::fabs(r);
    if (u > 1.0f || engine::Mathf::Approximately(u, 1.0f)) {
        startShowIndex = t;
        UpdateContent();
        return;
    }
    FillX(s, N, C, xs_);
    FillX(t, N, C, xt_);
    // The sign of r gives the direction and the absolute difference the length: a card at 260 with
    // 150 in the other layout moves to 260 - 0.3 * 110 = 227 when r = -0.3.
    for (int32_t i = 0; i < N; ++i) SetX(i, xs_[size_t(i)] + r * std::fabs(xt_[size_t(i)] - xs_[size_t(i)]));

    const bool L = r < 0.0f;
    // Cards strictly between lo and hi lie in both windows and keep full scale and alpha. Moving
    // from s = 2 to t = 3 with C = 3 gives lo = 2 and hi = 5: card 2 leaves, card 5 enters, and 3
    // and 4 stay.
    const int32_t lo = L ? t - 1 : t, hi = L ? t + C - 1 : t + C;
    for (int32_t i = 0; i < N; ++i) {
        ScrollItem* it = scrollItems[size_t(i)].get();
        float scale = 1.0f, alpha = 1.0f;
        if (!(i > lo && i < hi)) {
            const int32_t f = i <= lo ? lo : hi;
            const float D = float(std::abs(i - f));
            // v grows with the drag on the side where a card leaves and shrinks where one enters.
            // With u = 0.3 and overlayScale 0.15, the leaving card scales to 0.955 and the
            // entering one to 0.895, while cards further out keep 0.85.
            const float v = (L && i < hi) || (!L && i > lo) ? u : 1.0f - u;
            scale = D >= 1.0f ? 1.0f - overlayScale : 1.0f - overlayScale * std::min(v, 1.0f);
            alpha = 1.0f - overlayAlphaStep * (D - 1.0f) - v * overlayAlphaStep;
        }
        if (engine::Transform* tr = it->scaleTrans.get())
            tr->localScale(engine::Vector3{scale, scale, scale});
        if (engine::CanvasGroup* g = it->alphaCanvas.get()) g->alpha(std::clamp(alpha, 0.0f, 1.0f));
    }
}

void UIOverlayScroll::Snap() {
    Sanitize();
    if (!canScroll()) return;
    const int32_t N = count(), C = showCount, s = startShowIndex;
    const float o = CurrentX(s + 1) - X(s + 1, s, N, C);
    // A row already at rest starts no slide.
    if (engine::Mathf::Approximately(o, 0.0f) || !std::isfinite(o)) return;
    // The offset a move must exceed to carry on to the next start. With factor 0.3 and itemSize
    // 100 it is 30: a drag towards the end that leaves the card 40 left of rest goes to s + 1, one
    // that leaves it 20 left goes back to s.
    const float T = center_on_factor * itemSize;
    int32_t next;
    if (dragToEnd) {
        if (o < 0.0f)
            next = std::fabs(o) > T ? s + 1 : s;
        else
            next = o > T ? s : std::max(s - 1, 0);
    } else {
        if (o > 0.0f)
            next = o > T ? std::max(s - 1, 0) : s;
        else
            next = std::fabs(o) > T ? s : s + 1;
    }
    // s + 1 can pass the last start; MoveTo clamps it.
    MoveTo(next, true);
}

void UIOverlayScroll::CustomUpdate() {
    Sanitize();
    if (!resetPos) return;
    resetTime -= engine::Time::deltaTime();
    // Written as a negated test so that a NaN time keeps waiting instead of firing.
    if (!(resetTime < 0.0f)) return;
    // Cleared before the check below, so each release gives one attempt: a return that falls due
    // during a motion is dropped, not postponed.
    resetPos = false;
    // A slide or removal under way keeps the cards where it takes them.
    if (startShowIndex != maxStartShowIndex() && !isInAnimation) MoveTo(maxStartShowIndex(), true);
}

void UIOverlayScroll::OnDestroy() {
    // A removal under way ends here without its finish being called.
    onHideEnd = nullptr;
    KillTweens();
}

// ---- removal ----------------------------------------------------------------------

void UIOverlayScroll::HideItem(int32_t index, std::function<void(bool)> onend) {
    // A removal still running is completed first, reported as false, and its card leaves the list.
    // The new index therefore counts in the shortened row: with 1 still being removed from cards 0
    // to 5, a request for 3 takes the card that was 4.
    if (onHideEnd) {
        std::function<void(bool)> pending = std::move(onHideEnd);
        onHideEnd = nullptr;
        Finish(pending, false);
    }
    Sanitize();
    const int32_t N = count();
    if (N == 0) {
        if (logged_.First(kNoCards))
            Log::Error("UIOverlayScroll {0}: HideItem({1}) with no cards", sceneObject()->name(), index);
        Finish(onend, false);
        return;
    }
    isInAnimation = true;
    // An index outside the row takes the nearest end card instead of failing.
    index = std::clamp(index, 0, N - 1);
    // The window steps back with the shorter row: 7 cards, showCount 3 and start 4 become 6 cards
    // with start 3, again the last full window.
    const int32_t newStart = startShowIndex > 0 ? startShowIndex - 1 : 0;
    KillTweens();
    engine::Handle<UIOverlayScroll> me(this);
    rt::Ref<ScrollItem> removed = scrollItems[size_t(index)];
    // std::function copies the lambda, so the flag is shared through a pointer; whichever copy
    // runs first does the work and the others return.
    auto done = std::make_shared<bool>(false);
    auto finish = [me, removed, index, newStart, onend, done](bool fromTween) {
        if (*done) return;
        *done = true;
        UIOverlayScroll* self = me.get();
        if (!self) return;
        self->KillTweens();
        // The card's object is only deactivated, not destroyed.
        if (engine::RectTransform* r = removed->rectTrans.get()) r->sceneObject()->SetActive(false);
        self->startShowIndex = newStart;
        bool gone = true;
        // The list can have become shorter since the removal began; then nothing is erased and the
        // finish reports true.
        if (index < self->count()) {
            self->scrollItems.erase(self->scrollItems.begin() + index);
            gone = false;
        }
        self->isInAnimation = false;
        self->onHideEnd = nullptr;
        // Called last, once the list, start and flags are settled, so a callback that uses the
        // view sees the shortened row.
        Finish(onend, fromTween || gone);
    };
    onHideEnd = finish;

    for (int32_t i = 0; i < N; ++i) {
        if (i == index) continue;
        // The card's index after the removal: with index 2, card 3 slides to place 2 of a row of N
        // - 1.
        const int32_t ip = i > index ? i - 1 : i;
        engine::Handle<engine::RectTransform> card = scrollItems[size_t(i)]->rectTrans;
        if (!card) continue;
        engine::Vector2 from = card->anchoredPosition();
        engine::Vector2 to{X(ip, newStart, N - 1, showCount), 0.0f};
        engine::Tween t = engine::TweenDriver::To([from] { return from; },
                                                  [card](engine::Vector2 v) {
                                                      if (engine::RectTransform* r = card.get())
                                                          r->anchoredPosition = v;
                                                  },
                                                  to, 0.5f);
        t.SetEase(engine::Ease::OutSine).SetTarget(this);
        tweens_.push_back(t);
    }
    engine::Handle<engine::RectTransform> card = removed->rectTrans;
    engine::Vector3 scale0 = card ? card->localScale() : engine::Vector3::one();
    engine::Tween shrink = engine::TweenDriver::To([scale0] { return scale0; },
                                                   [card](engine::Vector3 v) {
                                                       if (engine::RectTransform* r = card.get())
                                                           r->localScale(v);
                                                   },
                                                   engine::Vector3{}, 0.25f);
    shrink.SetEase(engine::Ease::OutSine).SetTarget(this);
    tweens_.push_back(shrink);
    // Takes only the z scale down, over the same 0.5 seconds as the slides, and its completion
    // ends the removal. The shrink is done after 0.25 seconds, too early for that. The setter
    // reads the scale again so it keeps the x and y the shrink has written.
    engine::Tween flat = engine::TweenDriver::To([scale0] { return scale0.z; },
                                                 [card](float z) {
                                                     if (engine::RectTransform* r = card.get()) {
                                                         engine::Vector3 s = r->localScale();
                                                         r->localScale(engine::Vector3{s.x, s.y, z});
                                                     }
                                                 },
                                                 0.0f, 0.5f);
    flat.SetEase(engine::Ease::OutSine).SetTarget(this).OnComplete([me] {
        if (UIOverlayScroll* self = me.get())
            if (self->onHideEnd) {
                // Runs a copy, because the finish sets onHideEnd to null and would destroy the
                // function while it is running.
                std::function<void(bool)> f = self->onHideEnd;
                f(true);
            }
    });
    tweens_.push_back(flat);
}

// ---- entry animation --------------------------------------------------------------

void UIOverlayScroll::PlayAnim(const std::vector<AnimatorSet*>& appendList, bool childReverse,
                               bool animReverse, std::function<void()> onend) {
    engine::SceneObject* go = sceneObject();
    AnimatorSet* animator = go->GetComponent<AnimatorSet>();
    // Without an animator set nothing plays and onend is not called; the same goes for the error
    // return below.
    if (!animator) return;
    PlayAnimatorSets* playSets = go->GetComponent<PlayAnimatorSets>();
    if (!playSets) zel::Animator::PlayListViewAnim::CheckAnimatorSet(this, animator, playSets);
    if (!animator || !playSets) {
        Log::Error("UIOverlayScroll.PlayAnim {0}: no play-sets step", go->name());
        return;
    }
    // Puts the cards in their resting layout before their animations are set up.
    UpdateContent();
    const int32_t N = count();
    const int32_t n = N + int32_t(appendList.size());
    if (playSets->animatorDelays) playSets->animatorDelays->OnTargetNumChange(n);
    auto sets = rt::ArrayOf<engine::Handle<AnimatorSet>>::New(size_t(n));
    for (int32_t i = 0; i < N; ++i) {
        // Cards fill the first N slots and the appended sets follow. childReverse flips the cards
        // only: with 5 cards, slot 0 holds card 4. A card without a rect keeps its slot with an
        // empty handle.
        const int32_t card = childReverse ? N - 1 - i : i;
        engine::RectTransform* r = scrollItems[size_t(card)]->rectTrans.get();
        sets.Set(size_t(i), engine::Handle<AnimatorSet>(r ? LayoutGroupAnimation::GetOrCreate(r) : nullptr));
    }
    for (size_t a = 0; a < appendList.size(); ++a)
        sets.Set(size_t(N) + a, engine::Handle<AnimatorSet>(appendList[a]));
    playSets->animatorSets = sets;
    animator->ResetTimeLength();
    engine::Handle<AnimatorSet> setHandle(animator);
    // Drops the listener of an earlier PlayAnim, whose onend would otherwise run again when this
    // one finishes.
    animator->onFinishAction.RemoveAllListeners();
    animator->onFinishAction.AddListener([setHandle, onend] {
        std::function<void()> end = onend;  // outlives the listener removed below
        if (end) end();
        if (AnimatorSet* s = setHandle.get()) s->onFinishAction.RemoveAllListeners();
    });
    if (animReverse)
        animator->ReversePlay(false);
    else
        animator->BeginPlay();
}

// ---- counting -----------------------------------------------------------------------

void UIOverlayScroll::CaculateMaxShowCount(float width, int32_t total_count, float& realWidth,
                                           int32_t& show_count) {
    // Preset for the early return: a realWidth of -1 means that no count fitted.
    realWidth = -1.0f;
    show_count = 0;
    Sanitize();
    if (total_count > kMaxCards || total_count < 0) {
        if (logged_.First(kOutOfRange))
            Log::Error("UIOverlayScroll {0}: total_count {1} out of range; kept within {2} cards",
                       sceneObject()->name(), total_count, kMaxCards);
        total_count = std::clamp(total_count, 0, kMaxCards);
    }
    const float q = width / itemSize;
    // The negated comparison refuses a NaN itemSize as well as zero and negative ones.
    if (!(itemSize > 0.0f) || !std::isfinite(q)) {
        if (logged_.First(kNoItemSize))
            Log::Error(
                "UIOverlayScroll {0}: CaculateMaxShowCount with itemSize {1} and width {2}; nothing fits",
                sceneObject()->name(), itemSize, width);
        return;
    }
    int32_t k;
    if (q >= float(kMaxFitCount)) {
        if (logged_.First(kManyCards))
            Log::Error("UIOverlayScroll {0}: {1} cards of {2} in {3}; counted from {4}",
                       sceneObject()->name(), q, itemSize, width, kMaxFitCount);
        k = kMaxFitCount;
    } else {
        // A negative width fits nothing; its count only has to stay an integer.
        k = int32_t(std::max(q, -float(kMaxFitCount)));
    }
    const int32_t first = k;
    // Starts from the count that would fit with no gaps and goes down until the content fits. With
    // itemSize 100, a gap of 20, peeks of 10, showCount 3 and 3 cards in total, a width of 330
    // tries 3 cards, which need 340, then 2, which need 220 + 10 = 230, and returns 2 and 230.
    while (k >= 1) {
        const int32_t n = std::max(k, total_count);
        const float w = W(std::max(n - showCount, 0), n, k);
        if (w <= width) {
            realWidth = w;
            show_count = k;
            return;
        }
        --k;
    }
    // A width below one card skips the loop and returns its truncated quotient: 50 over 100 gives
    // 0, -250 gives -2. If the loop ran and nothing fitted, the count is 0.
    show_count = first < 1 ? first : 0;
}

// ---- registration -------------------------------------------------------------------

DURU_REGISTER_TYPES(RegisterUIOverlayScroll) {
    using U = UIOverlayScroll;
    using I = U::ScrollItem;
    rt::Enum<U::ItemState>(m, "BF.UIOverlayScroll+ItemState")
        .Value("Normal", U::ItemState::Normal)
        .Value("Overlay", U::ItemState::Overlay)
        .Value("Start", U::ItemState::Start)
        .Value("End", U::ItemState::End);
    // state is exposed through a getter alone; UpdateState is the way to change it.
    rt::Class<I>(m, "BF.UIOverlayScroll+ScrollItem")
        .Field("rectTrans", &I::rectTrans)
        .Field("sort", &I::sort)
        .Field("scaleTrans", &I::scaleTrans)
        .Field("alphaCanvas", &I::alphaCanvas)
        .Method(
            "get_state", +[](I& i) { return i.state(); })
        .Method("UpdateState", &I::UpdateState);
    engine::ComponentClass<U>(m, "BF.UIOverlayScroll")
        .Base<engine::Behaviour>()
        .Field("space", &U::space)
        .Field("itemSize", &U::itemSize)
        .Field("overlay_space", &U::overlay_space)
        .Field("showCount", &U::showCount)
        .Field("center_on_factor", &U::center_on_factor)
        .Field("center_on_duration", &U::center_on_duration)
        .Field("alignmentRight", &U::alignmentRight)
        .Field("space_step_reduce", &U::space_step_reduce)
        .Field("user_overlay_replace", &U::user_overlay_replace)
        .Field("overlay_step_reduce", &U::overlay_step_reduce)
        .Field("overlayScale", &U::overlayScale)
        .Field("overlayAlphaStep", &U::overlayAlphaStep)
        .Field("resetPosTime", &U::resetPosTime)
        .Field("startShowIndex", &U::startShowIndex)
        .Attr<rt::NonSerializedAttribute>()
        .Method(
            "Init", +[](U& u, rt::ListOf<rt::Ref<I>> items, bool setMaxIndex) { u.Init(items, setMaxIndex); })
        .Method("UpdateContent", &U::UpdateContent)
        .Method("SetShowCount", &U::SetShowCount)
        .Method("ScrollTo", &U::ScrollTo)
        .Method("MoveTo", &U::MoveTo)
        .Method("get_maxStartShowIndex", &U::maxStartShowIndex)
        .Method("get_canScroll", &U::canScroll)
        .Method(
            "HideItem",
            +[](U& u, int32_t index, rt::Ref<rt::Delegate> onend) {
                std::function<void(bool)> end;
                // The lambda holds a reference to the delegate until the removal ends. Without a
                // delegate, end stays empty and Finish skips it.
                if (onend) end = [onend](bool ok) { onend->Call(ok); };
                u.HideItem(index, std::move(end));
            })
        .Method(
            "PlayAnim",
            +[](U& u, rt::ListOf<engine::Handle<AnimatorSet>> append, bool childReverse, bool animReverse,
                rt::Ref<rt::Delegate> onend) {
                std::vector<AnimatorSet*> list;
                for (size_t i = 0; i < append.Count(); ++i) list.push_back(append[i].get());
                std::function<void()> end;
                if (onend) end = [onend] { onend->Call(); };
                u.PlayAnim(list, childReverse, animReverse, std::move(end));
            })
        .Method(
            "CaculateMaxShowCount", +[](U& u, float width, int32_t total) {
                float real = -1.0f;
                int32_t show = 0;
                u.CaculateMaxShowCount(width, total, real, show);
                // The two results travel as one vector, x the width and y the count; counts here
                // stay within 4,096 either way, which a float holds exactly.
                return engine::Vector2{real, float(show)};
            });
}

}  // namespace BF
