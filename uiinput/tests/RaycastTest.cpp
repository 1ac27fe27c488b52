// Raycasts: screen bounds, layers, cameras, facing and distance, ordering
// across raycasters, the 2D hit buffer and the module's dump.
#include <gtest/gtest.h>

#include "UiEventFixture.h"
#include "engine/physics/Colliders.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/RectMask2D.h"

namespace uievents {
namespace {

using V = std::vector<std::string>;

// Sends pointer positions through the raycasters and compares the names of the objects hit. Most
// tests call Build for one flavour of raycaster, place graphics with Item, run Frame and then ask
// Hits, which goes through the event system's RaycastAll. The screen is 64 x 64 pixels, so an item
// at {0, 0} lies under the pointer at (32, 32). Changes made between two Hits calls without a
// Frame check that the raycasters read the current state. The 2D physics tests call their
// raycaster directly, and the last test drives the input module through Start and Step.
class RaycastTest : public UiEventTest {
protected:
    V Hits(Vector2 at) {
        auto d = rt::MakeRef<PointerEventData>();
        d->position = at;
        std::vector<RaycastResult> results;
        system->RaycastAll(*d, results);
        V names;
        // The names keep the order RaycastAll returns, so comparing lists checks the sorting as
        // well as the hits. A result without an object shows up as "null".
        for (auto& r : results) names.push_back(r.gameObject ? r.gameObject->name() : "null");
        return names;
    }
};

TEST_F(RaycastTest, ThePointerMayLieOnTheRightAndTopEdgeButNotBeyond) {
    Build(Flavour::Framework);
    Item<void>("Corner", {27, 27}, {20, 20});  // covers screen 49..69 on both axes
    Frame();
    // The graphic reaches to 69, past the 64 pixel screen, so the misses at 65 come from the
    // screen's bounds and not from the graphic's own. At 64 the pointer still counts as inside.
    struct Row {
        Vector2 at;
        bool hit;
    } rows[] = {{{64, 64}, true}, {{65, 60}, false}, {{60, 65}, false}, {{-1, 10}, false}};
    for (const Row& r : rows) EXPECT_EQ(Hits(r.at).size(), r.hit ? 1u : 0u) << r.at.x << "," << r.at.y;
}

TEST_F(RaycastTest, LayerZeroIsHitWhateverTheCameraMask) {
    Build(Flavour::Framework);
    SceneObject* g = Item<void>("G", {0, 0});
    Frame();
    // Layer 5 needs bit 5 (value 32) in the camera's mask, while layer 0 is hit even with an empty
    // mask.
    struct Row {
        int32_t layer, mask;
        bool hit;
    } rows[] = {{0, 0, true}, {5, 0, false}, {5, 1 << 5, true}, {5, ~(1 << 5), false}};
    for (const Row& r : rows) {
        g->layer(r.layer);
        camera->cullingMask(r.mask);
        EXPECT_EQ(Hits({32, 32}).size(), r.hit ? 1u : 0u) << r.layer << " " << r.mask;
    }
}

TEST_F(RaycastTest, AnOverlayCanvasNeedsTheMainCamera) {
    Build(Flavour::Framework);
    Item<void>("G", {0, 0});
    Frame();
    EXPECT_EQ(Hits({32, 32}), (V{"G"}));
    // Nothing but the tag changes between the two checks, so the lost hit comes from there being
    // no main camera.
    camera->sceneObject()->tag("Untagged");
    EXPECT_TRUE(Hits({32, 32}).empty());
}

TEST_F(RaycastTest, AGraphicTurnedAwayIsNotHitEvenOnAnOverlay) {
    Build(Flavour::Framework);
    SceneObject* g = Item<void>("G", {0, 0});
    Frame();
    // A half turn about the vertical axis leaves the graphic over the same pixels, so its facing
    // alone rejects it.
    g->transform()->localEulerAngles({0, 180, 0});
    Frame();
    EXPECT_TRUE(Hits({32, 32}).empty());
}

TEST_F(RaycastTest, AWorldGraphicBehindTheCameraIsNotHit) {
    Build(Flavour::Framework);
    canvas->renderMode(RenderMode::WorldSpace);
    canvas->worldCamera(camera);
    auto* crt = static_cast<RectTransform*>(canvas->transform());
    crt->sizeDelta = {100, 100};
    // At a scale of 0.1 the item's 40 units become 4 in the world, large enough to lie under the
    // centre of the screen.
    crt->localScale({0.1f, 0.1f, 0.1f});
    Item<void>("G", {0, 0}, {40, 40});
    camera->transform()->position({0, 0, -10});
    Frame();
    EXPECT_EQ(Hits({32, 32}), (V{"G"}));
    // The camera looks along +z, so from z = 10 the canvas at z = 0 lies behind it. The projection
    // is orthographic and still puts the graphic at the same pixel, which leaves depth as the
    // reason for the miss.
    camera->transform()->position({0, 0, 10});
    Frame();
    EXPECT_TRUE(Hits({32, 32}).empty());
}

// The raycasters keep their graphics' screen boxes between raycasts: a move,
// a resize, a parent's move and a rect mask show in the very next raycast,
// with no frame between, after many raycasts.
class ScreenBoxTest : public RaycastTest, public ::testing::WithParamInterface<Flavour> {};

TEST_P(ScreenBoxTest, BoxesFollowEveryMoveResizeAndMaskAtOnce) {
    Build(GetParam());
    SceneObject* holder = Child(canvas, "holder", {64, 64})->sceneObject();
    SceneObject* g = Item<void>("G", {0, 0}, {20, 20}, holder->transform());  // covers 22..42
    auto* rt = static_cast<RectTransform*>(g->transform());
    auto* hrt = static_cast<RectTransform*>(holder->transform());
    Frame();
    // Repeated raycasts give the stored boxes time to settle in before anything moves; a box that
    // went stale would show in the checks below.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Hits({32, 32}), (V{"G"}));
    EXPECT_TRUE(Hits({50, 32}).empty());
    rt->anchoredPosition = Vector2(18, 0);  // covers 40..60
    EXPECT_EQ(Hits({50, 32}), (V{"G"}));
    EXPECT_TRUE(Hits({32, 32}).empty());
    rt->sizeDelta = Vector2(60, 20);  // covers 20..80
    EXPECT_EQ(Hits({25, 32}), (V{"G"}));
    hrt->anchoredPosition = Vector2(0, 20);  // and 42..62 upwards
    EXPECT_TRUE(Hits({25, 32}).empty());
    EXPECT_EQ(Hits({25, 50}), (V{"G"}));
    EXPECT_EQ(Hits({60, 50}), (V{"G"}));
    hrt->sizeDelta = Vector2(30, 64);  // the holder covers 17..47 across
    holder->AddComponent<RectMask2D>();
    // x = 60 lies inside the graphic (20..80) but outside the holder's 17..47, so the mask alone
    // removes this hit. The point (25, 50) is inside both.
    EXPECT_TRUE(Hits({60, 50}).empty());
    EXPECT_EQ(Hits({25, 50}), (V{"G"}));
    // The answers must be the same once a frame has processed the new mask.
    Frame();
    EXPECT_TRUE(Hits({60, 50}).empty());
    EXPECT_EQ(Hits({25, 50}), (V{"G"}));
}

// A world canvas: the camera's move alone moves the boxes.
TEST_P(ScreenBoxTest, BoxesFollowTheCameraAtOnce) {
    Build(GetParam());
    canvas->renderMode(RenderMode::WorldSpace);
    canvas->worldCamera(camera);
    auto* crt = static_cast<RectTransform*>(canvas->transform());
    crt->sizeDelta = {100, 100};
    crt->localScale({0.1f, 0.1f, 0.1f});
    Item<void>("G", {0, 0}, {40, 40});  // 4 x 4 units, 6.4 pixels a unit: 19.2..44.8
    camera->transform()->position({0, 0, -10});
    Frame();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Hits({40, 32}), (V{"G"}));
    EXPECT_TRUE(Hits({10, 32}).empty());
    // Two units to the right at 6.4 pixels each shift the picture 12.8 pixels to the left:
    // 19.2..44.8 becomes 6.4..32. The canvas itself does not change, so a box refreshed only on
    // canvas changes would fail here.
    camera->transform()->position({2, 0, -10});  // 6.4..32
    EXPECT_TRUE(Hits({40, 32}).empty());
    EXPECT_EQ(Hits({10, 32}), (V{"G"}));
}

INSTANTIATE_TEST_SUITE_P(Flavours, ScreenBoxTest, ::testing::Values(Flavour::Engine, Flavour::Framework),
                         [](const auto& info) {
                             // Names the runs by flavour instead of by index in the test output.
                             return info.param == Flavour::Engine ? "Engine" : "Framework";
                         });

TEST_F(RaycastTest, CameraDepthBeatsSortingOrderAcrossCanvases) {
    Build(Flavour::Framework);
    canvas->renderMode(RenderMode::ScreenSpaceCamera);
    canvas->worldCamera(camera);
    // The order of 100 would put this canvas first if sorting order were compared before camera
    // depth.
    canvas->sortingOrder(100);
    Item<void>("Low", {0, 0});
    camera->depth(1);

    auto* cam2 = SceneObject::Create("Panel Camera")->AddComponent<Camera>();
    cam2->orthographic(true);
    cam2->depth(5);
    Canvas* top = MakeCanvas("Top", RenderMode::ScreenSpaceCamera);
    top->worldCamera(cam2);
    top->sortingOrder(0);
    top->sceneObject()->AddComponent<BF::GraphicRaycaster>();
    Child(top, "High", {20, 20})->sceneObject()->AddComponent<Image>();
    Frame();
    // Camera depth 5 beats 1, although the sorting orders are 0 against 100.
    EXPECT_EQ(Hits({32, 32}), (V{"High", "Low"}));
    // Depth 0 now lies below the first camera's 1, and the order must flip in the very next
    // raycast.
    cam2->depth(0);
    EXPECT_EQ(Hits({32, 32}), (V{"Low", "High"})) << "equal kinds of raycaster order by camera depth first";
}

TEST_F(RaycastTest, TheEngineRaycasterSkipsANonBlockingGroup) {
    Build(Flavour::Engine);
    SceneObject* g = Item<void>("G", {0, 0});
    auto* group = g->AddComponent<CanvasGroup>();
    Frame();
    EXPECT_EQ(Hits({32, 32}), (V{"G"}));
    // No frame follows: the group's setting has to be read during the raycast itself.
    group->blocksRaycasts(false);
    EXPECT_TRUE(Hits({32, 32}).empty());
}

TEST_F(RaycastTest, Physics2DConsidersAtMostTenHits) {
    Build(Flavour::Framework);
    canvas->renderMode(RenderMode::WorldSpace);
    canvas->worldCamera(camera);
    camera->transform()->position({0, 0, -10});
    std::vector<SceneObject*> items;
    // Twelve items on the same spot are two more than the ten hits the raycaster is expected to
    // ask for.
    for (int i = 0; i < 12; ++i) items.push_back(Item<void>("C" + std::to_string(i), {0, 0}));
    auto* r2d = camera->sceneObject()->AddComponent<UI::Physics2DRaycaster>();
    Frame();
    // Starts at a non-zero value, so the zeros checked at the end prove that the hook below ran
    // and stored a direction.
    Vector2 seenDirection{1, 1};
    int seenMax = 0;
    // The hook is shared by all raycasters of this type, and the replacement refers to this test's
    // local variables. It must be put back before they go out of scope.
    auto previous = UI::Physics2DRaycaster::raycast2D();
    UI::Physics2DRaycaster::raycast2D() = [&](Vector2, Vector2 dir, float length, int32_t, UI::RaycastHit2D* hits,
                                              int maxHits) {
        seenDirection = dir;
        seenMax = maxHits;
        EXPECT_EQ(length, 100.0f);
        int n = 0;
        for (SceneObject* go : items) {
            // Honours the buffer size it is given, so ten entries are written and the last two
            // items are left out.
            if (n == maxHits) break;
            hits[n].collider = Handle<SceneObject>(go);
            ++n;
        }
        return 12;  // more than the buffer: only what fits counts
    };
    auto d = rt::MakeRef<PointerEventData>();
    d->position = {32, 32};
    std::vector<RaycastResult> results;
    // Called directly and not through RaycastAll, which would add the canvas's own graphic hits to
    // the count.
    r2d->Raycast(*d, results);
    UI::Physics2DRaycaster::raycast2D() = previous;
    EXPECT_EQ(seenMax, 10);
    EXPECT_EQ(results.size(), 10u);
    // The camera looks straight along z, so its ray has no x or y part to cast along.
    EXPECT_EQ(seenDirection.x, 0.0f) << "an orthographic camera casts with a zero planar direction";
    EXPECT_EQ(seenDirection.y, 0.0f);
    EXPECT_EQ(r2d->depth(), 0);
}

TEST_F(RaycastTest, Physics2DFindsTheEngineBoxesUnderThePointer) {
    Build(Flavour::Framework);
    canvas->renderMode(RenderMode::WorldSpace);
    canvas->worldCamera(camera);
    camera->transform()->position({0, 0, -10});
    SceneObject* boxed = Item<void>("Boxed", {0, 0});
    // Sits on the same spot without a collider, so it must not appear among the physics hits.
    Item<void>("Bare", {0, 0});
    auto* box = boxed->AddComponent<engine::BoxCollider2D>();
    // So large that the pointer falls inside it whatever the canvas's scale.
    box->size({100000, 100000});
    auto* r2d = camera->sceneObject()->AddComponent<UI::Physics2DRaycaster>();
    Frame();
    // Works like Hits, but asks the 2D raycaster alone; through the event system both graphics
    // would be found by the canvas's raycaster too.
    auto cast = [&] {
        auto d = rt::MakeRef<PointerEventData>();
        d->position = {32, 32};
        std::vector<RaycastResult> results;
        r2d->Raycast(*d, results);
        V names;
        for (auto& r : results) names.push_back(r.gameObject ? r.gameObject->name() : "null");
        return names;
    };
    EXPECT_EQ(cast(), (V{"Boxed"}));
    // A disabled box must drop out at once, with no frame between.
    box->enabled(false);
    EXPECT_TRUE(cast().empty());
}

TEST_F(RaycastTest, TheModuleDumpsEachPointer) {
    Build(Flavour::Framework);
    Item("A", {-16, 0});
    Start();
    // The item is centred 16 pixels left of the middle, at (16, 32), exactly where the mouse goes.
    MouseAt({16, 32});
    Step();
    auto* m = static_cast<BF::StandaloneInputModule*>(module);
    // Asking for an unknown id must not create a pointer either: the dump below lists just -3, -2
    // and -1.
    EXPECT_EQ(m->PointerOverScenelet(7), nullptr) << "an unknown pointer id";
    EXPECT_EQ(m->PointerOverGameObject(-1)->name(), "A");
    EXPECT_TRUE(m->IsPointerOverGameObject(-1, m->PointerOverGameObject(-1)));
    std::string a =
        "Position:(16.0, 32.0)\ndelta:(0.0, 0.0)\neligibleForClick:False\npointerEnter: A\npointerPress: null\n"
        "lastPointerPress: null\npointerDrag: null\nUse Drag Threshold: True\nCurrent Raycast:A\nPress Raycast:null\n";
    // The other two mouse pointers share the position and the current raycast, but pointerEnter
    // stays null for them: only pointer -1 enters the object.
    std::string other =
        "Position:(16.0, 32.0)\ndelta:(0.0, 0.0)\neligibleForClick:False\npointerEnter: null\npointerPress: null\n"
        "lastPointerPress: null\npointerDrag: null\nUse Drag Threshold: True\nCurrent Raycast:A\nPress Raycast:null\n";
    // The dump lists the pointers by ascending id, so -1 comes last.
    EXPECT_EQ(m->toString(), "\nPointer:-3\n" + other + "Pointer:-2\n" + other + "Pointer:-1\n" + a);
}

}  // namespace
}  // namespace uievents
