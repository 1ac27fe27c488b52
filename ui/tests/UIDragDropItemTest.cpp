// A list item pulled out of a horizontal list by a scripted pointer through
// the framework's dispatch, on a manual clock of 1/64 s frames (exact in
// float32). The frame callbacks run before the event system, so the frame
// that delivers the press is frame 0.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/ui/controls/ScrollRect.h"
#include "ui/widgets/UIDragDropItem.h"
#include "uiinput/GraphicMaterial.h"
#include "uiinput/RectSoftAlphaMask.h"
#include "uiinput/tests/UiEventFixture.h"

namespace uidragdroptest {
namespace {

using namespace engine;
// 32 of these frames make exactly 0.5 s, so no rounding can shift a frame count such as the
// expected long@32.
constexpr float kDt = 1.0f / 64.0f;

// Builds a canvas with a drag plane and a masked horizontal list holding one draggable item, then
// records the item's events as "name@frame". Tests drive the pointer with Down, MoveBy and Up,
// each of which runs one Tick, and read the record through Take.
class UIDragDropItemTest : public uievents::UiEventTest {
protected:
    UIDragDropItemTest() {
        BF::TimerMgrObj::CreateInstance();
        Build(uievents::Flavour::Framework);
        // The framework's raycaster names the main camera even for an overlay
        // canvas, and the scroll view converts with it: one unit a pixel, over
        // the canvas.
        camera->orthographicSize(32);
        // An orthographic size of 32 is half the view height, so centred on (32, 32) the camera
        // spans 0 to 64 vertically, like the 64-unit plane.
        camera->transform()->position(Vector3{32, 32, -10});
        plane = Child(canvas, "Plane", {64, 64}, {0, 0});
        // A horizontal list 40 x 20 at the centre, its content twice as wide.
        RectTransform* list = Child(canvas, "List", {40, 20}, {0, 0});
        list->sceneObject()->AddComponent<Image>();
        mask = list->sceneObject()->AddComponent<BF::RectSoftAlphaMask>();
        content = Child(list, "Content", {80, 20}, {0, 0});
        scroll = list->sceneObject()->AddComponent<ScrollRect>();
        scroll->content(content);
        scroll->horizontal(true);
        scroll->vertical(false);
        scroll->movementType(ScrollRect::MovementType::Unrestricted);
        // With no inertia and unrestricted movement the content stays exactly where the drag
        // leaves it, so its position can be compared with whole numbers.
        scroll->inertia(false);
        itemGo = Item<void>("Item", {0, 0}, {10, 10}, content);
        RectTransform* icon = Child(itemGo->transform(), "Icon", {6, 6});
        icon->sceneObject()->AddComponent<Image>();
        iconMaterial = icon->sceneObject()->AddComponent<BF::GraphicMaterial>();
        item = itemGo->AddComponent<BF::UIDragDropItem>();
        item->m_DraggingPlane = plane;
        // The name is copied into each listener, while the frame is read when the event fires, so
        // an entry shows the tick in which it was raised.
        for (auto [e, name] : {std::pair{&item->onClick, "click"},
                               {&item->onLongPress, "long"},
                               {&item->onPointDown, "down"},
                               {&item->onPointUp, "up"},
                               {&item->onBeginDrag, "begin"},
                               {&item->onEndDrag, "end"}})
            e->AddListener(
                [this, n = std::string(name)] { events.push_back(n + "@" + std::to_string(frame)); });
        // The pointer rests on the item's centre before the first frame, so a plain Down presses
        // the item.
        MouseAt({32, 32});
        Start();
    }
    ~UIDragDropItemTest() override {
        // The instance may already be gone, so it is tested before being destroyed.
        if (const auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
    }
    // The number goes up first so that events raised in this tick carry it. Frame callbacks and
    // timers run before the event system, so a hold that completes in the same tick as the release
    // is noticed before the release is delivered.
    void Tick() {
        ++frame;
        Frame(kDt);
        BF::TimerMgrObj::Instance()->Update();
        system->ManualUpdate();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }
    void Down() {
        Press();
        // Tick adds one before anything runs, so starting at -1 makes the press frame 0.
        frame = -1;
        Tick();
    }
    // The release is delivered in the tick that follows, so after frame 3 it is recorded as frame
    // 4.
    void Up() {
        Release();
        Tick();
    }
    // Moves relative to the stored position. A test that calls MouseAt directly leaves that
    // position unchanged, and the next MoveBy starts from the old one.
    void MoveBy(Vector2 d) {
        at = at + d;
        MouseAt(at);
        Tick();
    }
    // Empties the record as it returns it, so a second call yields just what happened since.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    // Matches from the start of an entry, so "long" finds "long@32" whatever the frame, and
    // "long@32" pins the frame too.
    bool Has(const std::vector<std::string>& list, const std::string& prefix) {
        for (const auto& e : list)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }

    RectTransform* plane = nullptr;
    RectTransform* content = nullptr;
    ScrollRect* scroll = nullptr;
    BF::RectSoftAlphaMask* mask = nullptr;
    BF::GraphicMaterial* iconMaterial = nullptr;
    SceneObject* itemGo = nullptr;
    BF::UIDragDropItem* item = nullptr;
    Vector2 at{32, 32};
    // Ticks since the latest Down, whose own tick is 0.
    int frame = 0;
    std::vector<std::string> events;
    testsupport::LogCapture logs;
};

TEST_F(UIDragDropItemTest, MostlyVerticalMotionLiftsTheItemWithItsMasksUnlinked) {
    item->onlyVerticalDrag = true;
    // Checks the link before the drag, so that the null expected later shows that lifting removed
    // it.
    ASSERT_EQ(iconMaterial->maskParent(), mask);
    Down();
    // 10 up against 3 sideways counts as vertical, so the item is lifted rather than the list
    // scrolled.
    MoveBy({3, 10});
    EXPECT_TRUE(item->isDrag);
    EXPECT_EQ(itemGo->transform()->parent(), plane);
    // The pivot follows the pointer on the plane (overlay canvas: world = screen).
    EXPECT_EQ(itemGo->transform()->position(), (Vector3{35, 42, 0}));
    EXPECT_EQ(iconMaterial->maskParent(), nullptr);
    MoveBy({5, 5});
    EXPECT_EQ(itemGo->transform()->position(), (Vector3{40, 47, 0}));
    // The list must not scroll while the item itself is being dragged.
    EXPECT_EQ(content->anchoredPosition(), (Vector2{0, 0}));
    Up();
    EXPECT_EQ(itemGo->transform()->parent(), content);
    EXPECT_EQ(static_cast<RectTransform*>(itemGo->transform())->anchoredPosition(), (Vector2{0, 0}));
    EXPECT_EQ(iconMaterial->maskParent(), mask);
    const auto got = Take();
    // The press is frame 0 and the first move is frame 1, so the drag begins in the very tick that
    // delivers the move.
    EXPECT_TRUE(Has(got, "begin@1"));
    EXPECT_TRUE(Has(got, "end@"));
    EXPECT_FALSE(Has(got, "click"));
}

TEST_F(UIDragDropItemTest, MostlySidewaysMotionScrollsTheListAndTheItemStays) {
    item->onlyVerticalDrag = true;
    Down();
    // This move starts the scroll, and the list measures from where the pointer then is. Of the 20
    // units travelled sideways only the second 10 shift the content, hence the (10, 0) below.
    MoveBy({10, 3});
    MoveBy({10, 0});
    EXPECT_FALSE(item->isDrag);
    EXPECT_EQ(itemGo->transform()->parent(), content);
    EXPECT_EQ(static_cast<RectTransform*>(itemGo->transform())->anchoredPosition(), (Vector2{0, 0}));
    EXPECT_EQ(content->anchoredPosition(), (Vector2{10, 0}));
    Up();
    EXPECT_FALSE(Has(Take(), "begin"));
}

// Press, a slide below the drag threshold, a hold, release: the squared
// slide decides, against the range 2 (a long press allows it, a click needs
// less).
TEST_F(UIDragDropItemTest, SlideAndHoldTellClicksAndLongPressesApart) {
    // One press: how far it slides, the frame on which it is released, and which events must
    // follow. Squared slides are 1 for (1, 0), a click; 2 for (1, 1), no click but still a long
    // press; and 4 for (2, 0), neither.
    struct Case {
        Vector2 slide;
        int holdFrames;
        bool longPress, click;
    } cases[] = {
        {{0, 0}, 4, false, true},   {{1, 0}, 4, false, true},  {{1, 1}, 4, false, false},
        {{2, 0}, 4, false, false},  {{0, 0}, 32, true, false}, {{1, 1}, 40, true, false},
        {{2, 0}, 64, false, false}, {{0, 0}, 31, false, true},
    };
    item->useLongPress = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.slide.x << "," << c.slide.y << " held " << c.holdFrames);
        // Returns the pointer to the item's centre and drops leftover events, so that one case
        // cannot affect the next.
        at = {32, 32};
        MouseAt(at);
        Tick();
        Take();
        Down();
        // A slide uses up frame 1. The loop then stops at holdFrames - 1 and Up adds the last
        // tick: for 4 it stops at 3 and releases on 4.
        if (c.slide.x != 0 || c.slide.y != 0) MoveBy(c.slide);
        while (frame < c.holdFrames - 1) Tick();  // released on frame holdFrames
        Up();
        const auto got = Take();
        EXPECT_EQ(Has(got, "long"), c.longPress);
        EXPECT_EQ(Has(got, "click"), c.click);
        EXPECT_TRUE(Has(got, "up"));
        // The press arrives at the end of frame 0, so frame 32 completes 32/64 = 0.5 s and fires
        // even though the release comes in that same tick. 31 frames, about 0.484 s, still make a
        // click. The exact frame is checked only for a press that did not slide.
        if (c.longPress && c.slide.x == 0) {
            EXPECT_TRUE(Has(got, "long@32"));
        }
    }
}

TEST_F(UIDragDropItemTest, LongPressFiresOnceThenTheReleaseIsNoClick) {
    item->useLongPress = true;
    Down();
    // 100 frames are about 1.56 s, over three times the long-press time, so an event that repeated
    // would be counted more than once.
    Ticks(100);
    Up();
    const auto got = Take();
    int longs = 0;
    for (const auto& e : got) longs += e.rfind("long", 0) == 0;
    EXPECT_EQ(longs, 1);
    EXPECT_TRUE(Has(got, "up@"));
    EXPECT_FALSE(Has(got, "click"));
}

TEST_F(UIDragDropItemTest, DisabledMidDragReturnsToTheListOneFrameLater) {
    Down();
    MoveBy({0, 12});
    ASSERT_EQ(itemGo->transform()->parent(), plane);
    itemGo->SetActive(false);
    // Disabling alone does not move the item back; the return to the list happens in the next
    // tick.
    EXPECT_EQ(itemGo->transform()->parent(), plane);
    Tick();
    EXPECT_EQ(itemGo->transform()->parent(), content);
    EXPECT_EQ(static_cast<RectTransform*>(itemGo->transform())->anchoredPosition(), (Vector2{0, 0}));
    // Ends the press while the item is still inactive, so it is enabled again with no pointer
    // held.
    Up();
    itemGo->SetActive(true);
    EXPECT_EQ(iconMaterial->maskParent(), mask);
}

TEST_F(UIDragDropItemTest, LaterPressesPutTheItemBackWhereTheLastDragBegan) {
    Down();
    MoveBy({0, 12});
    Up();
    // Moved by code after the drag; the next press puts it back.
    static_cast<RectTransform*>(itemGo->transform())->anchoredPosition = Vector2{5, 0};
    // At offset 5 the 10-wide item covers 32 to 42 in x, so a press at 34 is sure to hit it.
    MouseAt({34, 32});
    Down();
    EXPECT_EQ(static_cast<RectTransform*>(itemGo->transform())->anchoredPosition(), (Vector2{0, 0}));
    Up();
}

TEST_F(UIDragDropItemTest, IgnoreCurrentDragSilencesOnDragUntilTheNextPress) {
    std::vector<Vector2> seen;
    item->onDrag = [&](Vector2 p) { seen.push_back(p); };
    Down();
    MoveBy({0, 12});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Vector2{32, 44}));
    // Set after one callback has been seen, so an unchanged count proves that the rest of this
    // drag is silenced.
    item->ignoreCurrentDrag(true);
    MoveBy({0, 2});
    EXPECT_EQ(seen.size(), 1u);
    Up();
    // The flag lasts for one drag: after the release it reads false without the test clearing it.
    EXPECT_FALSE(item->ignoreCurrentDrag());
}

// Bad input: a callback that throws, a pointer that is not a number, the
// list destroyed mid-drag, no drag plane: logged, never a crash.
TEST_F(UIDragDropItemTest, LostPartsAndBadPointersAreLogged) {
    item->onDrag = [](Vector2) { throw std::runtime_error("boom"); };
    Down();
    MoveBy({0, 12});
    EXPECT_TRUE(logs.Contains("onDrag failed: boom"));
    PointerEventData nan;
    nan.position = {std::numeric_limits<float>::quiet_NaN(), 0};
    const Vector3 before = itemGo->transform()->position();
    // Calls the handler directly with a position that is not a number; the item must keep its
    // place instead of taking it over.
    item->OnDrag(nan);
    EXPECT_EQ(itemGo->transform()->position(), before);
    EXPECT_TRUE(logs.Contains("not finite"));
    // The list (the item's old parent and its scroll view) goes away.
    Object::DestroyImmediate(scroll->sceneObject());
    MoveBy({0, 2});
    Up();
    // The plane hangs from the canvas, not from the list, so the lifted item survives the list's
    // destruction and stays there when it has no parent to return to.
    EXPECT_EQ(itemGo->transform()->parent(), plane);
    EXPECT_TRUE(logs.Contains("list parent is gone"));
}

TEST_F(UIDragDropItemTest, NoDragPlaneHandsTheDragToTheList) {
    item->m_DraggingPlane = nullptr;
    Down();
    // Vertical motion would lift the item if it had a plane; without one it stays in the content
    // and no item drag starts.
    MoveBy({0, 12});
    EXPECT_FALSE(item->isDrag);
    EXPECT_EQ(itemGo->transform()->parent(), content);
    EXPECT_TRUE(logs.Contains("no drag plane"));
    Up();
}

TEST_F(UIDragDropItemTest, ADragPlaneUnderNoCanvasIsWarnedAboutAndUsed) {
    // Created without a parent, so no canvas is found above it. That brings a warning, not a
    // refusal: the item still moves there and returns on release.
    SceneObject* loose = SceneObject::CreateUI("Loose");
    item->m_DraggingPlane = static_cast<RectTransform*>(loose->transform());
    Down();
    MoveBy({0, 12});
    EXPECT_TRUE(logs.Contains("under no canvas"));
    EXPECT_EQ(itemGo->transform()->parent(), loose->transform());
    Up();
    EXPECT_EQ(itemGo->transform()->parent(), content);
}

}  // namespace
}  // namespace uidragdroptest
