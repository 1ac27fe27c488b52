// Rect geometry on canvases: rects from the parent, corners, screen
// conversions on overlay and camera canvases, the canvas scaler, canvas
// roles when nested.
#include <cmath>

#include "UiFixture.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/CanvasScaler.h"
#include "engine/ui/canvas/RectTransformUtility.h"

namespace {

using namespace engine;
using uitest::UiTest;

// Checks rect geometry against numbers worked out by hand, mostly for a 1920 x 1080 screen: rects
// from anchors, world corners, scale factors, and conversions between screen and local points.
// Frame() gives a root canvas its size, scale and place, so the tests run one before they read the
// root's rect. Child rects follow from the parent when asked for and need no further frame. A null
// camera in the conversions stands for an overlay canvas, where world units are screen pixels.
class RectCanvas : public UiTest {
protected:
    RectCanvas() { Screen::SetResolution(1920, 1080); }
};

// Uses EXPECT, so one call reports every axis that is off.
void ExpectNear(Vector3 a, Vector3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

TEST_F(RectCanvas, ChildRectsCornersAndScreenRoundTripsAtHalfScale) {
    Canvas* canvas = MakeCanvas();
    canvas->scaleFactor(0.5f);
    Frame();
    auto* root = static_cast<RectTransform*>(canvas->transform());
    // At scale 0.5 the root spans twice the screen in canvas units.
    EXPECT_EQ(root->rect().size(), Vector2(3840, 2160));
    EXPECT_EQ(root->localScale(), Vector3(0.5f, 0.5f, 0.5f));

    // Size is the anchor span times the parent plus sizeDelta, and the pivot sets where the rect
    // starts. For "stretched", 3840 - 40 = 3800 and 2160 - 60 = 2100, starting at -1900, -1050
    // with a centred pivot. The anchored position moves the element but stays out of its rect,
    // which is measured from the pivot.
    struct Case {
        const char* name;
        Vector2 anchorMin, anchorMax, sizeDelta, anchored, pivot;
        Rect rect;
    } cases[] = {
        {"stretched", {0, 0}, {1, 1}, {-40, -60}, {-10, -10}, {0.5f, 0.5f}, {-1900, -1050, 3800, 2100}},
        {"pivot top left", {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {0, 1}, {0, -100, 200, 100}},
        {"stretched across", {0, 0.5f}, {1, 0.5f}, {-100, 50}, {0, 0}, {0.5f, 0.5f}, {-1870, -25, 3740, 50}},
    };
    for (const Case& c : cases) {
        RectTransform* rt = Child(canvas, c.name);
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->sizeDelta = c.sizeDelta;
        rt->anchoredPosition = c.anchored;
        EXPECT_EQ(rt->rect(), c.rect) << c.name;
    }

    // Corners bottom-left, top-left, top-right, bottom-right, in screen pixels.
    RectTransform* rt = Child(canvas, "corners", {200, 100});
    // The pivot, now the top left corner, sits at the screen centre 960, 540. At half scale 200 x
    // 100 units cover 100 x 50 pixels to the right of it and below.
    rt->pivot = Vector2(0, 1);
    auto corners = GetWorldCorners(rt);
    ExpectNear(corners[0], {960, 490, 0}, "bottom left");
    ExpectNear(corners[1], {960, 540, 0}, "top left");
    ExpectNear(corners[2], {1060, 540, 0}, "top right");
    ExpectNear(corners[3], {1060, 490, 0}, "bottom right");

    // Screen -> local -> screen, also with a z scale of 0.
    for (float zScale : {1.0f, 0.0f}) {
        // A z scale of 0 makes the full matrix singular, so the conversion can't rest on a plain
        // matrix inverse.
        rt->localScale(Vector3(1, 1, zScale));
        Vector2 local;
        // The point lies 40 pixels right of the pivot and 40 below it; divided by the scale of 0.5
        // that is 80, -80.
        ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {1000, 500}, nullptr, local));
        EXPECT_NEAR(local.x, 80, 1e-3f);
        EXPECT_NEAR(local.y, -80, 1e-3f);
        Vector2 back = RectTransformUtility::WorldToScreenPoint(nullptr, rt->TransformPoint({local.x, local.y, 0}));
        EXPECT_NEAR(back.x, 1000, 1e-3f);
        EXPECT_NEAR(back.y, 500, 1e-3f);
        EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(rt, {1000, 500}));
        // The right edge is at 1060, so this point misses by 10 pixels.
        EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(rt, {1070, 500}));
    }
}

TEST_F(RectCanvas, PerAxisInversePointsUndoEveryLevelOfShallowAndDeepChains) {
    // Each level moved, turned and scaled unevenly; a world point taken into
    // the deepest level comes back out through the level's own transform.
    for (int depth : {1, 5, 31, 32, 33, 45}) {
        SCOPED_TRACE(depth);
        Transform* t = SceneObject::Create("root")->transform();
        // The root counts as the first level, so only depth - 1 children are added.
        for (int i = 1; i < depth; ++i) {
            Transform* child = SceneObject::Create("level")->transform();
            child->SetParent(t, false);
            t = child;
        }
        int i = 0;
        // Walks from the deepest level up to the root, so i = 0 is the deepest one.
        for (Transform* p = t; p; p = p->parent(), ++i) {
            p->localPosition({float(i % 3), float(i % 5) * 0.5f, float(i % 2)});
            // Turns combined with uneven scales add up to shear, which no single position,
            // rotation and scale can express. The inverse therefore has to be right at each level,
            // not just for the chain's totals.
            p->localRotation(Quaternion::Euler(0, 0, float(i * 7 % 40)));
            p->localScale({i % 2 ? 1.02f : 0.97f, i % 3 ? 0.99f : 1.03f, 1});
        }
        const Vector3 world(3, -2, 0.5f);
        const Vector3 local = RectTransformUtility::InverseTransformPointPerAxis(t, world);
        ExpectNear(t->TransformPoint(local), world, "back out");
        // Destroying from the root takes the whole chain, so the next depth starts afresh.
        Object::DestroyImmediate(t->root()->sceneObject());
    }
}

TEST_F(RectCanvas, CameraCanvasFillsTheViewAtPlaneDistanceAndConvertsBack) {
    auto* camGo = SceneObject::Create("Camera");
    auto* cam = camGo->AddComponent<Camera>();
    // With a 60 degree view, 10 units away, the visible height is 2 x 10 x tan 30 = 11.55 units.
    // The canvas is scaled down to that while its rect stays in pixels.
    cam->fieldOfView(60);
    Canvas* canvas = MakeCanvas("Canvas", RenderMode::ScreenSpaceCamera);
    canvas->worldCamera(cam);
    canvas->planeDistance(10);
    Frame();
    auto* root = static_cast<RectTransform*>(canvas->transform());
    EXPECT_EQ(root->rect().size(), Vector2(1920, 1080));
    ExpectNear(root->position(), {0, 0, 10}, "on the plane");

    RectTransform* rt = Child(canvas, "button", {200, 100}, {300, -200});
    // The element's centre shows where the overlay would put it.
    Vector2 centre = RectTransformUtility::WorldToScreenPoint(cam, rt->position());
    EXPECT_NEAR(centre.x, 960 + 300, 0.05f);
    EXPECT_NEAR(centre.y, 540 - 200, 0.05f);
    Vector2 local;
    // The button's centre shows at 1260, 340, so this point is 40 right of it and 20 above. The
    // pivot is in the middle, which makes these the local coordinates.
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {1300, 360}, cam, local));
    EXPECT_NEAR(local.x, 40, 0.05f);
    EXPECT_NEAR(local.y, 20, 0.05f);
    Vector3 world;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, {1300, 360}, cam, world));
    // The hit lies on the canvas plane, so its z is the plane distance.
    EXPECT_NEAR(world.z, 10, 1e-3f);

    // Without its camera the canvas is placed as an overlay.
    canvas->worldCamera(nullptr);
    Frame();
    ExpectNear(root->position(), {960, 540, 0}, "as overlay");
    // Only the placement falls back; the mode still reads as it was set.
    EXPECT_EQ(canvas->renderMode(), RenderMode::ScreenSpaceCamera);
}

// A pooled canvas that carries its own camera as a child (the panels' set-up):
// placing it in front of that camera would move both every frame.
TEST_F(RectCanvas, CanvasCarryingItsOwnCameraStaysWhereItsOwnerPutIt) {
    auto* panelRoot = SceneObject::CreateUI("PanelRoot");
    Canvas* canvas = MakeCanvas("PanelCanvas", RenderMode::ScreenSpaceCamera);
    canvas->transform()->SetParent(panelRoot->transform(), false);
    auto* camGo = SceneObject::Create("Camera");
    camGo->transform()->SetParent(canvas->transform(), false);
    // The camera hangs below the canvas, so whatever moves the canvas moves the camera with it.
    camGo->transform()->localPosition({0, 0, -1000});
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographic(true);
    canvas->worldCamera(cam);
    for (float depth : {11.0f, 12.0f}) {
        canvas->transform()->localPosition({0, 0, -depth * 100});
        Frame();
        // Taken after the first frame, as the reference for the hundred that follow. Even a small
        // shift per frame would add up and show.
        const Vector3 placed = canvas->transform()->localPosition(), seen = cam->transform()->position();
        EXPECT_FLOAT_EQ(placed.z, -depth * 100) << "depth " << depth;
        for (int i = 0; i < 100; ++i) Frame();
        ExpectNear(canvas->transform()->localPosition(), placed, "canvas after 100 frames");
        ExpectNear(cam->transform()->position(), seen, "camera after 100 frames");
    }
    // Still sized and scaled to fill its camera's view.
    auto* root = static_cast<RectTransform*>(canvas->transform());
    EXPECT_EQ(root->rect().size(), Vector2(1920, 1080));
    // An orthographic view is twice orthographicSize high, and 1080 canvas units have to fill it.
    const float s = 2.0f * cam->orthographicSize() / 1080.0f;
    EXPECT_NEAR(root->localScale().x, s, 1e-6f);
    Vector2 centre = RectTransformUtility::WorldToScreenPoint(cam, root->position());
    EXPECT_NEAR(centre.x, 960, 0.05f);
    EXPECT_NEAR(centre.y, 540, 0.05f);
}

TEST_F(RectCanvas, ScalerFactorsForReferenceResolution) {
    using M = CanvasScaler::ScreenMatchMode;
    // For 1080 x 1920 the ratios to the reference are 1080 / 1280 = 0.84375 and 1920 / 720 =
    // 2.6667. Expand takes the smaller and Shrink the larger. A match of 0.5 blends them as a
    // geometric mean, the root of 2.25 = 1.5, where a plain average would give 1.755.
    struct Case {
        int w, h;
        M mode;
        float match, factor;
    } cases[] = {
        {1920, 1080, M::MatchWidthOrHeight, 0, 1.5f},      {1920, 1080, M::MatchWidthOrHeight, 0.5f, 1.5f},
        {1920, 1080, M::MatchWidthOrHeight, 1, 1.5f},      {1080, 1920, M::MatchWidthOrHeight, 0, 0.84375f},
        {1080, 1920, M::MatchWidthOrHeight, 0.5f, 1.5f},   {1080, 1920, M::MatchWidthOrHeight, 1, 2.6666667f},
        {1080, 1920, M::Expand, 0, 0.84375f},              {1080, 1920, M::Shrink, 0, 2.6666667f},
    };
    Canvas* canvas = MakeCanvas();
    auto* scaler = canvas->sceneObject()->AddComponent<CanvasScaler>();
    scaler->m_UiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler->m_ReferenceResolution = Vector2(1280, 720);
    auto* root = static_cast<RectTransform*>(canvas->transform());
    for (const Case& c : cases) {
        Screen::SetResolution(c.w, c.h);
        scaler->m_ScreenMatchMode = c.mode;
        scaler->m_MatchWidthOrHeight = c.match;
        Frame();
        EXPECT_NEAR(canvas->scaleFactor(), c.factor, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
        // Whatever the factor, the root still covers the screen: at 0.84375 it is 1280 units wide,
        // which is 1080 pixels.
        EXPECT_NEAR(root->rect().width * canvas->scaleFactor(), float(c.w), 0.01f);
        EXPECT_NEAR(root->rect().height * canvas->scaleFactor(), float(c.h), 0.01f);
    }
    // Constant pixel size takes the scaler's own factor.
    scaler->m_UiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    // The portrait screen and match settings of the last case are still in place and must no
    // longer count.
    scaler->m_ScaleFactor = 2;
    Frame();
    EXPECT_EQ(canvas->scaleFactor(), 2.0f);
}

TEST_F(RectCanvas, NestedCanvasReportsItsRootsModeCameraAndScale) {
    auto* cam = SceneObject::Create("Camera")->AddComponent<Camera>();
    Canvas* root = MakeCanvas("Root", RenderMode::ScreenSpaceCamera);
    root->worldCamera(cam);
    root->scaleFactor(2);
    RectTransform* mid = Child(root, "Mid");
    Canvas* nested = mid->sceneObject()->AddComponent<Canvas>();
    // The nested canvas is given a mode of its own, yet the checks below read the root's mode,
    // camera and scale.
    nested->renderMode(RenderMode::WorldSpace);
    EXPECT_FALSE(nested->isRootCanvas());
    EXPECT_EQ(nested->rootCanvas(), root);
    EXPECT_EQ(nested->renderMode(), RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(nested->worldCamera(), cam);
    EXPECT_EQ(nested->scaleFactor(), 2.0f);
    EXPECT_EQ(nested->sortingCanvas(), root);
    // Sorting is the exception: from here on the nested canvas sorts by itself.
    nested->overrideSorting(true);
    nested->sortingOrder(7);
    EXPECT_EQ(nested->sortingCanvas(), nested);
    EXPECT_EQ(nested->sortingOrder(), 7);
    Frame();
    // Render order is a place in the sequence, not the sorting order: the nested canvas has 7 but
    // comes second, at 1.
    EXPECT_EQ(root->renderOrder(), 0);
    EXPECT_EQ(nested->renderOrder(), 1);
}

}  // namespace
