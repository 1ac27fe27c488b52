// The mask test of the UI raycaster and keeping an element on screen, on a
// 200 x 200 overlay canvas with the upper layers' classes faked.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/uitools/UISeams.h"
#include "core/uitools/UITools.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/Mask.h"
#include "engine/ui/canvas/RectMask2D.h"

namespace {

using engine::SceneObject;
using engine::Vector2;

// The Behaviour half gives the mask its rectangle and enabled state, and the view half gives the
// link to the next mask. That link is set by hand instead of being found in the hierarchy, so a
// test can chain siblings or even build a loop.
class FakeSoftMask : public engine::Behaviour, public BF::RectSoftAlphaMaskView {
public:
    BF::RectSoftAlphaMaskView* parentMaskView() const override { return parent.get(); }
    engine::Handle<FakeSoftMask> parent;
};

class FakeMaterial : public engine::Behaviour, public BF::GraphicMaterialView {
public:
    BF::RectSoftAlphaMaskView* mask_parent() const override { return mask.get(); }
    // The interface pointer is cast back to the fake so it can be held by a handle; null stays
    // null and clears the link. IsMask uses this setter to store a soft mask it has looked up.
    void mask_parent(BF::RectSoftAlphaMaskView* m) override { mask = dynamic_cast<FakeSoftMask*>(m); }
    engine::Handle<FakeSoftMask> mask;
};

// Counts how often it is asked, because the answer of IsMask alone does not show whether the
// graphic's own test was reached.
class OwnTest : public engine::Image, public BF::IRaycast {
public:
    bool IsRaycast(Vector2, engine::Camera*) override {
        ++asked;
        return answer;
    }
    bool answer = true;
    int asked = 0;
};

// Adds nothing but the mark, by which IsMask knows a graphic that should search its parents for a
// soft mask.
class FakeEmpty : public engine::Image, public BF::EmptyGraphicMark {};

class UIToolsMask : public enginetest::EngineTest {
public:
    UIToolsMask() {
        // At scale 1 this makes one canvas unit one pixel and puts the centre at (100, 100), so
        // the numbers in the tables can be worked out by hand.
        engine::Screen::SetResolution(200, 200);
        canvasObject = SceneObject::CreateUI("Canvas");
        canvas = canvasObject->AddComponent<engine::Canvas>();
        Frame();
    }
    // The resolution is global, so it is set back for the tests that follow.
    ~UIToolsMask() override { engine::Screen::SetResolution(1280, 720); }

    // A centred element of size s x s under parent (the canvas when null).
    SceneObject* Box(SceneObject* parent, float s, const char* name = "Box") {
        SceneObject* go = SceneObject::CreateUI(name);
        // Passing false keeps the local placement, which leaves the box centred on its parent. A
        // size of 100 then covers 50..150 on the screen, and a size of 200 all of it.
        go->transform()->SetParent((parent ? parent : canvasObject)->transform(), false);
        static_cast<engine::RectTransform*>(go->transform())->sizeDelta(Vector2(s, s));
        return go;
    }
    template <class T>
    T* Add(SceneObject* go) {
        return go->AddComponent<T>();
    }

    SceneObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
    testsupport::LogCapture log;
};

const Vector2 kInside{100, 100};  // inside every centred box
const Vector2 kCorner{10, 10};    // inside the 200 box only

TEST_F(UIToolsMask, IsInRectWalksTheEnabledParents) {
    auto* inner = Add<FakeSoftMask>(Box(nullptr, 100, "inner"));  // 50..150
    // The mask named outer is the smaller one, and both sit directly under the canvas. The point
    // (60, 60) lies inside inner but outside outer, so it shows whether the linked parent was
    // asked.
    auto* outer = Add<FakeSoftMask>(Box(nullptr, 60, "outer"));   // 70..130
    inner->parent = outer;
    Frame();
    struct Case {
        const char* what;
        bool innerOn, outerOn;
        Vector2 point;
        bool wanted;
    } cases[] = {
        {"a disabled first mask", false, true, kCorner, true},
        {"first mask misses", true, true, kCorner, false},
        {"enabled parent misses", true, true, {60, 60}, false},
        {"disabled parent is not asked", true, false, {60, 60}, true},
        {"both contain", true, true, kInside, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inner->enabled(c.innerOn);
        outer->enabled(c.outerOn);
        // A disabled first mask ends the test with true at once: in that row the point misses the
        // enabled parent as well, yet that parent has no say.
        EXPECT_EQ(BF::UITools::IsInRect(nullptr, inner, c.point), c.wanted);
    }
    // Parents that loop back end the walk.
    inner->enabled(true);
    outer->enabled(true);
    // Each mask now names the other as its parent. The point lies in both, so no miss ends the
    // walk early and it has to notice the repeat itself.
    outer->parent = inner;
    EXPECT_TRUE(BF::UITools::IsInRect(nullptr, inner, kInside));
    // Without a mask there is nothing to limit the point, so the answer is true.
    EXPECT_TRUE(BF::UITools::IsInRect(nullptr, nullptr, kInside));
}

// In spite of its name, IsMask returns true when the point gets through to the graphic. The masks
// come first, and ownAsks shows in which cases the graphic's own test was still reached.
TEST_F(UIToolsMask, IsMaskAsksEveryMaskBeforeTheGraphicsOwnTest) {
    struct Built {
        engine::Graphic* graphic;
        // Points to the same object as graphic when that has its own test. It stays null for a
        // plain image, and the count is then not checked.
        OwnTest* own = nullptr;
    };
    struct Case {
        const char* what;
        Built (*build)(UIToolsMask&);
        Vector2 point;
        bool wanted;
        int ownAsks;
    } cases[] = {
        {"no mask", [](UIToolsMask& t) { return Built{t.Add<engine::Image>(t.Box(nullptr, 200))}; }, kCorner, true, 0},
        {"stencil mask misses, own test would hit",
         [](UIToolsMask& t) {
             SceneObject* m = t.Box(nullptr, 100);
             // The mask covers 50..150 and the graphic the whole screen, so (10, 10) is on the
             // graphic but outside the mask. The own test would say yes, and zero asks prove that
             // it was not reached.
             t.Add<engine::Mask>(m);
             auto* g = t.Add<OwnTest>(t.Box(m, 200));
             return Built{g, g};
         },
         kCorner, false, 0},
        {"a disabled stencil mask is passed",
         [](UIToolsMask& t) {
             SceneObject* m = t.Box(nullptr, 100);
             t.Add<engine::Mask>(m)->enabled(false);
             auto* g = t.Add<OwnTest>(t.Box(m, 200));
             return Built{g, g};
         },
         kCorner, true, 1},
        {"the outer of two stencil masks misses",
         [](UIToolsMask& t) {
             SceneObject* outer = t.Box(nullptr, 100);
             t.Add<engine::Mask>(outer);
             // The inner mask contains the corner and the outer one does not, so the search must
             // go on past the first mask that lets the point through.
             SceneObject* inner = t.Box(outer, 200);
             t.Add<engine::Mask>(inner);
             return Built{t.Add<engine::Image>(t.Box(inner, 200))};
         },
         kCorner, false, 0},
        {"inside the stencil mask",
         [](UIToolsMask& t) {
             SceneObject* m = t.Box(nullptr, 100);
             t.Add<engine::Mask>(m);
             auto* g = t.Add<OwnTest>(t.Box(m, 200));
             return Built{g, g};
         },
         kInside, true, 1},
        {"rect clip misses",
         [](UIToolsMask& t) {
             SceneObject* m = t.Box(nullptr, 100);
             t.Add<engine::RectMask2D>(m);
             return Built{t.Add<engine::Image>(t.Box(m, 200))};
         },
         kCorner, false, 0},
        {"the material's soft mask misses",
         [](UIToolsMask& t) {
             auto* soft = t.Add<FakeSoftMask>(t.Box(nullptr, 100));
             // The graphic is a sibling of the soft mask and not its child, so the material's link
             // is the only thing that joins them.
             SceneObject* go = t.Box(nullptr, 200);
             auto* g = t.Add<OwnTest>(go);
             t.Add<FakeMaterial>(go)->mask = soft;
             return Built{g, g};
         },
         kCorner, false, 0},
        {"the soft mask decides, not the own test",
         [](UIToolsMask& t) {
             auto* soft = t.Add<FakeSoftMask>(t.Box(nullptr, 100));
             SceneObject* go = t.Box(nullptr, 200);
             auto* g = t.Add<OwnTest>(go);
             // The own test would refuse, yet true is expected: once a soft mask has accepted the
             // point, its answer is final.
             g->answer = false;
             t.Add<FakeMaterial>(go)->mask = soft;
             return Built{g, g};
         },
         kInside, true, 0},
        {"a disabled material leaves the own test",
         [](UIToolsMask& t) {
             auto* soft = t.Add<FakeSoftMask>(t.Box(nullptr, 100));
             SceneObject* go = t.Box(nullptr, 200);
             auto* g = t.Add<OwnTest>(go);
             g->answer = false;
             auto* m = t.Add<FakeMaterial>(go);
             m->mask = soft;
             // The mask link is still set, but a disabled material is passed over, so the refusal
             // of the own test becomes the result.
             m->enabled(false);
             return Built{g, g};
         },
         kInside, false, 1},
        {"only the invisible graphic looks its soft mask up",
         [](UIToolsMask& t) {
             SceneObject* area = t.Box(nullptr, 100);
             t.Add<FakeSoftMask>(area);
             SceneObject* go = t.Box(area, 200);
             // The material has no mask set and the image lacks the EmptyGraphicMark, so the soft
             // mask on its parent goes unnoticed and the corner gets through.
             t.Add<FakeMaterial>(go);
             return Built{t.Add<engine::Image>(go)};
         },
         kCorner, true, 0},
        {"own test misses",
         [](UIToolsMask& t) {
             auto* g = t.Add<OwnTest>(t.Box(nullptr, 200));
             g->answer = false;
             return Built{g, g};
         },
         kCorner, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built b = c.build(*this);
        Frame();
        EXPECT_EQ(BF::UITools::IsMask(nullptr, b.graphic, c.point), c.wanted);
        if (b.own) {
            EXPECT_EQ(b.own->asked, c.ownAsks);
        }
        // The objects must go at once. A deferred destruction would leave the child count
        // unchanged within this loop, which would then not end.
        while (canvasObject->transform()->childCount() > 0)
            engine::Object::DestroyImmediate(canvasObject->transform()->GetChild(0)->sceneObject());
    }
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(UIToolsMask, TheInvisibleGraphicRemembersItsSoftMask) {
    SceneObject* area = Box(nullptr, 100);
    auto* soft = Add<FakeSoftMask>(area);
    SceneObject* go = Box(area, 200);
    auto* material = Add<FakeMaterial>(go);
    auto* empty = Add<FakeEmpty>(go);
    Frame();
    // The material starts with no mask. This first call finds the one on the parent, stores it in
    // the material and then judges the corner by it.
    EXPECT_FALSE(BF::UITools::IsMask(nullptr, empty, kCorner));
    EXPECT_EQ(material->mask.get(), soft);
    EXPECT_TRUE(BF::UITools::IsMask(nullptr, empty, kInside));
    // Kept: moved away from the mask, the graphic still answers by it.
    go->transform()->SetParent(canvasObject->transform(), true);
    Frame();
    // A fresh search would find no soft mask above the graphic now and let the corner through, so
    // false can only come from the stored link.
    EXPECT_FALSE(BF::UITools::IsMask(nullptr, empty, kCorner));
}

TEST_F(UIToolsMask, FollowScreenPositionKeepsTheElementOnScreen) {
    SceneObject* panel = Box(nullptr, 200, "Panel");
    SceneObject* tip = Box(panel, 40, "Tip");
    auto* rt = static_cast<engine::RectTransform*>(tip->transform());
    // Box makes squares; unequal sides give different margins, 20 across and 10 up, so mixed-up
    // axes would show.
    rt->sizeDelta(Vector2(40, 20));
    Frame();
    struct Case {
        float scale;
        Vector2 point, wanted;
    } cases[] = {
        {1, {100, 100}, {100, 100}},
        {1, {5, 195}, {20, 190}},    // half the size from each edge
        {1, {199, 1}, {180, 10}},
        {2, {5, 195}, {40, 180}},    // 40 x 20 canvas units are 80 x 40 pixels
    };
    for (const Case& c : cases) {
        // At scale 2 the tip's half size is 40 x 20 pixels. The point (5, 195) is therefore moved
        // to x = 40 and y = 200 - 20 = 180.
        canvas->scaleFactor(c.scale);
        Frame();
        BF::UITools::FollowScreenPosition(canvas, rt, c.point);
        EXPECT_NEAR(rt->position().x, c.wanted.x, 1e-3f);
        EXPECT_NEAR(rt->position().y, c.wanted.y, 1e-3f);
    }
    // A null canvas or element is accepted and ends the call; these two lines only check that it
    // returns.
    BF::UITools::FollowScreenPosition(nullptr, rt, kInside);
    BF::UITools::FollowScreenPosition(canvas, nullptr, kInside);
}

}  // namespace
