// The App's camera: the main scene's camera manager becomes the template and
// its copy "defaultCamera" the default and current camera; tear-down
// destroys both.
#include <gtest/gtest.h>

#include <string>

#include "StartupFixture.h"
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "camera/CameraInput.h"
#include "camera/CameraManager.h"
#include "camera/CameraTargets.h"
#include "engine/content/SceneManager.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "scene/SceneCamera.h"
#include "scene/VirtualZUpdate.h"

namespace {

using BF::App;

const char* kStart = R"({"objects": [{"id": 1, "name": "Start"}]})";
// The camera template comes before Main: the scene's objects are switched on
// in order, and Main's start-up deactivates the template.
const char* kMain = R"({"objects": [
  {"id": 10, "name": "SceneCamera", "components": [
     {"id": 11, "type": "BF.CameraManager", "fields": {
        "cameras": {"terrain": {"ref": 21}}, "roleCamera": {"ref": 31},
        "move": {"model": 1, "speed": 0.5, "transform": {"ref": 12}},
        "scale_factory": 0.02, "depthCameraLayers": [30, 31]}}],
   "transform": {"id": 12},
   "children": [
     {"id": 20, "name": "terrain", "components": [{"id": 21, "type": "OrrinEngine.Camera",
        "fields": {"m_Orthographic": true, "m_OrthographicSize": 6}}]},
     {"id": 30, "name": "role", "components": [{"id": 31, "type": "OrrinEngine.Camera"}]}]},
  {"id": 1, "name": "Main", "components": [{"id": 2, "type": "BF.Main", "fields": {"logicType": "None.Logic"}}]}]})";

class AppCameras : public startuptest::AppSceneTest {
protected:
    AppCameras() : AppSceneTest("app_cam_", kStart, kMain) {
        BF::AppNeighbours::Clear();
        BF::AppNeighbours::UseCameras();
    }
    ~AppCameras() override {
        player.reset();
        BF::AppNeighbours::Clear();
        BF::AppNeighbours::UseAnimation();
        BF::AppNeighbours::UsePhysics();
        BF::AppNeighbours::UseCameras();
    }
};

TEST_F(AppCameras, TheDefaultCameraIsACopyWhoseReferencesPointIntoIt) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    ASSERT_NE(App::my(), nullptr);
    auto* cm = dynamic_cast<BF::CameraManager*>(App::my()->defaultCamera());
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(App::my()->currentCamera(), App::my()->defaultCamera());
    EXPECT_EQ(cm->sceneObject()->name(), "defaultCamera");
    EXPECT_TRUE(cm->sceneObject()->activeSelf());
    BF::CameraManager* tpl = App::my()->cameraTemplate();
    ASSERT_NE(tpl, nullptr);
    EXPECT_NE(tpl, cm);
    EXPECT_FALSE(tpl->sceneObject()->activeSelf());
    // The copy's references lead to its own children, not the template's.
    ASSERT_NE(cm->mainCamera(), nullptr);
    EXPECT_TRUE(cm->mainCamera()->transform()->IsChildOf(cm->transform()));
    EXPECT_TRUE(cm->RoleCamera()->transform()->IsChildOf(cm->transform()));
    EXPECT_EQ(cm->move.transform.get(), cm->transform());
    EXPECT_EQ(cm->move.model, BF::MoveMode::Immediate);
    EXPECT_FLOAT_EQ(cm->scale_factory, 0.02f);
    EXPECT_EQ(cm->depthCameraLayers.Count(), 2u);
    EXPECT_FLOAT_EQ(cm->defaultCameraSize, 6);
    EXPECT_NE(BF::CameraInput::host(), nullptr);

    engine::Handle<engine::SceneObject> copyObject(cm->sceneObject()), tplObject(tpl->sceneObject());
    App::my()->BeginRestart();
    for (int i = 0; i < 3 && App::my(); ++i) Frame();
    ASSERT_EQ(App::my(), nullptr);
    Frame();
    EXPECT_FALSE(copyObject);
    EXPECT_FALSE(tplObject);
    EXPECT_EQ(BF::CameraInput::host(), nullptr);
}

// The scene objects read the App's current camera through the scene's slot.
TEST_F(AppCameras, TheSceneCameraSlotAnswersTheCurrentCamera) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    auto* cm = dynamic_cast<BF::CameraManager*>(App::my()->currentCamera());
    ASSERT_NE(cm, nullptr);
    BF::ISceneCamera* sc = BF::SceneCameraSlot::Current();
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->mainCamera(), cm->mainCamera());
    EXPECT_EQ(sc->position(), cm->position());
    EXPECT_EQ(sc->viewPort2SceneSize(), cm->viewPort2SceneSize());
    EXPECT_TRUE(sc->active());
    cm->active().AddFalse(3);
    EXPECT_FALSE(sc->active());
    cm->active().RemoveFalse(3);
    App::my()->currentCamera(nullptr);
    EXPECT_EQ(BF::SceneCameraSlot::Current(), nullptr);
    // The App's tear-down releases the depth sort: its vetoes are cleared.
    BF::AppNeighbours::virtualZUpdateRelease = &BF::SceneServices::VirtualZUpdateRelease;
    BF::VirtualZUpdate::IsDisable.Set(0, true);
    App::my()->BeginRestart();
    for (int i = 0; i < 3 && App::my(); ++i) Frame();
    ASSERT_EQ(App::my(), nullptr);
    EXPECT_TRUE(BF::VirtualZUpdate::IsDisable.isZero());
}

// The scene's background reads the current camera's target and map range
// through the slot: a target that is destroyed reads as none, the camera's
// own range answers until another is set, and a range that is destroyed
// reads as no range.
TEST_F(AppCameras, TheSceneCameraSlotAnswersTheTargetAndTheMapRange) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(1));
    auto* cm = dynamic_cast<BF::CameraManager*>(App::my()->currentCamera());
    ASSERT_NE(cm, nullptr);
    BF::ISceneCamera* sc = BF::SceneCameraSlot::Current();
    ASSERT_NE(sc, nullptr);
    EXPECT_FALSE(sc->hasCameraTarget());
    auto* target = BF::MakeCameraObject<BF::CameraTarget>();
    cm->cameraTarget(BF::ObjectRef<BF::ICameraTarget>(target));
    EXPECT_TRUE(sc->hasCameraTarget());
    engine::Object::DestroyImmediate(target);
    EXPECT_FALSE(sc->hasCameraTarget());

    BF::xRect rect(-1, -1, 1, 1);
    ASSERT_TRUE(sc->mapRangeRect(rect));
    EXPECT_EQ(rect.xMin, 0);
    EXPECT_EQ(rect.xMax, 50);
    EXPECT_EQ(rect.yMax, 50);
    auto* range = BF::MakeCameraObject<BF::MapRangeAction>();
    range->sceneRect = BF::xRect(10, 20, 30, 40);
    cm->SetMoveRect(BF::ObjectRef<BF::IMapRange>(range), 5);
    ASSERT_TRUE(sc->mapRangeRect(rect));
    EXPECT_EQ(rect.xMin, 10);
    EXPECT_EQ(rect.yMin, 20);
    EXPECT_EQ(rect.xMax, 40);
    EXPECT_EQ(rect.yMax, 60);
    engine::Object::DestroyImmediate(range);
    rect = BF::xRect(1, 2, 3, 4);
    EXPECT_FALSE(sc->mapRangeRect(rect));
    EXPECT_EQ(rect.xMin, 1);  // untouched without a range
}

}  // namespace
