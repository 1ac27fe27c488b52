// Debug lines and backgrounds: the dashed line's texture, scale and
// marching offset, the polylines of the debug overlay, and the parallax
// background under a fake scene camera.
#include <gtest/gtest.h>

#include "TextureMeshFixture.h"
#include "engine/render/Gizmos.h"
#include "engine/render/LineStrip.h"
#include "engine/system/Screen.h"
#include "engine/tween/Tween.h"
#include "scene/DrawGizmosAction.h"
#include "scene/LineHeler.h"
#include "scene/SceneBG.h"
#include "scene/SceneCamera.h"
#include "scene/TextureRenderer.h"

namespace {

using engine::Vector2;
using engine::Vector3;

// Time stands still here until Seconds is called. The destructor kills running tweens before it
// gives the driver back to automatic updates, so none runs on into a later test.
class DebugLines : public texmeshtest::TextureMeshTest {
protected:
    DebugLines() { engine::TweenDriver::SetManualUpdate(true); }
    ~DebugLines() override {
        engine::TweenDriver::KillAll();
        engine::TweenDriver::SetManualUpdate(false);
    }
    static void Seconds(float s) { engine::TweenDriver::Instance()->ManualUpdate(s, s); }
};

TEST_F(DebugLines, TheDefaultTextureIsOneDashWithAGapOnEachSide) {
    engine::Texture2D* t = BF::LineHeler::DefaultTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 100);
    EXPECT_EQ(t->height(), 10);
    // Rows 0 and 9 are the first and last of the ten; columns 21 to 79 make a dash of 59 opaque
    // pixels.
    for (int y : {0, 9}) {
        EXPECT_EQ(t->GetPixel(20, y).a, 0) << y;
        EXPECT_EQ(t->GetPixel(21, y).a, 1) << y;
        EXPECT_EQ(t->GetPixel(79, y), engine::Color(1, 1, 1, 1)) << y;
        EXPECT_EQ(t->GetPixel(80, y).a, 0) << y;
        EXPECT_EQ(t->GetPixel(0, y).a, 0) << y;
    }
    EXPECT_EQ(BF::LineHeler::DefaultTexture(), t);
}

TEST_F(DebugLines, ALineHasFiveDashesAUnitAndTheyMarchUntilDestroyed) {
    auto h = BF::LineHeler::CreateLine({0, 0}, {2, 0}, -0.5f);
    engine::LineStrip* line = h->line.get();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->sceneObject()->name(), "TeamObject.CreateLine");
    EXPECT_EQ(line->points, (std::vector<Vector3>{{0, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ(line->width(), 1);
    EXPECT_TRUE(line->continuous);
    EXPECT_EQ(line->color, engine::Color::white());
    EXPECT_EQ(line->texture(), BF::LineHeler::DefaultTexture());
    EXPECT_EQ(line->transform()->localPosition(), Vector3(0, 0, -0.5f));
    engine::Material* mat = line->sharedMaterial();
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->shader()->name(), "Unlit/TransparentEx");
    // Five dashes a unit over a length of 2 give a scale of 10; the line of length 1 below gets 5.
    EXPECT_EQ(mat->mainTextureScale(), Vector2(10, 1));
    EXPECT_EQ(mat->mainTextureOffset(), Vector2(0, 0));
    // 0 to -3000 over 3000 s, the tweens' default ease on the way.
    Seconds(1500);
    // Linear progress would give exactly -1500 here. The bounds are loose because the ease may
    // shift the value at half time.
    const float half = mat->mainTextureOffset().x;
    EXPECT_LT(half, -1000);
    EXPECT_GT(half, -3000);
    EXPECT_EQ(mat->mainTextureOffset().y, 0);
    // Taken while the material lives: after Destroy the raw pointer mat must not be read, but the
    // handle can still tell that the object is gone.
    engine::Handle<engine::Material> weak(mat);
    h->Destroy();
    EXPECT_FALSE(h->line);
    EXPECT_FALSE(h->anim.IsActive());
    EXPECT_FALSE(weak);  // the line's own material went with it
    Seconds(100);
    h->Destroy();  // twice: nothing
    // Left alone, a line ends at -3000.
    auto h2 = BF::LineHeler::CreateLine({0, 0}, {1, 0}, 0);
    engine::Material* m2 = h2->line->sharedMaterial();
    EXPECT_EQ(m2->mainTextureScale(), Vector2(5, 1));
    Seconds(3000);
    EXPECT_EQ(m2->mainTextureOffset(), Vector2(-3000, 0));
    h2->Destroy();
}

TEST_F(DebugLines, PolylinesAreDrawnLastToFirstAndANullAnswerDropsItsCallback) {
    engine::Gizmos::isEditor(true);
    engine::Gizmos::Clear();
    int nullCalls = 0;
    BF::DrawGizmosAction::Add([] { return BF::DrawGizmosAction::Points{{{0, 0, 5}, {1, 0, 5}, {1, 2, 5}}}; });
    // This callback stands between the two others, so dropping it during a draw must not make the
    // walk miss a neighbour.
    BF::DrawGizmosAction::Add([&]() -> BF::DrawGizmosAction::Points {
        ++nullCalls;
        return std::nullopt;
    });
    BF::DrawGizmosAction::Add([] { return BF::DrawGizmosAction::Points{{{7, 7, 0}}}; });
    BF::DrawGizmosAction* d = BF::DrawGizmosAction::Instance();
    ASSERT_NE(d, nullptr);
    d->OnDrawGizmos();
    d->OnDrawGizmos();
    EXPECT_EQ(nullCalls, 1);
    EXPECT_EQ(d->funcs.size(), 2u);
    using K = engine::Gizmos::Kind;
    const auto& s = engine::Gizmos::shapes();
    // Per draw: two lines and three spheres, all at z 1; one point draws nothing.
    ASSERT_EQ(s.size(), 10u);
    // A line to the second point, a sphere at both its ends, then a line and one sphere for the
    // further point, so a shared corner gets no second sphere. The z of 5 given above is replaced
    // by 1.
    const std::vector<std::pair<K, Vector3>> first = {{K::Line, {0, 0, 1}},
                                                      {K::Sphere, {0, 0, 1}},
                                                      {K::Sphere, {1, 0, 1}},
                                                      {K::Line, {1, 0, 1}},
                                                      {K::Sphere, {1, 2, 1}}};
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(s[i].kind, first[i].first) << i;
        EXPECT_EQ(s[i].from, first[i].second) << i;
    }
    EXPECT_EQ(s[0].to, Vector3(1, 0, 1));
    EXPECT_FLOAT_EQ(s[1].radius, 0.1f);
    engine::Gizmos::Clear();
    engine::Gizmos::isEditor(false);
    BF::DrawGizmosAction::ReleaseInstance();
}

// Answers for the scene camera from fields the tests set. The view is fixed at 20 x 10, so within
// the default range of 40 x 20 the camera's centre can run from 10 to 30 in x and from 5 to 15 in
// y.
class FakeCamera final : public BF::ISceneCamera {
public:
    engine::Camera* cam = nullptr;
    Vector3 at;
    BF::xRect range{0, 0, 40, 20};
    bool target = true;
    bool active() override { return true; }
    engine::Camera* mainCamera() override { return cam; }
    Vector3 position() override { return at; }
    Vector2 viewPort2SceneSize() override { return {20, 10}; }
    bool hasCameraTarget() override { return target; }
    bool mapRangeRect(BF::xRect& rect) override {
        rect = range;
        return true;
    }
};

class Backgrounds : public texmeshtest::TextureMeshTest {
protected:
    FakeCamera fake;
    // Member initialisers run before the constructor body, so these hold the state from before the
    // fixture changes it. The destructor must put the slot back, because the installed lambda
    // holds this.
    std::function<BF::ISceneCamera*()> saved = BF::SceneCameraSlot::current;
    int32_t screenW = engine::Screen::width(), screenH = engine::Screen::height();

    Backgrounds() {
        engine::Screen::SetResolution(200, 100, false);  // aspect 2: a view of 20 x 10 at size 5
        fake.cam = MakeCamera({0, 0, 0, 1});
        fake.cam->orthographicSize(5);
        BF::SceneCameraSlot::current = [this] { return &fake; };
    }
    ~Backgrounds() override {
        BF::SceneCameraSlot::current = saved;
        engine::Screen::SetResolution(screenW, screenH, false);
    }
    BF::SceneBG* Background(int w, int h, float z = 3) {
        auto* go = engine::SceneObject::Create("bg");
        go->transform()->localPosition({0, 0, z});
        // The renderer gets its size before SceneBG is added, because adding SceneBG already
        // enlarges that size.
        auto* tr = go->AddComponent<BF::TextureRenderer>();
        tr->width = w;
        tr->height = h;
        return go->AddComponent<BF::SceneBG>();
    }
};

TEST_F(Backgrounds, TheTextureIsDrawnLargerAndItsWorldSizeKept) {
    BF::SceneBG* bg = Background(1000, 500);
    // The pixels grow by 1.2, while the world size stays that of the given picture: 1000 / 100 =
    // 10 by 500 / 100 = 5.
    EXPECT_EQ(bg->renderer->width, 1200);
    EXPECT_EQ(bg->renderer->height, 600);
    EXPECT_FLOAT_EQ(bg->width, 10);
    EXPECT_FLOAT_EQ(bg->height, 5);
}

TEST_F(Backgrounds, ThePictureFollowsTheCameraWithinItsRange) {
    // 40 x 20 units drawn 48 x 24: its edges meet the view's at the range's.
    BF::SceneBG* bg = Background(4000, 2000);
    struct Case {
        Vector3 camera, local;
    } cases[] = {
        {{10, 5, 0}, {0, 0, 3}},     // the range's lower-left end: the picture's corner at the view's
        {{30, 15, 0}, {-8, -4, 3}},  // the upper-right end: 48 - 10 = 38 under 30
        {{20, 10, 0}, {-4, -2, 3}},  // the middle: the picture's middle under the camera
    };
    // At camera x 20 the view's left edge is 10, half of the 40 - 20 units it can travel, so half
    // of the picture's spare width lies to its left: 10 - 0.5 * (48 - 20) = -4.
    for (const Case& k : cases) {
        fake.at = k.camera;
        bg->LateUpdateNow();
        EXPECT_EQ(bg->transform()->localPosition(), k.local) << k.camera.x;
    }
    // The registered late step does the same.
    fake.at = {10, 5, 0};
    Step();
    EXPECT_EQ(bg->transform()->localPosition(), Vector3(0, 0, 3));
}

TEST_F(Backgrounds, WithoutRoomOrTargetThePictureKeepsItsPlace) {
    BF::SceneBG* bg = Background(4000, 2000);
    fake.at = {20, 10, 0};
    bg->LateUpdateNow();
    // A range no wider than the view: x stays, y still follows.
    fake.range = BF::xRect(0, 0, 20, 20);
    // In x the view has 20 - 20 = 0 units to travel, so there is no share to compute and -4 stays
    // from the first update. In y its lower edge is 10, the whole way: 10 - (24 - 10) = -4.
    fake.at = {10, 15, 0};
    bg->LateUpdateNow();
    EXPECT_EQ(bg->transform()->localPosition(), Vector3(-4, -4, 3));
    fake.target = false;
    fake.at = {0, 0, 0};
    bg->LateUpdateNow();
    EXPECT_EQ(bg->transform()->localPosition(), Vector3(-4, -4, 3));
}

}  // namespace
