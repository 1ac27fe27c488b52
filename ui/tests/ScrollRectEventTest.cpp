// Scroll view extensions: the end states a scroll view reports, the view
// switched off while its content fits, and nested views handing cross
// drags to the outer one through the event system's own dispatch.
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/controls/ScrollRect.h"
#include "ui/screen/AutoScrollView.h"
#include "ui/screen/ScrollRectEvent.h"
#include "ui/screen/TargetSizeFitter.h"
#include "ui/screen/VHScrollRect.h"
#include "uiinput/tests/UiEventFixture.h"

namespace scrolltest {
namespace {

using namespace engine;
using BF::ScrollRectEvent;
using S = ScrollRectEvent::State;

// Builds each scene on the engine flavour's canvas: View makes a scroll view for one axis, DragBy
// plays a press, move and release on it, and logs counts the errors logged since the fixture was
// set up.
class ScrollViewsTest : public uievents::UiEventTest {
protected:
    ScrollViewsTest() {
        BF::TimerMgrObj::CreateInstance();
        Build(uievents::Flavour::Engine);
    }
    // The body runs before the members and the base are destroyed, so the timer manager goes while
    // the log capture and the base fixture are still alive.
    ~ScrollViewsTest() override {
        if (const auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
    }
    // A scroll view `view` big with content `content` big, top-left anchored content.
    template <class T = ScrollRect>
    T* View(const std::string& name, Vector2 view, Vector2 content, bool horizontal,
            Component* parent = nullptr) {
        // With a parent, the view becomes a child of the parent's own object, beside that view's
        // content and not inside it, so scrolling an outer view does not carry the inner one
        // along.
        RectTransform* r = Child(parent ? parent : static_cast<Component*>(canvas), name, view);
        r->sceneObject()->AddComponent<Image>();
        RectTransform* c = Child(r, name + "Content", content);
        c->anchorMin = Vector2{0, 1};
        c->anchorMax = Vector2{0, 1};
        c->pivot = Vector2{0, 1};
        c->anchoredPosition = Vector2{0, 0};
        auto* sr = r->sceneObject()->AddComponent<T>();
        sr->content(c);
        sr->horizontal(horizontal);
        sr->vertical(!horizontal);
        // Clamping and no inertia keep the content from overshooting or gliding on after the
        // release, so positions read after DragBy come from the drag alone.
        sr->movementType(ScrollRect::MovementType::Clamped);
        sr->inertia(false);
        return sr;
    }
    // Press at the centre, move by `d` in two steps, release.
    void DragBy(Vector2 d) {
        // A drag of {12, 0} goes from {32, 32} to {44, 32} and then to {50, 32}. If the first move
        // is spent on starting the drag, the second still has 6 units to scroll by.
        MouseAt({32, 32});
        Step();
        Press();
        Step();
        MouseAt(Vector2{32, 32} + d);
        Step();
        MouseAt(Vector2{32, 32} + d * 1.5f);
        Step();
        Release();
        Step();
    }
    testsupport::LogCapture logs;
};

TEST_F(ScrollViewsTest, EndStatesOfVerticalAndHorizontalViews) {
    // Top means the start of the content and Bottom its end: position 1 is Top on a vertical view,
    // 0 on a horizontal one. The ends have a margin, as 0.05 still reads Bottom on a vertical
    // view.
    struct Row {
        bool horizontal;
        float position;
        S want;
    } rows[] = {
        {false, 1.0f, S::Top},    {false, 0.96f, S::Top},  {false, 0.5f, S::TB},  {false, 0.05f, S::Bottom},
        {false, 0.0f, S::Bottom}, {true, 0.0f, S::Top},    {true, 0.04f, S::Top}, {true, 0.5f, S::TB},
        {true, 0.95f, S::Bottom}, {true, 1.0f, S::Bottom},
    };
    for (const Row& r : rows) {
        ScrollRect* sr =
            View("V", {40, 40}, r.horizontal ? Vector2{200, 40} : Vector2{40, 200}, r.horizontal);
        // The position is set before the event component is added, so its stored state must be
        // right from the moment it is added, with no Step.
        if (r.horizontal)
            sr->horizontalNormalizedPosition(r.position);
        else
            sr->verticalNormalizedPosition(r.position);
        auto* e = sr->sceneObject()->AddComponent<ScrollRectEvent>();
        EXPECT_EQ(e->state, r.want) << r.horizontal << " " << r.position;
        EXPECT_EQ(e->CurrentState(), r.want) << r.horizontal << " " << r.position;
        Object::DestroyImmediate(sr->sceneObject());
    }
}

TEST_F(ScrollViewsTest, ListenerHearsEachChangeAsTheViewScrolls) {
    ScrollRect* sr = View("V", {40, 40}, {40, 200}, false);
    sr->verticalNormalizedPosition(1.0f);
    std::vector<S> heard;
    // The starting state comes back as the return value; the callback is not called for it, which
    // is why heard begins with TB.
    EXPECT_EQ(ScrollRectEvent::AddListener(sr, [&](S s) { heard.push_back(s); }), S::Top);
    Step();
    sr->verticalNormalizedPosition(0.5f);
    Step();
    sr->verticalNormalizedPosition(0.52f);  // still between: no call
    Step();
    sr->verticalNormalizedPosition(0.0f);
    Step();
    EXPECT_EQ(heard, (std::vector<S>{S::TB, S::Bottom}));
    // A second listener replaces the first.
    std::vector<S> second;
    ScrollRectEvent::AddListener(sr, [&](S s) { second.push_back(s); });
    sr->verticalNormalizedPosition(1.0f);
    Step();
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(second, (std::vector<S>{S::Top}));
    EXPECT_EQ(ScrollRectEvent::AddListener(nullptr, nullptr), S::No);
    // Set reports the state it finds at once.
    auto* e = sr->sceneObject()->GetComponent<ScrollRectEvent>();
    sr->verticalNormalizedPosition(0.5f);
    // No Step lies between the move and the check, so TB has to arrive within these two calls. The
    // second listener stays registered although null is passed.
    e->Set(nullptr);
    EXPECT_EQ(second, (std::vector<S>{S::Top, S::TB}));
    // Destroyed: the view's next change reaches nobody.
    Object::DestroyImmediate(e);
    sr->verticalNormalizedPosition(0.0f);
    Step();
    EXPECT_EQ(second.size(), 2u);
}

TEST_F(ScrollViewsTest, ContentThatFitsReadsNoAndSwitchesTheViewOff) {
    // A content height of 30 in a view of 40 leaves nothing to scroll, so the normalised position
    // must not matter.
    for (float p : {0.0f, 0.5f, 1.0f}) {
        ScrollRect* sr = View("V", {40, 40}, {40, 30}, false);
        sr->verticalNormalizedPosition(p);
        auto* e = sr->sceneObject()->AddComponent<ScrollRectEvent>();
        EXPECT_EQ(e->state, S::No) << p;
        Object::DestroyImmediate(sr->sceneObject());
    }
    ScrollRect* sr = View("V", {40, 40}, {40, 30}, false);
    // An offset away from zero, so that the reset to the origin can be seen.
    sr->content()->anchoredPosition = Vector2{5, -7};
    auto* autoView = sr->sceneObject()->AddComponent<BF::AutoScrollView>();
    autoView->scrollView = Handle<ScrollRect>(sr);
    autoView->SetDirty();
    EXPECT_FALSE(sr->enabled());
    EXPECT_EQ(sr->content()->anchoredPosition(), (Vector2{0, 0}));
    sr->content()->sizeDelta = Vector2{40, 90};
    autoView->SetDirty();
    EXPECT_TRUE(sr->enabled());

    // The view fitted to a target first: grown past the content, it switches off.
    RectTransform* target = Child(canvas, "Target", {40, 120});
    auto* fitter = sr->sceneObject()->AddComponent<BF::TargetSizeFitter>();
    fitter->SetRectTransform(target);
    fitter->size = {-1, 0};
    autoView->targetSizeFitter = Handle<BF::TargetSizeFitter>(fitter);
    // The order inside this call matters: the fitter has to raise the height from 40 to 120 before
    // the sizes are compared. A content of 90 against the old 40 would leave the view on; within
    // 120 it fits.
    autoView->SetDirty();
    EXPECT_FLOAT_EQ(static_cast<RectTransform*>(sr->transform())->rect().height, 120);
    EXPECT_FALSE(sr->enabled());

    // Missing parts are logged.
    auto* lone = Child(canvas, "Lone")->sceneObject()->AddComponent<BF::AutoScrollView>();
    lone->SetDirty();
    EXPECT_EQ(logs.Errors("AutoScrollView"), 1u);
    auto* orphan = Child(canvas, "Orphan")->sceneObject()->AddComponent<ScrollRectEvent>();
    EXPECT_EQ(orphan->state, S::No);
    EXPECT_EQ(logs.Errors("ScrollRectEvent"), 1u);
}

TEST_F(ScrollViewsTest, NestedViewsHandCrossDragsToTheOuterView) {
    // self tells whether the inner view keeps the drag. A vertical one does when the drag is
    // steeper than it is wide; a tie such as {12, 12} goes to the outer view. A horizontal one
    // also gives up a sideways drag it cannot follow: to the right at position 0, to the left at
    // position 1.
    struct Row {
        bool innerVertical;
        float innerPosition;  // horizontal normalised position of a horizontal inner view
        Vector2 drag;
        bool self;
    } rows[] = {
        {true, 0, {0, 12}, true},    {true, 0, {12, 0}, false},     {true, 0, {12, 12}, false},
        {true, 0, {-12, 12}, false}, {false, 0.5f, {12, 0}, true},  {false, 0.5f, {12, 12}, false},
        {false, 0, {12, 0}, false},  {false, 0, {-12, 0}, true},    {false, 1, {-12, 0}, false},
        {false, 1, {12, 0}, true},   {false, 0.5f, {0, 12}, false},
    };
    for (const Row& r : rows) {
        // The outer view scrolls the other way.
        ScrollRect* outer =
            View("Outer", {64, 64}, r.innerVertical ? Vector2{300, 64} : Vector2{64, 300}, r.innerVertical);
        auto* inner =
            View<BF::VHScrollRect>("Inner", {40, 40}, r.innerVertical ? Vector2{40, 200} : Vector2{200, 40},
                                   !r.innerVertical, outer);
        inner->isVertical = r.innerVertical;
        if (!r.innerVertical)
            inner->horizontalNormalizedPosition(r.innerPosition);
        else
            inner->verticalNormalizedPosition(0.5f);
        // The outer view starts halfway, so clamping cannot hide a move in either direction.
        if (r.innerVertical)
            outer->horizontalNormalizedPosition(0.5f);
        else
            outer->verticalNormalizedPosition(0.5f);
        std::vector<std::string> ends;
        // Both callbacks write to one list, so a drag that ended twice or in both views would show
        // as an extra entry.
        inner->ThisOnEndDragFunction = [&] { ends.push_back("this"); };
        inner->ParentOnEndDragFunction = [&] { ends.push_back("parent"); };
        Vector2 outerStart = outer->content()->anchoredPosition(),
                innerStart = inner->content()->anchoredPosition();
        DragBy(r.drag);
        EXPECT_EQ(inner->parentScroll.get(), outer);
        EXPECT_EQ(inner->isSelf, r.self)
            << r.innerVertical << " " << r.innerPosition << " " << r.drag.x << "," << r.drag.y;
        EXPECT_EQ(ends, (std::vector<std::string>{r.self ? "this" : "parent"}));
        // The owner's content moved; the other's did not.
        bool innerMoved = inner->content()->anchoredPosition() != innerStart;
        bool outerMoved = outer->content()->anchoredPosition() != outerStart;
        // Owning the drag is not the same as moving: a horizontal inner view at 0 dragged by {12,
        // 0} hands over to a vertical outer view, but y is 0, so neither content moves.
        const bool outerAxis = r.innerVertical ? r.drag.x != 0 : r.drag.y != 0;
        if (r.self) {
            EXPECT_FALSE(outerMoved);
            EXPECT_TRUE(innerMoved);
        } else {
            EXPECT_FALSE(innerMoved);
            EXPECT_EQ(outerMoved, outerAxis);
        }
        Object::DestroyImmediate(outer->sceneObject());
        Step();
    }
}

TEST_F(ScrollViewsTest, WithoutAnOuterViewEveryDragIsItsOwn) {
    auto* lone = View<BF::VHScrollRect>("Lone", {40, 40}, {40, 200}, false);
    int ends = 0;
    // The callback counts before it throws, so ends shows that it ran once, and the exception has
    // to be caught and logged instead of leaving the drag's dispatch.
    lone->ThisOnEndDragFunction = [&] {
        ++ends;
        throw std::runtime_error("end boom");
    };
    DragBy({12, 0});
    EXPECT_TRUE(lone->isSelf);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(logs.Errors("end boom"), 1u);
}

}  // namespace
}  // namespace scrolltest
