// Screen information and the screen-adaptation components.
#include <cmath>

#include "ScreenAdaptFixture.h"
#include "core/util/UtilityTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RawImage.h"
#include "ui/screen/ScreenAdapt.h"

namespace screentest {
namespace {

using engine::Image;

// Checks the recorded screen size and the components that size or place an element from the
// screen, its picture, its parent or a target. The tests set a resolution, build a small tree
// under a canvas, then either call Refresh or step frames and compare the resulting rect with a
// value worked out by hand. Frame counts are part of what is checked, since the components wait
// different numbers of frames after being enabled or told of a resize. Textures and sprites belong
// to the fixture, which destroys them before the base fixture destroys the scene objects.
class ScreenAdapt : public ScreenTest {
protected:
    // Both the texture and the sprite go into objects, so the test body may drop the returned
    // pointer.
    engine::Sprite* Picture(int w, int h) {
        auto* tex = engine::Texture2D::Create(w, h);
        objects.emplace_back(tex);
        auto* s = engine::Sprite::Create(tex, engine::Rect(0, 0, float(w), float(h)));
        objects.emplace_back(s);
        return s;
    }
    // The list holds handles, so an object that is already gone reads as null and is not destroyed
    // twice.
    ~ScreenAdapt() override {
        for (auto& o : objects)
            if (auto* p = o.get()) engine::Object::DestroyImmediate(p);
    }
    std::vector<engine::Handle<engine::Object>> objects;
};

TEST_F(ScreenAdapt, ScreenInfoRecordsAndLowersTheResolution) {
    // Set before SetScreen, because Init copies both sizes at that moment: srcW and srcH from the
    // current resolution, w and h from the screen.
    engine::Screen::currentResolution({2400, 1080, 60});
    SetScreen(1920, 1080);
    EXPECT_EQ(BF::ScreenInfo::toString(), "srcW:2400 srcH:1080 w:1920 h:1080");
    EXPECT_FLOAT_EQ(BF::ScreenInfo::aspect(), 1920.0f / 1080.0f);
    // The factor applies to the recorded size: 1920 x 0.8 = 1536 and 1080 x 0.8 = 864. The record
    // stays at full size, so a later factor does not build on the lowered one.
    BF::ScreenInfo::SetResolution(0.8f);
    EXPECT_EQ(engine::Screen::width(), 1536);
    EXPECT_EQ(engine::Screen::height(), 864);
    EXPECT_EQ(BF::ScreenInfo::width, 1920);  // the recorded size stays

    // Each refused factor leaves the resolution alone and logs once. 1e-6 is positive and finite,
    // but 1920 times it is far below one pixel.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY, 1e-6f}) {
        log.Clear();
        BF::ScreenInfo::SetResolution(bad);
        EXPECT_EQ(engine::Screen::width(), 1536) << bad;
        EXPECT_EQ(log.Errors("ScreenInfo.SetResolution"), 1u) << bad;
    }
}

// The rect takes the picture's aspect and grows until both screen sides are covered. On 2000 x
// 1000 a square needs 2000 x 2000, and a 4:1 picture needs 1000 x 4 = 4000 in width. A stored 1000
// x 250 makes even a square picture count as 4:1.
TEST_F(ScreenAdapt, ScreenFullCoversAtThePictureAspect) {
    SetScreen(2000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    struct Case {
        int pw, ph;  // picture (0: a raw image without texture)
        int fw, fh;  // the stored width and height
        Vector2 expected;
    } cases[] = {
        {1000, 1000, 0, 0, {2000, 2000}},
        {1000, 250, 0, 0, {4000, 1000}},
        {1000, 1000, 1000, 250, {4000, 1000}},  // the stored size wins
        {1000, 1000, 1000, 0, {2000, 2000}},    // only both non-zero count
    };
    for (const Case& c : cases) {
        SceneObject* go = UI("Bg", canvas->transform());
        auto* im = go->AddComponent<Image>();
        im->SetSprite(Picture(c.pw, c.ph));
        auto* full = go->AddComponent<BF::ScreenFull>();
        full->image = im;
        full->width = c.fw, full->height = c.fh;
        // Called directly, so the sizes can be checked without waiting for the frame that follows
        // enabling.
        full->Refresh();
        EXPECT_EQ(Rt(go)->sizeDelta(), c.expected) << c.pw << "x" << c.ph << " " << c.fw << "x" << c.fh;
    }
    // A graphic without a picture covers the screen exactly.
    SceneObject* raw = UI("Raw", canvas->transform());
    auto* ri = raw->AddComponent<engine::RawImage>();
    auto* full = raw->AddComponent<BF::ScreenFull>();
    full->image = ri;
    full->Refresh();
    EXPECT_EQ(Rt(raw)->sizeDelta(), Vector2(2000, 1000));
}

TEST_F(ScreenAdapt, ScreenFullWaitsOneFrameAfterEnablingAndTwoAfterAResize) {
    SetScreen(2000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    SceneObject* go = UI("Bg", canvas->transform());
    go->SetActive(false);
    auto* im = go->AddComponent<Image>();
    im->SetSprite(Picture(1000, 1000));
    auto* full = go->AddComponent<BF::ScreenFull>();
    full->image = im;
    // A marker size that shows whether the component has written yet.
    Rt(go)->sizeDelta = Vector2(1, 1);
    go->SetActive(true);
    EXPECT_EQ(Rt(go)->sizeDelta(), Vector2(1, 1));
    Step();
    EXPECT_EQ(Rt(go)->sizeDelta(), Vector2(2000, 2000));

    engine::Screen::SetResolution(3000, 1000);
    // Sent by hand, as this test has no ScreenEvent to tell the object about the new size.
    go->SendMessage("OnScreenResize");
    Step();
    // After one frame the old size must still stand; the second frame brings 3000 x 3000, the
    // square that covers 3000 x 1000.
    EXPECT_EQ(Rt(go)->sizeDelta(), Vector2(2000, 2000));
    Step();
    EXPECT_EQ(Rt(go)->sizeDelta(), Vector2(3000, 3000));
}

TEST_F(ScreenAdapt, AspectFullScreenCoversCentredOnceThePictureIsThere) {
    SetScreen(2400, 1080);
    engine::Canvas* canvas = MakeCanvas();
    SceneObject* go = UI("Bg", canvas->transform());
    RectTransform* rt = Rt(go);
    rt->anchorMin = Vector2(0, 0);
    rt->anchorMax = Vector2(1, 1);
    auto* im = go->AddComponent<Image>();
    // The shared empty sprite means the real picture has not arrived. The component must not size
    // itself by it, and must keep trying each frame without giving up.
    im->SetSprite(Utility::GetEmptySprite());
    go->AddComponent<BF::AspectFullScreen>();
    const Vector2 before = rt->sizeDelta();
    for (int i = 0; i < 3; ++i) {
        Step();
        EXPECT_EQ(rt->sizeDelta(), before) << "frame " << i;  // the placeholder: retried
    }
    im->SetSprite(Picture(1920, 1080));
    Step();
    // At the full width of 2400 a 1920 x 1080 picture is 2400 x 1080 / 1920 = 1350 high, which
    // covers 1080. The stretched anchors are replaced by centred ones, so the overlap is equal on
    // opposite sides.
    EXPECT_EQ(rt->rect().size(), Vector2(2400, 1350));
    EXPECT_EQ(rt->anchorMin(), Vector2(0.5f, 0.5f));
    EXPECT_EQ(rt->pivot(), Vector2(0.5f, 0.5f));
    EXPECT_EQ(rt->anchoredPosition(), Vector2(0, 0));

    // A tall screen: n = 1920/1080 x 3000 = 5333 is wide enough.
    engine::Screen::SetResolution(1000, 3000);
    go->SendMessage("OnScreenResize");
    // One frame is enough here, while ScreenFull needs two after a resize.
    Step();
    EXPECT_EQ(rt->rect().size(), Vector2(5333, 3000));
}

TEST_F(ScreenAdapt, AspectFullScreenWithoutGraphicDisablesItselfAndStops) {
    SetScreen(2400, 1080);
    engine::Canvas* canvas = MakeCanvas();
    SceneObject* go = UI("Empty", canvas->transform());
    auto* a = go->AddComponent<BF::AspectFullScreen>();
    Step();
    // With no graphic there is nothing to wait for, so it switches itself off instead of retrying,
    // and Refresh reports false.
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(a->Refresh());
}

// Works like a cover of the parent, but never below native size in these rows. For 800 x 600, a
// 400 x 200 picture takes the height and becomes 600 x 2 = 1200 wide; a 200 x 400 one takes the
// width and becomes 800 x 2 = 1600 high.
TEST_F(ScreenAdapt, AutoScalingCoversTheParent) {
    SetScreen(1000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    struct Case {
        Vector2 parent;
        int pw, ph;
        Vector2 expected;
    } cases[] = {
        {{800, 600}, 400, 200, {1200, 600}},  // wider than tall: the height decides
        {{800, 600}, 200, 400, {800, 1600}},  // taller: the width decides
        {{100, 50}, 400, 200, {400, 200}},    // already covers: native size
    };
    for (const Case& c : cases) {
        RectTransform* parent = Box(canvas->transform(), {0, 0}, c.parent, "Parent");
        SceneObject* go = UI("Pic", parent);
        go->AddComponent<Image>()->SetSprite(Picture(c.pw, c.ph));
        go->AddComponent<BF::AutoScaling>();
        Step();  // Start
        Step();  // one frame later
        EXPECT_EQ(Rt(go)->rect().size(), c.expected) << c.parent.x << "x" << c.parent.y;
    }
}

TEST_F(ScreenAdapt, ScreenEventTellsTheSubtreeThenRaisesOnTheNextFrame) {
    SetScreen(1000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    SceneObject* root = UI("Root", canvas->transform());
    auto* ev = root->AddComponent<BF::ScreenEvent>();
    EXPECT_EQ(BF::ScreenEvent::instance.get(), ev);
    SceneObject* child = UI("Child", root->transform());
    auto* im = child->AddComponent<Image>();
    im->SetSprite(Picture(100, 100));
    auto* full = child->AddComponent<BF::ScreenFull>();
    full->image = im;
    int raised = 0;
    ev->onScreenResize.Add([&] { ++raised; });
    // Two quiet frames: the size found at the start must not count as a change.
    Step();
    Step();
    EXPECT_EQ(raised, 0);

    engine::Screen::SetResolution(1200, 1000);
    Step();  // seen: the subtree is told, ScreenFull waits 2 frames
    EXPECT_EQ(raised, 0);
    Step();
    EXPECT_EQ(raised, 1);
    Step();
    // The third frame after the change: the child was told on the first and waited two. A square
    // covering 1200 x 1000 is 1200 x 1200.
    EXPECT_EQ(Rt(child)->sizeDelta(), Vector2(1200, 1200));
    Step();
    // One change raises the event once, however many frames follow.
    EXPECT_EQ(raised, 1);
}

TEST_F(ScreenAdapt, SizeScaleScalesFromABaseMeasuredAgainAfterAScreenChange) {
    SetScreen(1000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    SceneObject* go = UI("Scaled", canvas->transform());
    RectTransform* rt = Rt(go);
    rt->anchorMin = Vector2(0, 0);
    rt->anchorMax = Vector2(1, 1);
    rt->offsetMin(Vector2(100, 100));
    rt->offsetMax(Vector2(-100, -100));  // 800 x 800
    auto* s = go->AddComponent<UI::SizeScale>();
    // Measured as the component is added: 1000 - 100 - 100 = 800 on each axis.
    EXPECT_EQ(s->startSize, Vector2(800, 800));
    s->value(2);
    EXPECT_EQ(rt->rect().size(), Vector2(1600, 1600));
    EXPECT_FLOAT_EQ(s->value(), 2);

    engine::Screen::SetResolution(600, 1000);
    // Gives the canvas its new 600 width before the frame in which the component measures its base
    // again.
    engine::Canvas::ForceUpdateCanvases();
    Step();
    // The base comes from the offsets of 100 kept from creation, not from the scaled ones: 600 -
    // 200 = 400.
    EXPECT_EQ(s->startSize, Vector2(400, 800));         // from the creation offsets
    // At scale 2 the rect was 600 larger than its parent, and that difference is kept: 600 + 600 =
    // 1200. The new base is used only when value is set again.
    EXPECT_EQ(rt->rect().size(), Vector2(1200, 1600));  // the size it had stays
    s->value(1);
    EXPECT_EQ(rt->rect().size(), Vector2(400, 800));
}

TEST_F(ScreenAdapt, ScreenAdaptivePinsTheDesignSize) {
    SetScreen(1000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    SceneObject* go = UI("Design", canvas->transform());
    // A corner pivot, so the centred one found afterwards must come from the component.
    Rt(go)->pivot = Vector2(0, 1);
    go->AddComponent<BF::ScreenAdaptive>();
    Step();
    EXPECT_EQ(Rt(go)->pivot(), Vector2(0.5f, 0.5f));
    // The size is fixed and does not follow the 1000 x 1000 screen.
    EXPECT_EQ(Rt(go)->rect().size(), Vector2(1334, 750));
}

// Position is the target's plus posOffset, 30 + 5 and 40 + 7; size is the target's plus
// sizeOffset, 200 + 10 and 100 + 20. An axis the mode leaves out keeps the follower's own value, 0
// for position and 10 for size.
TEST_F(ScreenAdapt, uAnchorFollowsPlaceAndSizeByMode) {
    using A = BF::uAnchor;
    SetScreen(1000, 1000);
    engine::Canvas* canvas = MakeCanvas();
    RectTransform* target = Box(canvas->transform(), {30, 40}, {200, 100}, "Target");
    struct Case {
        A::SizeType size;
        A::OffsetType offset;
        Vector2 pos, rect;
    } cases[] = {
        {A::SizeType::WithAndHeight, A::OffsetType::XandY, {35, 47}, {210, 120}},
        {A::SizeType::Width, A::OffsetType::X, {35, 0}, {210, 10}},
        {A::SizeType::Height, A::OffsetType::Y, {0, 47}, {10, 120}},
        {A::SizeType::Null, A::OffsetType::Null, {0, 0}, {10, 10}},
    };
    for (const Case& c : cases) {
        RectTransform* own = Box(canvas->transform(), {0, 0}, {10, 10}, "Follower");
        auto* a = own->sceneObject()->AddComponent<A>();
        a->rect = target;
        a->posOffset = Vector2(5, 7);
        a->sizeOffset = Vector2(10, 20);
        a->sizeType = c.size;
        a->offsetType = c.offset;
        Step();
        // The offset is added to the target's position, not the follower's, so repeated frames do
        // not make it drift.
        Step();  // a second frame does not move it again
        EXPECT_EQ(own->anchoredPosition(), c.pos) << int(c.size);
        EXPECT_EQ(own->rect().size(), c.rect) << int(c.size);
        own->sceneObject()->SetActive(false);
    }
}

TEST_F(ScreenAdapt, DivisionsByZeroLeaveTheElementAndLogOnce) {
    SetScreen(1000, 1000);
    // A graphic under no canvas has no scale factor; a picture of height 0 is refused by the engine,
    // so the stored size gives the zero side.
    SceneObject* loose = UI("Loose");
    auto* im = loose->AddComponent<Image>();
    im->SetSprite(Picture(10, 10));
    auto* full = loose->AddComponent<BF::ScreenFull>();
    full->image = im;
    Rt(loose)->sizeDelta = Vector2(7, 7);
    full->Refresh();
    // The second call fails in the same way but adds no message, which keeps a component that
    // retries from filling the log.
    full->Refresh();
    EXPECT_EQ(Rt(loose)->sizeDelta(), Vector2(7, 7));
    EXPECT_EQ(log.Errors("ScreenFull"), 1u);

    engine::Canvas* canvas = MakeCanvas();
    RectTransform* parent = Box(canvas->transform(), {0, 0}, {100, 100}, "Parent");
    SceneObject* pic = UI("Flat", parent);
    auto* flat = pic->AddComponent<engine::RawImage>();
    auto* tex = engine::Texture2D::Create(8, 8);
    objects.emplace_back(tex);
    flat->SetTexture(tex);
    // An empty uv height makes the native size 8 x 0, so the aspect would need a division by zero.
    flat->uvRect(engine::Rect(0, 0, 1, 0));  // native height 0
    auto* scaling = pic->AddComponent<BF::AutoScaling>();
    Step();
    Step();
    // A further attempt after the one made on the frames; the count must still be one.
    scaling->OnScreenResize();
    EXPECT_EQ(log.Errors("AutoScaling"), 1u);
    // The element is left at its native size, with no scaling to the 100 x 100 parent.
    EXPECT_EQ(Rt(pic)->rect().size(), Vector2(8, 0));
}

}  // namespace
}  // namespace screentest
