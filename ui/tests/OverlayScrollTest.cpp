// The overlapping carousel: its layout formulas for a row of six cards, the
// drag blends, the snap table, the slide back, removals and the entry
// animation. Expected values are worked out here in float32 from the
// carousel's formulas (Ref below), with a few rows by hand.
#include <algorithm>
#include <cmath>
#include <limits>

#include "SizeFitterFixture.h"
#include "anim/AnimatorSet.h"
#include "anim/EffectSteps.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "ui/widgets/LayoutGroupAnimation.h"
#include "ui/widgets/UIOverlayScroll.h"

namespace layouttest {
namespace {

using BF::UIOverlayScroll;
using State = UIOverlayScroll::ItemState;
using zel::Animator::AnimatorSet;

// The carousel's formulas as written for it, for a window of C cards.
struct Ref {
    // Make copies these into the carousel, so one Ref both configures it and predicts it. The
    // defaults give 80 wide cards, a gap of 10 and 12 per overlapped card.
    float space = 10, item = 80, ov = 12, ssr = 2, osr = 3, view = 400;
    bool uor = false, right = true;
    int N = 6, C = 3, s = 0;
    int lastC = 0;  // the carousel's own window for its last start, when C is another window
    // The last start: 6 cards in a window of 3 give 3. It stays at 0 when the cards all fit.
    int maxS() const { return std::max(N - (lastC ? lastC : C), 0); }
    // The gap at start w: full at the last start and ssr smaller for each start before it, so w =
    // 1 gives 10 - 2 x 2 = 6. With uor the steps stop at int(10 / 2) = 5, which keeps the gap from
    // going below 0. Past the last start d is negative and the gap grows: w = 5 gives 14.
    float G(int w) const {
        int d = maxS() - w;
        if (d == 0) return space;
        if (!uor) return space - ssr * float(d);
        int k = int(space / ssr);
        return space - ssr * float(std::min(k, d));
    }
    // What card j adds to the row behind the window. It reads the member s and not a start
    // argument, so s must be set before X or W when uor is on. At s = 0, cards 3, 4 and 5 add 9, 6
    // and 3; further ones add 0.
    float P(int j) const {
        if (!uor || j <= s + C - 1) return ov;
        return std::max(ov - osr * float(j - (s + C) + 1), 0.0f);
    }
    // The row's full width: the overlapped cards before the window, the window's cards with the
    // gap after the last one taken off, then the cards behind. For w = 1 and n = 6 that is 12 + 86
    // x 3 - 6 + 24 = 288.
    float W(int w, int n) const {
        float r = ov * float(w) + (G(w) + item) * float(std::min(n, C)) - G(w);
        for (int j = w + C; j <= n - 1; ++j) r += P(j);
        return r;
    }
    // A card's x in three stretches: up to the start, inside the window, behind it. Right
    // alignment then shifts the whole row by view - W; at w = 1 that is 112, so card 5 moves from
    // 208 to 320 and its right edge meets 400.
    float X(int i, int w, int n) const {
        float x;
        if (i <= w)
            x = ov * float(i);
        else if (i <= w + C - 1)
            x = ov * float(w) + (G(w) + item) * float(i - w);
        else {
            // Starts from the window's last card and adds P for each card after it, up to and
            // including i.
            x = ov * float(w) + (G(w) + item) * float(C - 1);
            for (int j = w + C; j <= i; ++j) x += P(j);
        }
        return right ? x + view - W(w, n) : x;
    }
};

class OverlayScrollTest : public LayoutTest {
protected:
    // A view 400 wide with `n` cards, each with a scaled part and a canvas group.
    UIOverlayScroll* Make(int n, Ref r = Ref()) {
        // Replaces view and cards, so a test that builds several carousels destroys the old view's
        // object before the next Make.
        view = Rect("View", {r.view, 100});
        cards.clear();
        std::vector<rt::Ref<UIOverlayScroll::ScrollItem>> items;
        for (int i = 0; i < n; ++i) {
            RectTransform* c = Rect("Card" + std::to_string(i), {r.item, 90}, view);
            cards.push_back(c);
            auto it = rt::New<UIOverlayScroll::ScrollItem>(c);
            // The scaled part is a child of the card, so scale checks and position checks read
            // different transforms.
            it->scaleTrans = Handle<Transform>(Rect("Face", {r.item, 90}, c));
            it->alphaCanvas = Handle<CanvasGroup>(Add<CanvasGroup>(c));
            items.push_back(it);
        }
        auto* u = Add<UIOverlayScroll>(view);
        u->space = r.space;
        u->itemSize = r.item;
        u->overlay_space = r.ov;
        u->space_step_reduce = r.ssr;
        u->overlay_step_reduce = r.osr;
        u->user_overlay_replace = r.uor;
        u->alignmentRight = r.right;
        u->showCount = r.C;
        // The settings come before Init because the start it picks depends on showCount: six cards
        // with a window of three begin at 3.
        u->Init(&items, true);
        return u;
    }
    float X(int i) const { return cards[size_t(i)]->anchoredPosition().x; }
    float Scale(UIOverlayScroll* u, int i) const {
        return u->scrollItems[size_t(i)]->scaleTrans->localScale().x;
    }
    float Alpha(UIOverlayScroll* u, int i) const { return u->scrollItems[size_t(i)]->alphaCanvas->alpha(); }
    // Steps until the slide ends or the frames run out, by default 20 x 0.05 = 1 s. It does not
    // fail by itself, so callers check isInAnimation afterwards.
    void Settle(UIOverlayScroll* u, int frames = 20) {
        for (int i = 0; i < frames && u->isInAnimation; ++i) Step(0.05);
    }
    PointerEventData Pointer(Vector2 delta = {}) {
        PointerEventData e;
        e.position = {32, 32};
        e.delta = delta;
        return e;
    }

    RectTransform* view = nullptr;
    // Creation order, hidden cards included. After a removal the carousel's own indexes no longer
    // match these.
    std::vector<RectTransform*> cards;
};

TEST_F(OverlayScrollTest, PositionRowsForSixCardsInAWindowOfThree) {
    for (int uor = 0; uor < 2; ++uor)
        for (int right = 0; right < 2; ++right) {
            Ref r;
            r.uor = uor;
            r.right = right;
            UIOverlayScroll* u = Make(6, r);
            EXPECT_EQ(u->startShowIndex, 3);  // set to the last start
            for (int s = 0; s <= 3; ++s) {
                // Keeps the formulas' s equal to the carousel's start; P depends on it even while
                // the loop below tries other values of w.
                r.s = s;
                u->ScrollTo(s);
                for (int w = 0; w <= 3; ++w) {
                    EXPECT_NEAR(u->G(w, 3), r.G(w), 1e-4f) << uor << right << s << w;
                    EXPECT_NEAR(u->W(w, 6, 3), r.W(w, 6), 1e-3f) << uor << right << s << w;
                }
                for (int j = 0; j < 6; ++j) EXPECT_NEAR(u->P(j, 3), r.P(j), 1e-4f) << uor << right << s << j;
                for (int i = 0; i < 6; ++i) {
                    EXPECT_NEAR(X(i), r.X(i, s, 6), 1e-3f) << uor << right << " s " << s << " i " << i;
                    EXPECT_EQ(cards[size_t(i)]->anchoredPosition().y, 0.0f);
                }
            }
            if (right) {  // at the last start nothing is behind the window
                u->ScrollTo(3);
                EXPECT_NEAR(X(5), 400.0f - 80.0f, 1e-3f) << uor;
            }
            Object::DestroyImmediate(view->sceneObject());
        }
    // By hand: left aligned, s = 1, gap 10 - 2 x 2 = 6.
    Ref r;
    r.right = false;
    UIOverlayScroll* u = Make(6, r);
    u->ScrollTo(1);
    // Card 1 is the start at 12; cards 2 and 3 each add 80 + 6, and the two behind the window add
    // 12 each.
    const float want[] = {0, 12, 98, 184, 196, 208};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(X(i), want[i]) << i;
}

TEST_F(OverlayScrollTest, PositionRowsForNarrowWindowsAndStartsPastTheEnd) {
    // With no window at all the factor C - 1 is -1, so cards after the start step back by a card
    // and a gap. For c = 0 and s = 0 the gap is 0, and card 1 lies at -80 + 9 + 6 = -65 before the
    // right shift.
    for (int c : {0, 1, 2}) {
        Ref r;
        r.C = c;
        r.uor = true;
        UIOverlayScroll* u = Make(6, r);
        // A start of -1 puts no card before the window and begins the row at -12. At 5 and 7 the
        // last start is passed, so the gap is wider than space; at 7 all six cards are in the
        // first stretch.
        for (int s : {-1, 0, 2, 5, 7}) {
            r.s = s;
            u->ScrollTo(s);
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(X(i), r.X(i, s, 6), 1e-3f) << "c " << c << " s " << s << " i " << i;
        }
        Object::DestroyImmediate(view->sceneObject());
    }
}

TEST_F(OverlayScrollTest, StatesOrderScalesAndOpacitiesAtRest) {
    UIOverlayScroll* u = Make(6);
    for (int s = 0; s <= 3; ++s) {
        u->ScrollTo(s);
        // The window's middle card by integer division: 3 / 2 is 1, so m = s + 1.
        const int m = s + 3 / 2;
        for (int i = 0; i < 6; ++i) {
            State want = i < s || i > s + 2 ? State::Overlay
                         : i == s           ? State::Start
                         : i == s + 2       ? State::End
                                            : State::Normal;
            EXPECT_EQ(u->scrollItems[size_t(i)]->state(), want) << s << " " << i;
            const bool inside = i >= s && i <= s + 2;
            // Distance to the nearer window edge, used for cards outside. At s = 0 card 5 has D =
            // 3 and opacity 0.4, while the scale is 0.85 at any distance.
            const int D = i < s ? s - i : i - (s + 2);
            EXPECT_FLOAT_EQ(Scale(u, i), inside ? 1.0f : 1.0f - 0.15f) << s << " " << i;
            EXPECT_NEAR(Alpha(u, i), inside ? 1.0f : std::clamp(1.0f - 0.2f * float(D), 0.0f, 1.0f), 1e-6f);
        }
        // Card m on top; going down the siblings the distance from m never shrinks.
        EXPECT_EQ(cards[size_t(m)]->GetSiblingIndex(), 5) << s;
        // Larger than any key below, so the top card passes the first comparison.
        int last = 1 << 20;
        for (int k = 5; k >= 0; --k) {
            auto* c = static_cast<RectTransform*>(view->GetChild(k));
            int i = int(std::find(cards.begin(), cards.end(), c) - cards.begin());
            // Mirrors the cards past m onto the near side. For m = 2 the keys of cards 0 to 5 are
            // 0, 1, 2, 1, 0, -1; cards with equal keys may lie in either order.
            int sort = i <= m ? i : 2 * m - i;
            EXPECT_LE(sort, last) << s << " " << k;
            last = sort;
        }
    }
    // One card in the window: it is the start.
    u->SetShowCount(1);
    EXPECT_EQ(u->scrollItems[size_t(u->startShowIndex)]->state(), State::Start);
}

TEST_F(OverlayScrollTest, DragBlendsHalfWayBothWays) {
    for (float sign : {1.0f, -1.0f}) {
        Ref r;
        UIOverlayScroll* u = Make(6, r);
        u->ScrollTo(1);
        r.s = 1;
        // Card s + 1 measures the drag: its distance between two neighbouring layouts counts as
        // one whole step.
        const int s = 1, k = s + 1;
        const float h = r.X(k, s, 6);
        const int wn = sign > 0 ? s - 1 : s + 1;
        // Half of that distance. Card 2 rests at 210 for start 1, at 284 for start 0 and at 132
        // for start 2, so dx is 37 to the right or -39 to the left.
        const float dx = sign * 0.5f * std::fabs(h - r.X(k, wn, 6));
        u->DragStep(dx);
        const float rate = (h + dx - h) / std::fabs(h - r.X(k, wn, 6));
        ASSERT_NEAR(rate, sign * 0.5f, 1e-6f);
        const int t = rate < 0 ? s + 1 : s - 1;
        const bool L = rate < 0;
        // The cards strictly between lo and hi are in both the old and the new window and keep
        // full scale and opacity. Dragging left from 1 to 2 these are cards 2 and 3; dragging
        // right to 0, cards 1 and 2.
        const int lo = L ? t - 1 : t, hi = L ? t + 2 : t + 3;
        const float uu = std::fabs(rate);
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(X(i), r.X(i, s, 6) + rate * std::fabs(r.X(i, t, 6) - r.X(i, s, 6)), 1e-3f)
                << sign << i;
            float scale = 1, alpha = 1;
            if (!(i > lo && i < hi)) {
                int f = i <= lo ? lo : hi;
                float D = float(std::abs(i - f));
                // Cards on the side that leaves the window fade with the drag's progress, those on
                // the entering side with what remains of it. Half way, a card at D = 0 has scale
                // 0.925 and an opacity clamped to 1; at D = 1 it has 0.85 and 0.9.
                float v = (L && i < hi) || (!L && i > lo) ? uu : 1.0f - uu;
                scale = D >= 1 ? 1.0f - 0.15f : 1.0f - 0.15f * std::min(v, 1.0f);
                alpha = std::clamp(1.0f - 0.2f * (D - 1.0f) - v * 0.2f, 0.0f, 1.0f);
            }
            EXPECT_NEAR(Scale(u, i), scale, 1e-6f) << sign << " " << i;
            EXPECT_NEAR(Alpha(u, i), alpha, 1e-6f) << sign << " " << i;
        }
        // A partial step blends the layouts but leaves the start where it was.
        EXPECT_EQ(u->startShowIndex, 1);
        Object::DestroyImmediate(view->sceneObject());
    }
}

TEST_F(OverlayScrollTest, AWholeCardOfDragMovesTheWindowAtOnce) {
    Ref r;
    UIOverlayScroll* u = Make(6, r);
    u->ScrollTo(1);
    r.s = 1;
    // The full distance of card 2 between starts 1 and 2, 210 - 132 = 78 to the left.
    u->DragStep(-std::fabs(r.X(2, 1, 6) - r.X(2, 2, 6)));
    EXPECT_EQ(u->startShowIndex, 2);
    EXPECT_FALSE(u->isInAnimation);
    r.s = 2;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(X(i), r.X(i, 2, 6), 1e-3f) << i;
    // At the last start a leftward drag is refused (card N - 2 at rest).
    u->ScrollTo(3);
    float before = X(4);
    u->DragStep(-5);
    EXPECT_EQ(X(4), before);
    // And at the first start a rightward one.
    u->ScrollTo(0);
    before = X(1);
    u->DragStep(5);
    EXPECT_EQ(X(1), before);
}

TEST_F(OverlayScrollTest, SnapTable) {
    struct Row {
        bool toEnd;
        // How far card 2 is from its rest position at release. The second line of rows mirrors the
        // first: flipping both the direction and the sign of o mirrors the result around start 1.
        float o;
        int want;
    } rows[] = {
        {true, -30, 2}, {true, -10, 1}, {true, 30, 1},   {true, 10, 0},
        {false, 30, 0}, {false, 10, 1}, {false, -30, 1}, {false, -10, 2},
    };  // T = 0.3 x 80 = 24, from s = 1
    for (const Row& row : rows) {
        UIOverlayScroll* u = Make(6);
        u->ScrollTo(1);
        PointerEventData e = Pointer();
        u->OnBeginDrag(e);
        // No OnDrag is sent, so direction and offset are set by hand and the row tests the release
        // alone.
        u->dragToEnd = row.toEnd;
        cards[2]->anchoredPosition = Vector2{X(2) + row.o, 0};
        u->OnEndDrag(e);
        // A slide also runs in the rows that end at start 1, since the card has to get back to its
        // rest position.
        EXPECT_TRUE(u->isInAnimation) << row.toEnd << " " << row.o;
        Settle(u);
        EXPECT_FALSE(u->isInAnimation);
        EXPECT_EQ(u->startShowIndex, row.want) << row.toEnd << " " << row.o;
        Object::DestroyImmediate(view->sceneObject());
    }
    // At rest: no snap.
    UIOverlayScroll* u = Make(6);
    u->ScrollTo(1);
    PointerEventData e = Pointer();
    u->OnBeginDrag(e);
    u->OnEndDrag(e);
    EXPECT_FALSE(u->isInAnimation);
}

TEST_F(OverlayScrollTest, DragsNeedThePrimaryButtonAndNoSlideUnderWay) {
    UIOverlayScroll* u = Make(6);
    u->ScrollTo(1);
    PointerEventData right = Pointer({-10, 0});
    right.button = PointerEventData::InputButton::Right;
    u->OnBeginDrag(right);
    EXPECT_FALSE(u->dragging());
    // The animated move keeps the carousel sliding, so the primary-button drag that follows is
    // refused for that reason and not for its button.
    u->MoveTo(2, true);
    PointerEventData e = Pointer({-10, 0});
    u->OnBeginDrag(e);  // refused while sliding
    EXPECT_FALSE(u->dragging());
    Settle(u);
    u->enabled(false);
    u->OnBeginDrag(e);
    EXPECT_FALSE(u->dragging());
    u->enabled(true);
    // The same event that was refused twice is accepted once the slide is over and the component
    // is enabled.
    u->OnBeginDrag(e);
    EXPECT_TRUE(u->dragging());
    const float before = X(3);
    u->OnDrag(right);  // another button: no step
    EXPECT_EQ(X(3), before);
    u->OnDrag(e);
    EXPECT_TRUE(u->dragToEnd);
    EXPECT_LT(X(3), before);
    // If another button's release ended the drag, the primary button would still be held with
    // nothing following it.
    u->OnEndDrag(right);  // another button: still dragging
    EXPECT_TRUE(u->dragging());
    u->OnEndDrag(e);
    EXPECT_FALSE(u->dragging());
    EXPECT_TRUE(u->resetPos);
    // The release arms the countdown at its full length.
    EXPECT_FLOAT_EQ(u->resetTime, u->resetPosTime);
}

TEST_F(OverlayScrollTest, NothingDragsOrSnapsWhenAllCardsFit) {
    Ref r;
    r.C = 3;
    UIOverlayScroll* u = Make(3, r);
    EXPECT_FALSE(u->canScroll());
    std::vector<float> before{X(0), X(1), X(2)};
    PointerEventData e = Pointer({-30, 0});
    u->OnBeginDrag(e);
    u->OnDrag(e);
    u->DragStep(-30);
    EXPECT_EQ((std::vector<float>{X(0), X(1), X(2)}), before);
    // Card 1 is pushed 40 off, more than the snap distance of 24, and still no slide starts
    // because there is no other start to go to.
    cards[1]->anchoredPosition = Vector2{X(1) - 40, 0};
    u->OnEndDrag(e);
    EXPECT_FALSE(u->isInAnimation);
}

TEST_F(OverlayScrollTest, SlidesBackAfterTheCountdownUnlessADragBegins) {
    UIOverlayScroll* u = Make(6);
    u->resetPosTime = 1;
    u->ScrollTo(1);
    PointerEventData e = Pointer();
    u->OnBeginDrag(e);
    u->OnEndDrag(e);
    EXPECT_TRUE(u->resetPos);
    int frames = 0;
    while (!u->isInAnimation && frames < 40) {
        // 0.125 is exact in binary, so eight frames add up to 1 s without rounding and the bounds
        // below can be tight.
        Step(0.125);
        ++frames;
    }
    EXPECT_GE(frames, 8);  // 1 s of 0.125 s frames, then below 0
    EXPECT_LE(frames, 10);
    Settle(u);
    // The slide goes back to the last start, not to where the drag began.
    EXPECT_EQ(u->startShowIndex, 3);

    u->ScrollTo(1);
    u->OnBeginDrag(e);
    u->OnEndDrag(e);
    // Half of the 1 s countdown passes before the new drag begins.
    for (int i = 0; i < 4; ++i) Step(0.125);
    u->OnBeginDrag(e);  // cancels
    EXPECT_FALSE(u->resetPos);
    // 2.5 s, well past the countdown; the drag is never released, so nothing arms it again.
    for (int i = 0; i < 20; ++i) Step(0.125);
    EXPECT_FALSE(u->isInAnimation);
    EXPECT_EQ(u->startShowIndex, 1);
}

TEST_F(OverlayScrollTest, ScrollToIsUncheckedAndMoveToClamps) {
    Ref r;
    UIOverlayScroll* u = Make(6, r);
    // Two past the last start: the layout is still computed, with a gap of 10 + 2 x 2 = 14.
    u->ScrollTo(5);
    r.s = 5;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(X(i), r.X(i, 5, 6), 1e-3f) << i;
    u->MoveTo(9, false);
    EXPECT_EQ(u->startShowIndex, 3);
    u->MoveTo(-4, true);
    EXPECT_TRUE(u->isInAnimation);
    Settle(u);
    EXPECT_EQ(u->startShowIndex, 0);
}

TEST_F(OverlayScrollTest, RemovalDuringARemovalFinishesTheFirstWithFalse) {
    UIOverlayScroll* u = Make(6);
    std::vector<std::string> calls;
    u->HideItem(0, [&](bool ok) { calls.push_back(std::string("first ") + (ok ? "true" : "false")); });
    EXPECT_TRUE(u->isInAnimation);
    Step(0.1);
    // Starting a second removal completes the first at once: its callback gets false, its card is
    // hidden and the count drops before the new one runs.
    u->HideItem(1, [&](bool ok) { calls.push_back(std::string("second ") + (ok ? "true" : "false")); });
    EXPECT_EQ(calls, (std::vector<std::string>{"first false"}));
    EXPECT_FALSE(cards[0]->sceneObject()->activeSelf());
    EXPECT_EQ(u->count(), 5);
    Settle(u, 40);
    EXPECT_EQ(calls, (std::vector<std::string>{"first false", "second true"}));
    EXPECT_EQ(u->count(), 4);
    EXPECT_FALSE(cards[2]->sceneObject()->activeSelf());  // index 1 of the five left
    EXPECT_EQ(u->startShowIndex, 1);                      // 3, then 2, then 1
    EXPECT_FALSE(u->isInAnimation);
    // A finish that throws is logged; the next removal still runs.
    u->HideItem(0, [](bool) { throw std::runtime_error("finish boom"); });
    // This removal cuts short the one above, whose callback then throws; the throw must not stop
    // this one from starting.
    u->HideItem(0, [&](bool ok) { calls.push_back(ok ? "third true" : "third false"); });
    EXPECT_EQ(logs.Errors("finish boom"), 1u);
    Settle(u, 40);
    EXPECT_EQ(calls.back(), "third true");
    EXPECT_EQ(u->count(), 2);
    // Init drops a running removal without calling it.
    u->HideItem(0, [&](bool) { calls.push_back("dropped"); });
    u->Init(nullptr, true);
    Settle(u, 40);
    // The three entries are "first false", "second true" and "third true"; the throwing callback
    // never recorded one.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(OverlayScrollTest, PlayAnimOrderAndDirection) {
    UIOverlayScroll* u = Make(3);
    int ended = 0;
    // The callback is not called either: ended is still expected to be 1 after the next run.
    u->PlayAnim({}, false, false, [&] { ++ended; });  // no animator set: nothing
    EXPECT_EQ(cards[0]->sceneObject()->GetComponent<AnimatorSet>(), nullptr);
    BF::LayoutGroupAnimation::GetOrCreate(view);
    AnimatorSet* extra = BF::LayoutGroupAnimation::GetOrCreate(Rect("Extra"));
    u->PlayAnim({extra}, true, false, [&] { ++ended; });
    auto* play = view->sceneObject()->GetComponent<zel::Animator::PlayAnimatorSets>();
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(play->animatorSets.Count(), 4u);
    // Playing in reverse lists the cards from last to first; the extra sets follow after them.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(play->animatorSets[size_t(i)].get(),
                  cards[size_t(2 - i)]->sceneObject()->GetComponent<AnimatorSet>());
    EXPECT_EQ(play->animatorSets[3].get(), extra);
    for (int i = 0; i < 30 && !ended; ++i) Step(0.1);
    EXPECT_EQ(ended, 1);

    // Adding 10 tells the callbacks apart: 11 means this one ran once and the earlier one did not
    // run again.
    u->PlayAnim({}, false, true, [&] { ended += 10; });
    auto* set = view->sceneObject()->GetComponent<AnimatorSet>();
    EXPECT_EQ(set->animState(), AnimatorSet::AnimState::Reverse);
    EXPECT_EQ(play->animatorSets[0].get(), cards[0]->sceneObject()->GetComponent<AnimatorSet>());
    for (int i = 0; i < 30 && ended < 11; ++i) Step(0.1);
    EXPECT_EQ(ended, 11);
}

TEST_F(OverlayScrollTest, CaculateMaxShowCountRows) {
    UIOverlayScroll* u = Make(6);  // not replacing the peek steps
    struct Row {
        float item, width;
        int total;
    } rows[] = {{80, 400, 6}, {80, 600, 6}, {80, 600, 2}, {50, 1000, 9},
                {80, 60, 6},  {0, 400, 6},  {-5, 400, 6}};
    for (const Row& r : rows) {
        u->itemSize = r.item;
        float real = 0;
        // Neither starting value is a possible result for a row without an answer, which must
        // write -1 and 0.
        int show = 7;
        u->CaculateMaxShowCount(r.width, r.total, real, show);
        // The search as described, in float32: a window of k cards, the gap
        // counted from the carousel's own last start.
        float wantReal = -1;
        int wantShow = 0;
        if (r.item > 0) {
            // Tries the largest window first, so the first that fits is the answer. For 80, 600
            // and 2 cards, k = 7 needs 680 and k = 6 needs 566, so 6 is expected although the
            // total is smaller. A width of 60 gives k = 0 and the loop does not run.
            for (int k = int(r.width / r.item); k >= 1; --k) {
                Ref ref;
                ref.item = r.item;
                ref.C = k;
                ref.lastC = 3;
                // At least k cards are laid out, so the window is always full in the measurement.
                const int n = std::max(k, r.total);
                const float w = ref.W(std::max(n - 3, 0), n);
                if (w <= r.width) {
                    wantReal = w;
                    wantShow = k;
                    break;
                }
            }
        }
        EXPECT_FLOAT_EQ(real, wantReal) << r.item << " " << r.width << " " << r.total;
        EXPECT_EQ(show, wantShow) << r.item << " " << r.width << " " << r.total;
    }
    // By hand: k = 5 gives 36 + 90 x 5 - 10 = 476 > 400; k = 4 gives 36 + 90 x 4 - 10.
    u->itemSize = 80;
    float real = 0;
    int show = 0;
    u->CaculateMaxShowCount(400, 6, real, show);
    EXPECT_FLOAT_EQ(real, 386.0f);
    EXPECT_EQ(show, 4);
    // Three of the rows have no answer, yet a single error line is expected for the whole test.
    EXPECT_EQ(logs.Errors("CaculateMaxShowCount"), 1u);
}

TEST_F(OverlayScrollTest, BadInputIsLoggedNeverACrash) {
    // No cards at all.
    auto* empty = Add<UIOverlayScroll>(Rect("Empty"));
    empty->showCount = 2;
    empty->Init(nullptr, true);
    empty->DragStep(-10);
    empty->MoveTo(3, true);
    EXPECT_FALSE(empty->isInAnimation);
    // Starts as true so that the check below proves the callback ran, at once and with false.
    bool result = true;
    empty->HideItem(0, [&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    EXPECT_FALSE(empty->isInAnimation);

    // A gap reduction of 0 with the limited reduction: k unbounded, logged once.
    Ref r;
    r.uor = true;
    r.ssr = 0;
    UIOverlayScroll* u = Make(6, r);
    // Written out instead of taken from r.G, whose int(space / ssr) is undefined for a step of 0.
    // Any number of steps of 0 leaves the gap at 10.
    EXPECT_FLOAT_EQ(u->G(0, 3), 10.0f);
    u->ScrollTo(0);
    EXPECT_EQ(logs.Errors("no bound"), 1u);

    // Two layouts that give card k the same x: no blend, logged once.
    u->itemSize = 0;
    u->space = 0;
    u->overlay_space = 0;
    u->ScrollTo(1);
    u->DragStep(-3);
    u->DragStep(-3);
    EXPECT_EQ(logs.Errors("same x"), 1u);

    // A card destroyed while the carousel slides: the slide still ends.
    u->itemSize = 80;
    u->space = 10;
    u->ScrollTo(1);
    u->MoveTo(3, true);
    // cards[0] dangles from here on, so the rest of the test must not read its position.
    Object::DestroyImmediate(cards[0]->sceneObject());
    Settle(u);
    EXPECT_FALSE(u->isInAnimation);
    EXPECT_EQ(u->startShowIndex, 3);
    // And a removal whose card goes away meanwhile.
    result = false;
    u->HideItem(2, [&](bool ok) { result = ok; });
    Object::DestroyImmediate(cards[2]->sceneObject());
    Settle(u, 40);
    // The removal still completes normally, with its callback told true.
    EXPECT_TRUE(result);
    EXPECT_FALSE(u->isInAnimation);
    // NaN drags are refused.
    u->DragStep(std::numeric_limits<float>::quiet_NaN());

    // Starts and window sizes past the integers' reach are brought in range.
    u->ScrollTo(std::numeric_limits<int32_t>::max());
    EXPECT_LE(u->startShowIndex, 4096);
    u->SetShowCount(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(u->showCount, 0);
    u->SetShowCount(3);
    float real = 0;
    int32_t show = 0;
    u->CaculateMaxShowCount(400, std::numeric_limits<int32_t>::max(), real, show);
    EXPECT_EQ(logs.Errors("out of range"), 1u);
    // The width divided by the card size is far outside the int range, so it cannot simply be
    // converted to a window size.
    u->CaculateMaxShowCount(-1e30f, 6, real, show);
    EXPECT_EQ(real, -1.0f);
    EXPECT_LT(show, 1);

    // On an object without a rect transform: the view counts as 0 wide.
    auto* plain = SceneObject::Create("Plain");
    for (int i = 0; i < 4; ++i) Rect("C" + std::to_string(i), {80, 90})->SetParent(plain->transform(), false);
    auto* p = plain->AddComponent<UIOverlayScroll>();
    p->showCount = 2;
    p->itemSize = 80;
    // Without an item list the object's children become the cards, hence the count of 4.
    p->Init(nullptr, true);
    EXPECT_EQ(p->count(), 4);
    PointerEventData e = Pointer({-5, 0});
    p->OnBeginDrag(e);
    p->OnDrag(e);
    p->OnEndDrag(e);
    EXPECT_FALSE(p->dragging());
}

}  // namespace
}  // namespace layouttest
