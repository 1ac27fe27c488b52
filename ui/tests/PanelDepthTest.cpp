// Panel cameras moved together, canvas sorting orders in groups, the
// numbering marker, and a camera layer on a pooled canvas.
#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/events/EventSystem.h"
#include "ui/panels/CameraPanelDepth.h"
#include "ui/panels/PanelCameraRoot.h"
#include "ui/panels/PanelDepth.h"

namespace {

using BF::CameraPanelDepth;
using BF::PanelDepth;
using engine::Camera;
using engine::Canvas;
using engine::SceneObject;
using testsupport::LogCapture;

// Builds cameras and canvases with known depths, so that a test can compare the numbers before and
// after a depth object has worked on them. The log capture counts the error lines holding a given
// text, which is how the tests see reads that fall back to zero.
class PanelDepthTest : public enginetest::EngineTest {
protected:
    static Camera* CameraAt(SceneObject* go, float depth) {
        auto* c = go->AddComponent<Camera>();
        c->depth(depth);
        return c;
    }
    // A child of `parent` with a canvas of the given sorting order.
    static Canvas* CanvasUnder(SceneObject* parent, int32_t order, const char* name = "C") {
        SceneObject* go = SceneObject::CreateUI(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* c = go->AddComponent<Canvas>();
        c->overrideSorting(true);  // nested canvases keep orders of their own
        c->sortingOrder(order);
        return c;
    }
    // Reads the orders live from the canvases, so none of them may have been destroyed before the
    // call.
    static std::vector<int32_t> Orders(const std::vector<Canvas*>& canvases) {
        std::vector<int32_t> out;
        for (Canvas* c : canvases) out.push_back(c->sortingOrder());
        return out;
    }
    LogCapture log;
};

// The camera at -1 comes before the one at 0, and each place adds 0.01 to the shared depth. At
// depth 12 the two stand at 12 and 12.01, so they keep their order while moving together.
TEST_F(PanelDepthTest, PanelCamerasKeepTheirOrderAndMoveTogether) {
    SceneObject* canvasObject = SceneObject::Create("PanelCanvas");
    Camera* own = CameraAt(canvasObject, 0.0f);  // the pooled canvas's camera
    SceneObject* panel = SceneObject::Create("Panel");
    SceneObject* layer = SceneObject::Create("Back");
    layer->transform()->SetParent(panel->transform(), false);
    Camera* back = CameraAt(layer, -1.0f);
    layer->SetActive(false);  // inactive cameras are recorded too

    CameraPanelDepth depth;
    Camera* const others[] = {own};  // a camera given twice is recorded once
    depth.InitDefaultDepth(own, others, {}, panel);
    ASSERT_EQ(depth.defaultPanelDepth.size(), 2u);
    EXPECT_EQ(depth.defaultPanelDepth[0].camera.get(), back);
    EXPECT_EQ(depth.defaultPanelDepth[1].camera.get(), own);
    // The start values are whole numbers of hundredths: a camera depth of -1 reads as -100, and 0
    // stays 0.
    EXPECT_EQ(depth.GetStartMinDepth(), -100);
    EXPECT_EQ(depth.GetStartMaxDepth(), 0);
    EXPECT_FLOAT_EQ(back->depth(), 0.0f);  // started at depth 0
    EXPECT_FLOAT_EQ(own->depth(), 0.01f);

    depth.AddDepth(12);
    EXPECT_EQ(depth.currentDepth, 12);
    EXPECT_FLOAT_EQ(back->depth(), 12.0f);
    EXPECT_FLOAT_EQ(own->depth(), 12.01f);
    EXPECT_EQ(depth.GetMinDepth(), 12);
    // The upper camera is at 12.01, which reads as the whole number 12, the same as the lower one.
    EXPECT_EQ(depth.GetMaxDepth(), 12);

    std::vector<Camera*> seen;
    depth.EachPanel([&](Camera* c) { seen.push_back(c); });
    EXPECT_EQ(seen, (std::vector<Camera*>{back, own}));
    EXPECT_EQ(log.Errors(), 0u);
}

// Canvases of equal order share one offset, and the groups lie 5 apart. They are numbered by their
// place in the hierarchy and not by value: orders 3, 3, 7, 7, 2 give offsets 0, 0, 5, 5, 10, so
// the canvas with order 2 ends on top.
TEST_F(PanelDepthTest, CanvasGroupsShareOrdersAndSetDepthAppliesOnlyChanges) {
    SceneObject* root = SceneObject::CreateUI("Plate");
    std::vector<Canvas*> canvases;
    for (int32_t order : {3, 3, 7, 7, 2}) canvases.push_back(CanvasUnder(root, order));
    Canvas* kept = CanvasUnder(canvases[1]->sceneObject(), 77, "Kept");
    // The marker keeps this canvas out of the record, though it sits below a recorded one. There
    // are five offsets for six canvases, and its order stays 77.
    kept->sceneObject()->AddComponent<BF::IgnoreSort>();
    canvases[4]->sceneObject()->SetActive(false);  // inactive canvases count

    PanelDepth depth;
    depth.Init(root);
    std::vector<int32_t> offsets;
    for (auto& item : depth.defaultPanelDepth) offsets.push_back(item.depth);
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 0, 5, 5, 10}));

    depth.SetDepth(40);
    EXPECT_EQ(Orders(canvases), (std::vector<int32_t>{40, 40, 45, 45, 50}));
    EXPECT_EQ(depth.GetMinDepth(), 40);
    EXPECT_EQ(depth.GetMaxDepth(), 50);
    EXPECT_EQ(depth.GetStartMaxDepth(), 10);
    // A value set from outside, which shows whether the next call writes. SetDepth(40) leaves -3
    // alone because 40 is already applied, while SetDepth(41) writes all the orders again.
    canvases[0]->sortingOrder(-3);
    depth.SetDepth(40);  // the same depth again: nothing is touched
    EXPECT_EQ(canvases[0]->sortingOrder(), -3);
    depth.SetDepth(41);
    EXPECT_EQ(Orders(canvases), (std::vector<int32_t>{41, 41, 46, 46, 51}));
    EXPECT_EQ(kept->sortingOrder(), 77);

    // ForEach passes over a destroyed canvas; EachPanel hands it over as null.
    engine::Object::DestroyImmediate(canvases[2]->sceneObject());
    // The record keeps its entry for the destroyed canvas, so five entries give four live calls. A
    // callback for EachPanel has to expect null.
    int live = 0, all = 0;
    depth.ForEach([&](Canvas*) { ++live; });
    depth.EachPanel([&](Canvas*) { ++all; });
    EXPECT_EQ(live, 4);
    EXPECT_EQ(all, 5);
}

TEST_F(PanelDepthTest, MonoNumbersItsCanvasesOnceAndRemovesItself) {
    SceneObject* root = SceneObject::CreateUI("Mono");
    root->SetActive(false);  // Awake waits for activation
    std::vector<Canvas*> canvases;
    for (int32_t order : {9, 0, 4}) canvases.push_back(CanvasUnder(root, order));
    Canvas* kept = CanvasUnder(root, 5, "Kept");
    kept->sceneObject()->AddComponent<BF::IgnoreSort>();
    // The depth is set while the root is inactive, because numbering happens on activation and
    // would otherwise miss it.
    root->AddComponent<BF::PanelDepthMono>()->depth = 2;
    root->SetActive(true);
    // Depth 2 gives a base of 200, and the canvases count up from 201 in hierarchy order. Their
    // earlier orders 9, 0 and 4 play no part.
    EXPECT_EQ(Orders(canvases), (std::vector<int32_t>{201, 202, 203}));
    EXPECT_EQ(kept->sortingOrder(), 5);
    // The marker's removal takes effect by the end of the frame, so the check has to wait for one.
    Frame();
    EXPECT_EQ(root->GetComponent<BF::PanelDepthMono>(), nullptr);
}

TEST_F(PanelDepthTest, ReadsWithoutCamerasOrCanvasesGiveZeroAndLog) {
    CameraPanelDepth cameras;
    cameras.Init(nullptr, {}, {}, nullptr);
    cameras.AddDepth(5);  // nothing recorded: the depth is not taken
    EXPECT_EQ(cameras.currentDepth, 0);
    PanelDepth canvases;
    canvases.InitDefaultDepth(SceneObject::Create("Bare"));
    EXPECT_EQ(log.Errors("has no canvas"), 1u);
    canvases.SetDepth(3);
    // Not 3: with no canvas recorded the depth does not count as applied.
    EXPECT_EQ(canvases.last_depth, std::numeric_limits<int32_t>::min());

    // All eight reads happen in this initialiser, once each. That is why each kind logs exactly
    // four errors below, and the loop only checks the stored results.
    const int32_t reads[] = {cameras.GetMinDepth(),   cameras.GetMaxDepth(),   cameras.GetStartMinDepth(),
                             cameras.GetStartMaxDepth(), canvases.GetMinDepth(), canvases.GetMaxDepth(),
                             canvases.GetStartMinDepth(), canvases.GetStartMaxDepth()};
    for (int32_t r : reads) EXPECT_EQ(r, 0);
    EXPECT_EQ(log.Errors("no camera"), 4u);
    EXPECT_EQ(log.Errors("Depth: no canvas"), 4u);

    // A recorded camera destroyed since reads as none too.
    SceneObject* go = SceneObject::Create("Gone");
    cameras.Init(CameraAt(go, 1.0f), {}, {}, nullptr);
    engine::Object::DestroyImmediate(go);
    EXPECT_EQ(cameras.GetMinDepth(), 0);
    // One of the two came from the reads above and the other from the destroyed camera.
    EXPECT_EQ(log.Errors("GetMinDepth: no camera"), 2u);
    cameras.AddDepth(3);  // a destroyed camera is passed over
}

TEST_F(PanelDepthTest, CameraLayerSitsOnAPooledCanvasUntilThePanelGoes) {
    std::vector<Canvas*> pool, freed;
    auto makeCanvas = [&] {
        SceneObject* go = SceneObject::CreateUI("Pooled");
        auto* canvas = go->AddComponent<Canvas>();
        canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
        canvas->worldCamera(CameraAt(go, 0.0f));
        return canvas;
    };
    // The hooks are static and refer to locals of this test, so the end of the test sets them back
    // to null.
    BF::PanelCanvasSlots::create = [&] { return pool.emplace_back(makeCanvas()); };
    BF::PanelCanvasSlots::free = [&](Canvas* c) { freed.push_back(c); };
    std::vector<SceneObject*> numbered;
    BF::PanelCanvasSlots::initCanvas = [&](SceneObject* go) { numbered.push_back(go); };

    SceneObject* panel = SceneObject::CreateUI("Panel");
    auto* owner = panel->AddComponent<BF::RedAndModuleMono>();
    SceneObject* layerObject = SceneObject::CreateUI("Back");
    layerObject->transform()->SetParent(panel->transform(), false);
    // Not zero, so that the check after Init proves that the layer's position was reset.
    layerObject->transform()->localPosition(engine::Vector3(3.0f, 4.0f, 5.0f));
    auto* layer = layerObject->AddComponent<BF::PanelCameraRoot>();
    layer->depth = -1.0f;

    std::vector<Camera*> cameras;
    // Takes a canvas from the pool, moves the layer under it and adds that canvas's camera to the
    // caller's list. The layer's depth of -1 goes to the camera.
    layer->Init(owner, cameras);
    ASSERT_EQ(pool.size(), 1u);
    Canvas* canvas = pool[0];
    EXPECT_EQ(layer->rootCanvas.get(), canvas);
    EXPECT_EQ(layer->currentPanel.get(), owner);
    EXPECT_EQ(cameras, (std::vector<Camera*>{canvas->worldCamera()}));
    EXPECT_FLOAT_EQ(canvas->worldCamera()->depth(), -1.0f);
    // The layer is no longer a child of the panel, so the panel's own activation does not reach
    // it. Showing, hiding and destroying have to be passed on by the calls below.
    EXPECT_EQ(layerObject->transform()->parent(), canvas->transform());
    EXPECT_EQ(layerObject->transform()->localPosition(), engine::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_NE(layerObject->GetComponent<Canvas>(), nullptr);
    EXPECT_NE(layerObject->GetComponent<engine::BaseRaycaster>(), nullptr);
    EXPECT_EQ(numbered, (std::vector<SceneObject*>{layerObject}));

    layer->OnHidePanel();
    // Hiding switches off the pooled canvas, which takes the layer below it along.
    EXPECT_FALSE(canvas->sceneObject()->activeSelf());
    layer->OnShowPanel();
    EXPECT_TRUE(canvas->sceneObject()->activeSelf());
    // A handle reads as empty once its object is gone, which a plain pointer could not show.
    engine::Handle<BF::PanelCameraRoot> layerHandle(layer);
    layer->OnDestroyPanel();
    Frame();
    EXPECT_EQ(freed, (std::vector<Canvas*>{canvas}));
    EXPECT_FALSE(layerHandle);

    // Without a pool the layer logs and stays where it is.
    BF::PanelCanvasSlots::create = nullptr;
    BF::PanelCanvasSlots::free = nullptr;
    BF::PanelCanvasSlots::initCanvas = nullptr;
    auto* lone = SceneObject::CreateUI("Lone")->AddComponent<BF::PanelCameraRoot>();
    lone->Init(owner, cameras);
    EXPECT_EQ(log.Errors("has no canvas pool"), 1u);
    // Still the one camera from the first layer: without a canvas there is none to add.
    EXPECT_EQ(cameras.size(), 1u);
}

}  // namespace
