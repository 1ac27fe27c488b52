// Popup placement beside the press point and border markers towards scene positions.
#include <cmath>

#include "ScreenAdaptFixture.h"
#include "app/host/App.h"
#include "camera/CameraManager.h"
#include "engine/math/Quaternion.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/layout/Text.h"
#include "ui/screen/RectRange.h"

namespace screentest {
namespace {

using BF::MatchPosition;
using BF::TowardTarget;
using engine::Vector3;

class Popups : public ScreenTest {
protected:
    Popups() {
        SetScreen(1920, 1080);
        canvas = MakeCanvas();
    }
    // An inactive popup of this size.
    MatchPosition* Popup(Vector2 size) {
        SceneObject* go = UI("Tip", canvas->transform());
        go->SetActive(false);
        Rt(go)->sizeDelta = size;
        return go->AddComponent<MatchPosition>();
    }
    // Shows the popup for a press at `press`; placed one frame later.
    Vector2 Show(MatchPosition* p, Vector3 press) {
        MatchPosition::SetNextAnchoredPosition(press);
        p->sceneObject()->SetActive(true);
        EXPECT_EQ(Rt(p)->anchoredPosition(), Vector2(10000, 0));  // out of sight while laid out
        Step();
        return Rt(p)->anchoredPosition();
    }
    engine::Canvas* canvas;
};

TEST_F(Popups, PlacedAtThePressPointAndKeptOnScreen) {
    struct Case {
        Vector3 press;
        Vector2 expected;
        const char* what;
    } cases[] = {
        {{960, 540, 0}, {100, -50}, "top-left corner at the centre"},
        {{1900, 540, 0}, {860, -50}, "right edge on the screen edge"},
        {{960, 50, 0}, {100, -490}, "bottom on the screen bottom"},
        {{960, 1100, 0}, {100, 490}, "top on the screen top"},
    };
    MatchPosition* p = Popup({200, 100});
    for (const Case& c : cases) {
        EXPECT_EQ(Show(p, c.press), c.expected) << c.what;
        EXPECT_EQ(MatchPosition::LastBorder.Center, Vector3(c.expected.x, c.expected.y, 0)) << c.what;
        p->sceneObject()->SetActive(false);
    }
    // The offset moves the press point.
    p->m_offset = Vector3(-300, 20, 0);
    EXPECT_EQ(Show(p, {960, 540, 0}), Vector2(-200, -30));
}

TEST_F(Popups, ChainedBesideThePrevious) {
    MatchPosition* first = Popup({200, 100});
    Show(first, {960, 50, 0});  // bottom on the screen bottom: centre (100, -490)
    MatchPosition* second = Popup({200, 140});
    second->basedOnLast = true;
    EXPECT_EQ(Show(second, {0, 0, 0}), Vector2(300, -470));              // 20 above the previous centre
    EXPECT_EQ(MatchPosition::LastBorder.Center, Vector3(100, -490, 0));  // kept

    // Beside it on the left when the right side has no room; tops aligned at the top.
    MatchPosition* top = Popup({200, 100});
    Show(top, {1850, 1080, 0});  // centre (860, 490)
    MatchPosition* once = Popup({300, 140});
    MatchPosition::nextOneTimeBasedOnLast = true;
    EXPECT_EQ(Show(once, {0, 0, 0}), Vector2(760 - 150, 470));
    EXPECT_FALSE(MatchPosition::nextOneTimeBasedOnLast);  // used once
}

TEST_F(Popups, AdvancePressPointIsUsedOnceAndClearedOnDisable) {
    MatchPosition* p = Popup({200, 100});
    Show(p, {960, 540, 0});
    ASSERT_TRUE(p->InputPos.has_value());
    MatchPosition::SetNextAnchoredPosition({0, 0, 0});
    p->MatchLocalPosition();  // the captured point is reused
    EXPECT_EQ(Rt(p)->anchoredPosition(), Vector2(100, -50));

    // A size change places it again from the same point.
    Rt(p)->sizeDelta = Vector2(400, 100);
    EXPECT_EQ(Rt(p)->anchoredPosition(), Vector2(10000, 0));
    Step();
    EXPECT_EQ(Rt(p)->anchoredPosition(), Vector2(200, -50));

    p->sceneObject()->SetActive(false);
    EXPECT_FALSE(p->InputPos.has_value());
    EXPECT_FALSE(MatchPosition::NextInputMousePosition.has_value());
}

TEST_F(Popups, NoCanvasScaleLogsOnceAndLeavesThePopup) {
    SceneObject* go = UI("Loose");
    Rt(go)->anchoredPosition = Vector2(5, 5);
    auto* p = go->AddComponent<MatchPosition>();
    Step();
    p->MatchLocalPosition();
    EXPECT_EQ(Rt(go)->anchoredPosition(), Vector2(10000, 0));
    EXPECT_EQ(log.Errors("MatchPosition"), 1u);
}

// A scene camera whose place and view are set by the test.
class FixedCamera : public BF::CameraManager {
public:
    engine::Vector3 position() const override { return at; }
    engine::Vector2 viewPort2SceneSize() override { return view; }
    engine::Vector3 at{0, 0, 0};
    engine::Vector2 view{16, 9};
};

class Markers : public ScreenTest {
protected:
    Markers() {
        SetScreen(1920, 1080);
        canvas = MakeCanvas();
        SceneObject* cam = UI("Camera");
        camera = cam->AddComponent<FixedCamera>();
        app.currentCamera(BF::ObjectRef<BF::ICamera>(camera));
        SceneObject* root = UI("Marker", canvas->transform());
        Rt(root)->anchorMin = Rt(root)->anchorMax = Vector2(0, 0);
        marker = root->AddComponent<TowardTarget>();
        marker->root = Rt(root);
        SceneObject* arrow = UI("Arrow", root->transform());
        marker->toward = arrow->AddComponent<engine::Image>();
        SceneObject* text = UI("Distance", root->transform());
        label = text->AddComponent<engine::Text>();
        marker->distance = label;
    }
    ~Markers() override { app.currentCamera(nullptr); }
    Vector2 Place() { return marker->root->anchoredPosition(); }

    BF::App app;
    engine::Canvas* canvas;
    FixedCamera* camera;
    TowardTarget* marker;
    engine::Text* label;
};

TEST_F(Markers, HiddenInViewPointingOutOfView) {
    marker->worldPosition = Vector2(3, 2);
    Step();
    EXPECT_EQ(Place(), Vector2(-10000, -10000));

    // The target alone moving is seen only at the next camera move.
    marker->worldPosition = Vector2(100, 0);
    Step();
    EXPECT_EQ(Place(), Vector2(-10000, -10000));
    camera->at = Vector3(0.5f, 0, -10);
    Step();
    EXPECT_EQ(Place(), Vector2(1920 - 65, 540));
    EXPECT_EQ(label->GetText(), "99米");
    EXPECT_NEAR(marker->toward->transform()->localEulerAngles().z, 360 - 41.5f, 0.01f);

    // Beside a registered range.
    auto* range = Box(canvas->transform(), {900, 0}, {240, 200}, "Panel")
                      ->sceneObject()
                      ->AddComponent<BF::UISingleRectRange>();
    range->X = BF::RectRangeBase::AlterType::Sub;
    range->Y = BF::RectRangeBase::AlterType::Null;
    camera->view = Vector2(16, 10);  // a zoom
    Step();
    EXPECT_EQ(Place(), Vector2(960 + 900 - 120 - 65 - 1, 540));  // left of the range
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Markers, MarkerSizeFollowsTheScaleFactorAndGoneCamerasAreSkipped) {
    canvas->scaleFactor(1.5f);
    engine::Canvas::ForceUpdateCanvases();
    marker->worldPosition = Vector2(0, 100);
    Step();
    // k = trunc(65 x 1.5) = 97: straight up at (960, 1080 - 97) pixels, in canvas units.
    const Vector2 p = Place();
    EXPECT_NEAR(p.x, 960 / 1.5f, 0.01f);
    EXPECT_NEAR(p.y, (1080 - 97) / 1.5f, 0.01f);
    EXPECT_EQ(label->GetText(), "100米");

    engine::Object::DestroyImmediate(camera->sceneObject());
    marker->worldPosition = Vector2(0, -100);
    Step();
    EXPECT_EQ(Place(), p);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST(TowardTargetText, AnglesAndDistances) {
    struct Case {
        Vector2 dir;
        float angle;
    } cases[] = {
        {{1, 0}, 0}, {{0, 1}, 90}, {{-1, 0}, 180}, {{0, -1}, 270}, {{-0.70710678f, -0.70710678f}, 225},
        {{2, 0}, 0}};  // not a unit vector: taken as the edge of the range
    for (const Case& c : cases)
        EXPECT_NEAR(TowardTarget::Angle(c.dir), c.angle, 1e-3f) << c.dir.x << "," << c.dir.y;
    EXPECT_EQ(TowardTarget::ToDistance(999.9f), "999米");
    EXPECT_EQ(TowardTarget::ToDistance(1234), "1.23公里");
    EXPECT_EQ(TowardTarget::ToDistance(1234567), "1,234.57公里");
    EXPECT_EQ(TowardTarget::ToDistance(0), "0米");
    EXPECT_NEAR(TowardTarget::Tan(45), 1.0f, 1e-5f);
    testsupport::LogCapture log;
    EXPECT_EQ(TowardTarget::ToDistance(NAN), "");
    EXPECT_EQ(log.Errors("no distance"), 1u);
}

}  // namespace
}  // namespace screentest
