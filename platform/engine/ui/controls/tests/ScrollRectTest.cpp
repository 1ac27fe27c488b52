// The scroll view and the event trigger, driven through the standard input
// module on scripted frames: drags past the edges per movement type, the
// elastic return, inertia, the wheel, normalised positions, a derived view
// taking the drag handlers, zero sizes and a view destroyed in its own event.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/Template.h"
#include "engine/input/Input.h"
#include "engine/objects/EventTrigger.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/controls/ScrollRect.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/GraphicRaycaster.h"
#include "engine/ui/events/InputModules.h"

namespace uitest {
namespace {

using MT = ScrollRect::MovementType;

// Scrolls a view through scripted mouse input and checks where its content ends up. The fixture
// builds the canvas and event system; each test makes a view, moves the pointer one frame at a
// time and reads the content's position, which is measured from the view's top-left corner. Later
// tests cover copies made through templates and the event trigger's entries. The log here is
// shared by the whole process, so the fixture empties it before each test.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Passes drags on only while `own` is set, and logs each one.
class OwnDragView : public ScrollRect {
public:
    bool own = true;
    // Logged before the test of the flag, so the log shows that the handler was reached even when
    // the view does not scroll.
    void OnBeginDrag(PointerEventData& e) override {
        Log().push_back("Begin");
        if (own) ScrollRect::OnBeginDrag(e);
    }
    void OnDrag(PointerEventData& e) override {
        Log().push_back("Drag");
        if (own) ScrollRect::OnDrag(e);
    }
    void OnEndDrag(PointerEventData& e) override {
        Log().push_back("End");
        if (own) ScrollRect::OnEndDrag(e);
    }
};

// A 200 x 200 overlay canvas with a 100 x 100 view at its centre (screen
// (100, 100)); the content hangs from the view's top-left corner.
class ScrollRectTest : public UiTest {
protected:
    ScrollRectTest() {
        Input::Reset();
        Log().clear();
        // Set before the canvas is made, and it puts the canvas centre at screen (100, 100), where
        // the tests aim.
        Screen::SetResolution(200, 200);
        canvas = MakeCanvas();
        canvas->sceneObject()->AddComponent<GraphicRaycaster>();
        auto* es = SceneObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        es->AddComponent<StandaloneInputModule>();
    }
    // Keeps a scripted mouse position or a held button from reaching the next test.
    ~ScrollRectTest() override { Input::Reset(); }

    template <class V = ScrollRect>
    V* MakeView(Vector2 contentSize, MT type, bool horizontal = false, bool vertical = true) {
        RectTransform* view = Child(canvas, "View", {100, 100});
        view->sceneObject()->AddComponent<Image>();
        RectTransform* c = Child(view, "Content", contentSize);
        // With anchors and pivot at the top-left, the content is at (0, 0) when its top-left
        // corner shows. Scrolling down raises y and scrolling right lowers x: a 300 x 300 content
        // in the 100 x 100 view runs from (0, 0) to (-200, 200).
        c->anchorMin = Vector2(0, 1);
        c->anchorMax = Vector2(0, 1);
        c->pivot = Vector2(0, 1);
        c->anchoredPosition = Vector2(0, 0);
        // X() and Y() read this pointer, so they follow the view made last.
        content = c;
        auto* v = view->sceneObject()->AddComponent<V>();
        v->content(c);
        v->movementType(type);
        v->horizontal(horizontal);
        v->vertical(vertical);
        // The new view gets two frames to run its updates before a test touches it.
        Frame();
        Frame();
        return v;
    }
    void MouseAt(Vector2 p) {
        InputSource::MouseMove(p);
        mouse = p;
    }
    // Presses at `at` and moves 11 up, past the drag threshold: the drag
    // starts there. Each later Move is one frame.
    void BeginDrag(Vector2 at = {100, 100}) {
        // Each stage needs its own frame: the pointer arrives, then the button goes down, then the
        // motion passes the threshold. The 11 units only start the drag and do not scroll, so a
        // later Move of 150 gives exactly 150. Afterwards the pointer is at (100, 111) by default.
        MouseAt(at);
        Frame();
        InputSource::MouseButton(0, true);
        Frame();
        MouseAt(at + Vector2(0, 11));
        Frame();
    }
    void Move(Vector2 by) {
        // Relative to the last scripted position, so moves add up over a drag.
        MouseAt(mouse + by);
        Frame();
    }
    void Release() {
        InputSource::MouseButton(0, false);
        Frame();
    }
    float Y() const { return content->anchoredPosition().y; }
    float X() const { return content->anchoredPosition().x; }

    Canvas* canvas = nullptr;
    RectTransform* content = nullptr;
    Vector2 mouse;
};

TEST_F(ScrollRectTest, DragsPastTheEdgesByMovementType) {
    // A 300-high content at its top; dragging down pulls it past the top edge.
    struct Case {
        MT type;
        float dy;  // pointer motion in screen units (up is positive)
        float expected;
    } cases[] = {
        {MT::Clamped, -50, 0},
        {MT::Clamped, 150, 150},
        {MT::Clamped, 400, 200},  // stops at the bottom edge
        {MT::Elastic, 150, 150},
        {MT::Elastic, -50, -ScrollRect::RubberDelta(50, 100)},
        {MT::Elastic, 250, 200 + ScrollRect::RubberDelta(50, 100)},
        {MT::Unrestricted, -50, -50},
        {MT::Unrestricted, 400, 400},
    };
    // The 300-high content leaves 200 to scroll. A drag of 250 goes 50 past the bottom, which the
    // elastic view shortens: 200 + 21.57 = 221.57. A drag of -50 likewise gives -21.57. The
    // clamped view stops at 0 and 200, and the unrestricted one follows the pointer all the way.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " dy " << c.dy);
        ScrollRect* v = MakeView({100, 300}, c.type);
        BeginDrag();
        Move({0, c.dy});
        // Read while the button is still held, because an elastic view starts to return once it is
        // released.
        EXPECT_NEAR(Y(), c.expected, 0.01f);
        EXPECT_EQ(X(), 0) << "a vertical view keeps its x";
        Release();
        // The next case puts its view in the same place, so this one has to go first.
        Object::DestroyImmediate(v->sceneObject());
    }
    // Pins the function itself, since the cases above take their expected values from it.
    EXPECT_NEAR(ScrollRect::RubberDelta(50, 100), 21.57f, 0.01f);
}

TEST_F(ScrollRectTest, ElasticReturnsOverFrames) {
    ScrollRect* v = MakeView({100, 300}, MT::Elastic);
    // Leaves the elastic pull as the only thing that moves the content after the release.
    v->inertia(false);
    BeginDrag();
    Move({0, -60});
    const float pulled = Y();
    // Makes sure there is a distance to return over; without it the checks below would pass on
    // content that never moved.
    ASSERT_LT(pulled, -10);
    Release();
    std::vector<float> ys;
    for (int i = 0; i < 20; ++i) {
        Frame();
        ys.push_back(Y());
    }
    EXPECT_GT(ys[0], pulled);
    EXPECT_LT(ys[0], -1) << "not back in one frame";
    // The content may only move towards the edge. The small tolerance allows for float rounding,
    // not for a bounce.
    for (size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i], ys[i - 1] - 1e-4f) << "frame " << i;
    EXPECT_NEAR(ys.back(), 0, 0.01f);
}

TEST_F(ScrollRectTest, InertiaCarriesOnAndDecays) {
    // The content has 2900 units to scroll, so neither edge takes part and only the decay slows it
    // down.
    ScrollRect* v = MakeView({100, 3000}, MT::Elastic);
    BeginDrag();
    // Two moves in separate frames give the view a speed to measure before the release.
    Move({0, 20});
    Move({0, 20});
    Release();
    const float released = Y();
    ASSERT_GT(v->velocity().y, 100);
    std::vector<float> steps;
    float last = released;
    for (int i = 0; i < 40; ++i) {
        Frame();
        steps.push_back(Y() - last);
        last = Y();
    }
    EXPECT_GT(steps[0], 0) << "it carries on after the release";
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i], steps[i - 1] + 1e-4f) << "frame " << i;
    // An exact zero: the speed is cut off at some point rather than shrinking for ever.
    EXPECT_EQ(steps.back(), 0) << "and comes to rest";
    EXPECT_EQ(v->velocity(), Vector2());

    // Without inertia the content stays where the drag left it.
    v->inertia(false);
    // Starts from wherever the first run came to rest, so only positions within this second drag
    // are compared.
    BeginDrag();
    Move({0, 20});
    Move({0, 20});
    Release();
    const float at = Y();
    Frame();
    Frame();
    EXPECT_EQ(Y(), at);
}

TEST_F(ScrollRectTest, TheWheelScrolls) {
    struct Case {
        bool horizontal, vertical;
        MT type;
        Vector2 wheel;
        Vector2 expected;  // content position after one wheel step from (-100, 100)
    } cases[] = {
        {false, true, MT::Unrestricted, {0, -1}, {-100, 120}},   // wheel down shows what is below
        {false, true, MT::Unrestricted, {0, 1}, {-100, 80}},
        {false, true, MT::Unrestricted, {-2, 1}, {-100, 60}},    // a vertical view takes the larger x
        {true, false, MT::Unrestricted, {0, 1}, {-120, 100}},    // a horizontal view takes y
        {true, true, MT::Clamped, {0, 10}, {-100, 0}},           // clamped at the top
    };
    // The sensitivity is 20, so a wheel of (0, -1) moves y from 100 to 120. In the third case x is
    // larger in size and -2 acts like a y of 2: 100 - 40 = 60. The horizontal view turns a y of 1
    // into x = -100 - 20. In the last case 100 - 200 would be -100, which is clamped to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "wheel " << c.wheel.x << "," << c.wheel.y);
        ScrollRect* v = MakeView({300, 300}, c.type, c.horizontal, c.vertical);
        // No leftover speed may add to the single wheel step.
        v->inertia(false);
        v->scrollSensitivity(20);
        content->anchoredPosition = Vector2(-100, 100);
        Frame();
        // The wheel goes to what lies under the pointer, so the pointer is given a frame to arrive
        // before the scroll.
        MouseAt({100, 100});
        Frame();
        InputSource::Scroll(c.wheel);
        Frame();
        EXPECT_NEAR(X(), c.expected.x, 0.01f);
        EXPECT_NEAR(Y(), c.expected.y, 0.01f);
        Object::DestroyImmediate(v->sceneObject());
    }
}

TEST_F(ScrollRectTest, NormalisedPositionsAtBothEnds) {
    ScrollRect* v = MakeView({300, 500}, MT::Elastic, true, true);
    EXPECT_EQ(v->normalizedPosition(), Vector2(0, 1)) << "left and top";
    // The content is 300 x 500 in a 100 x 100 view, so 200 and 400 units are hidden. Vertically 1
    // is the top and 0 the bottom: (1, 0) gives (-200, 400), and (0.5, 0.25) gives x = -0.5 * 200
    // = -100 and y = 0.75 * 400 = 300.
    v->normalizedPosition({1, 0});
    EXPECT_NEAR(X(), -200, 0.01f);
    EXPECT_NEAR(Y(), 400, 0.01f);
    EXPECT_NEAR(v->horizontalNormalizedPosition(), 1, 1e-5f);
    EXPECT_NEAR(v->verticalNormalizedPosition(), 0, 1e-5f);
    v->normalizedPosition({0.5f, 0.25f});
    EXPECT_NEAR(X(), -100, 0.01f);
    EXPECT_NEAR(Y(), 300, 0.01f);
    v->normalizedPosition({0, 1});
    EXPECT_NEAR(X(), 0, 0.01f);
    EXPECT_NEAR(Y(), 0, 0.01f);

    // The value event carries the position the content reached.
    std::vector<Vector2> heard;
    v->onValueChanged().AddListener([&](Vector2 p) { heard.push_back(p); });
    // The jump from top to bottom is one change and is heard once, as the position 0 that was
    // reached.
    v->verticalNormalizedPosition(0);
    Frame();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NEAR(heard[0].y, 0, 1e-5f);
    Frame();
    EXPECT_EQ(heard.size(), 1u) << "no change, no event";

    // Values that are not numbers or out of range are logged and change nothing.
    const float nan = std::nanf("");
    struct Bad {
        const char* what;
        std::function<void(ScrollRect&)> set;
    } bad[] = {
        {"normalized position", [&](ScrollRect& s) { s.normalizedPosition({nan, 0.5f}); }},
        {"normalized position", [&](ScrollRect& s) { s.verticalNormalizedPosition(INFINITY); }},
        {"elasticity", [&](ScrollRect& s) { s.elasticity(-1); }},
        {"deceleration rate", [&](ScrollRect& s) { s.decelerationRate(1.5f); }},
        {"deceleration rate", [&](ScrollRect& s) { s.decelerationRate(nan); }},
        {"scroll sensitivity", [&](ScrollRect& s) { s.scrollSensitivity(nan); }},
        {"velocity", [&](ScrollRect& s) { s.velocity({0, nan}); }},
    };
    const Vector2 at = content->anchoredPosition();
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        // Several cases share a message, so each one compares with the count just before it and
        // must add exactly one line.
        const size_t before = Errors(b.what);
        b.set(*v);
        EXPECT_EQ(Errors(b.what), before + 1);
    }
    EXPECT_EQ(content->anchoredPosition(), at);
    // These are the values the view started with; a refused setter leaves the old value in place.
    EXPECT_EQ(v->elasticity(), 0.1f);
    EXPECT_EQ(v->decelerationRate(), 0.135f);
    EXPECT_EQ(v->scrollSensitivity(), 1.0f);
    EXPECT_EQ(v->velocity(), Vector2());
}

TEST_F(ScrollRectTest, ZeroSizeContentOrViewportStaysFinite) {
    struct Case {
        Vector2 content, view;
    } cases[] = {{{0, 0}, {100, 100}}, {{100, 300}, {0, 0}}, {{0, 0}, {0, 0}}};
    // With no size there is no hidden part to divide by, so a position taken as a fraction of it
    // could become NaN or infinite and then spread through every later frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.content.x << " in " << c.view.x);
        for (MT type : {MT::Elastic, MT::Clamped, MT::Unrestricted}) {
            ScrollRect* v = MakeView(c.content, type, true, true);
            // Set afterwards because MakeView gives the view a fixed 100 x 100.
            static_cast<RectTransform*>(v->transform())->sizeDelta = c.view;
            Frame();
            BeginDrag();
            Move({30, -40});
            Release();
            InputSource::Scroll({1, 1});
            Frame();
            // A zero-size view is never hit: its handlers are called directly.
            PointerEventData e;
            // The same motion as the scripted drag above: 30 to the right and 40 down.
            e.position = {100, 100};
            v->OnBeginDrag(e);
            e.position = {130, 60};
            v->OnDrag(e);
            Frame();
            v->OnEndDrag(e);
            v->normalizedPosition({0.5f, 0.5f});
            // Gives the elastic return and the inertia time to pass on a bad value, should there
            // be one.
            for (int i = 0; i < 5; ++i) Frame();
            Vector2 n = v->normalizedPosition();
            EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y));
            EXPECT_TRUE(std::isfinite(X()) && std::isfinite(Y()));
            EXPECT_TRUE(std::isfinite(v->velocity().x) && std::isfinite(v->velocity().y));
            Object::DestroyImmediate(v->sceneObject());
        }
    }
    // A view of no size allows no stretch at all.
    EXPECT_EQ(ScrollRect::RubberDelta(40, 0), 0);
}

TEST_F(ScrollRectTest, ADerivedViewTakesTheDragHandlers) {
    auto* v = MakeView<OwnDragView>({100, 300}, MT::Clamped);
    v->own = false;
    BeginDrag();
    Move({0, 50});
    Release();
    // Stops the test here if entries are missing, before the log is indexed.
    ASSERT_GE(Log().size(), 3u);
    EXPECT_EQ(Log().front(), "Begin");
    // The frame that starts the drag also delivers the first drag event, so "Drag" follows "Begin"
    // directly.
    EXPECT_EQ(Log()[1], "Drag");
    EXPECT_EQ(Log().back(), "End");
    EXPECT_EQ(Y(), 0) << "a drag it keeps from the base does not scroll";

    v->own = true;
    BeginDrag();
    Move({0, 50});
    EXPECT_NEAR(Y(), 50, 0.01f);
    Release();
}

TEST_F(ScrollRectTest, DestroyedInItsOwnValueEvent) {
    // The view itself, its object and its content, each from the listener.
    for (int what = 0; what < 3; ++what) {
        SCOPED_TRACE(what);
        ScrollRect* v = MakeView({100, 300}, MT::Elastic);
        // Tells whether the view outlived its listener. Where the view or its object is destroyed
        // the handle is empty; where only the content goes, the view remains and is removed at the
        // end of the pass.
        Handle<ScrollRect> h(v);
        int calls = 0;
        // Runs while the view is raising its event, so control returns into a view that has just
        // been destroyed or has lost its content. The raw pointer is not used again after that;
        // only the handle is.
        v->onValueChanged().AddListener([&, v](Vector2) {
            ++calls;
            if (what == 0) Object::DestroyImmediate(v);
            if (what == 1) Object::DestroyImmediate(v->sceneObject());
            if (what == 2) Object::DestroyImmediate(content->sceneObject());
        });
        BeginDrag();
        Move({0, -40});
        Release();
        for (int i = 0; i < 10; ++i) Frame();
        // The release and ten more frames raise no further event, even in the case where the view
        // lives on without content.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(Errors(), 0u);
        if (h) Object::DestroyImmediate(h->sceneObject());
    }
}

// The stored fields go with a copy, the content and viewport remapped to the copy's own.
TEST_F(ScrollRectTest, StoredFieldsCopyWithTheirReferences) {
    // The settings here differ from the helper's defaults and from the view's starting values of
    // 0.1, 0.135 and 1, so a field that is not copied shows up.
    ScrollRect* v = MakeView({100, 300}, MT::Clamped, true, false);
    RectTransform* port = Child(v, "Port", {80, 80});
    v->viewport(port);
    v->elasticity(0.3f);
    v->decelerationRate(0.5f);
    v->scrollSensitivity(7);
    v->inertia(false);
    Template* t = Template::From(v->sceneObject(), "view");
    ASSERT_NE(t, nullptr);
    SceneObject* copy = Instantiate(t, canvas->transform());
    ASSERT_NE(copy, nullptr);
    auto* c = copy->GetComponent<ScrollRect>();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->content(), nullptr);
    // The same name but another object: a plain copy of the reference would leave the new view
    // scrolling the original's content.
    EXPECT_NE(c->content(), v->content());
    EXPECT_EQ(c->content()->sceneObject()->name(), "Content");
    EXPECT_EQ(c->content()->parent(), copy->transform());
    ASSERT_NE(c->viewport(), nullptr);
    EXPECT_EQ(c->viewport()->sceneObject()->name(), "Port");
    EXPECT_NE(c->viewport(), port);
    EXPECT_EQ(c->movementType(), MT::Clamped);
    EXPECT_TRUE(c->horizontal());
    EXPECT_FALSE(c->vertical());
    EXPECT_FALSE(c->inertia());
    EXPECT_EQ(c->elasticity(), 0.3f);
    EXPECT_EQ(c->decelerationRate(), 0.5f);
    EXPECT_EQ(c->scrollSensitivity(), 7.0f);
}

// Stored values that are no numbers or out of range are brought back into
// range when a copy is made, with one line for the component.
TEST_F(ScrollRectTest, StoredValuesOutOfRangeAreClampedOnLoad) {
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        float elasticity, deceleration, sensitivity;  // stored
        float e, d, s;                                // loaded
        size_t lines;
    } cases[] = {
        {nan, 0.5f, 2, 0.1f, 0.5f, 2, 1},  {-1, 3, inf, 0, 1, 1, 1},
        {0.2f, -0.5f, -3, 0.2f, 0, -3, 1}, {0.3f, nan, nan, 0.3f, 0.135f, 1, 1},
        {0.3f, 0.4f, 5, 0.3f, 0.4f, 5, 0},
    };
    ScrollRect* v = MakeView({100, 300}, MT::Elastic);
    // NaN and infinity fall back to the starting values 0.1, 0.135 and 1. Finite values go to the
    // nearest limit: an elasticity of -1 becomes 0, a deceleration of 3 becomes 1 and one of -0.5
    // becomes 0. A negative sensitivity is kept. Two or three bad fields still give a single line.
    for (const Case& c : cases) {
        // Written straight to the fields, because the setters refuse such values.
        v->m_Elasticity = c.elasticity;
        v->m_DecelerationRate = c.deceleration;
        v->m_ScrollSensitivity = c.sensitivity;
        Template* t = Template::From(v->sceneObject(), "view");
        ASSERT_NE(t, nullptr);
        // Each case counts its own lines only.
        reports.clear();
        auto* copy = Instantiate(t, canvas->transform())->GetComponent<ScrollRect>();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->elasticity(), c.e) << c.elasticity;
        EXPECT_EQ(copy->decelerationRate(), c.d) << c.deceleration;
        EXPECT_EQ(copy->scrollSensitivity(), c.s) << c.sensitivity;
        // The name is the copy's, so the line comes from loading and not from the view that held
        // the bad values.
        EXPECT_EQ(Errors("ScrollRect 'View(Clone)': stored"), c.lines) << c.elasticity;
        EXPECT_EQ(Errors(), c.lines);
    }
}

// The event trigger's entries hear the dispatch of their kind, with the
// module's own pointer data.
TEST_F(ScrollRectTest, TheEventTriggerHearsTheDispatch) {
    RectTransform* box = Child(canvas, "Box", {40, 40});
    box->sceneObject()->AddComponent<Image>();
    auto* trigger = box->sceneObject()->AddComponent<EventTrigger>();
    std::vector<std::string> heard;
    std::vector<rt::Ref<BaseEventData>> kept;
    for (auto [kind, name] : {std::pair{EventTriggerType::PointerDown, "Down"}, {EventTriggerType::Drag, "Drag"},
                              {EventTriggerType::EndDrag, "EndDrag"}, {EventTriggerType::PointerUp, "Up"}}) {
        auto e = std::make_shared<EventTrigger::Entry>();
        e->eventID = kind;
        // The binding is captured as a string of its own, because the listener outlives this loop.
        // The records are captured by reference and must last as long as events are sent.
        e->callback.AddListener([&heard, &kept, name = std::string(name)](rt::Ref<BaseEventData> d) {
            // Entries receive the base type. The cast shows that the pointer data itself arrived;
            // anything else would be logged with a "?".
            auto* p = dynamic_cast<PointerEventData*>(d.get());
            heard.push_back(name + (p ? "@" + std::to_string(int(p->position.y)) : std::string("?")));
            // Holding the reference keeps the data alive after the dispatch has ended.
            kept.push_back(d);
        });
        trigger->triggers().push_back(e);
    }
    Frame();
    BeginDrag();
    Move({0, 5});
    Release();
    // The press is at 100, the drag starts at 111 and the move of 5 takes it to 116. On release,
    // the pointer-up comes before the end of the drag.
    EXPECT_EQ(heard, (std::vector<std::string>{"Down@100", "Drag@111", "Drag@116", "Up@116", "EndDrag@116"}));
    // The parent of a trigger hears nothing of the kinds the trigger takes.
    auto* parentTrigger = canvas->sceneObject()->AddComponent<EventTrigger>();
    auto pe = std::make_shared<EventTrigger::Entry>();
    pe->eventID = EventTriggerType::PointerDown;
    int parentHeard = 0;
    pe->callback.AddListener([&](rt::Ref<BaseEventData>) { ++parentHeard; });
    parentTrigger->triggers().push_back(pe);
    BeginDrag();
    Release();
    // The press does reach the box, whose trigger takes it, so it does not go on up to the canvas.
    EXPECT_EQ(parentHeard, 0);

    // Data that no reference holds reaches the entries as a copy; using it
    // uses the original.
    trigger->triggers()[0]->callback.AddListener([](rt::Ref<BaseEventData> d) { d->Use(); });
    // A local object, not made through a reference, so the entries cannot share its ownership.
    PointerEventData local;
    local.position = {1, 2};
    EXPECT_TRUE(ExecuteEvents::Execute(box->sceneObject(), local, ExecuteEvents::pointerDownHandler()));
    EXPECT_TRUE(local.used());
    // The copy carries the position along: y is 2.
    EXPECT_EQ(heard.back(), "Down@2");
    kept.clear();
}

}  // namespace
}  // namespace uitest
