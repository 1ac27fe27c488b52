// The scene's side of the application: the depth sort's release and the
// scene camera slot, answered from the App's current camera.
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "camera/ICamera.h"
#include "scene/SceneCamera.h"
#include "scene/VirtualZUpdate.h"

namespace BF {

namespace {

class AppSceneCamera final : public ISceneCamera {
public:
    ICamera* camera = nullptr;
    bool active() override { return camera->active().value(); }
    engine::Camera* mainCamera() override { return camera->mainCamera(); }
    engine::Vector3 position() override { return camera->position(); }
    engine::Vector2 viewPort2SceneSize() override { return camera->viewPort2SceneSize(); }
    engine::Camera* tileCamera() override { return camera->tileCamera(); }
    int32_t cullingMask() override { return camera->cullingMask(); }
    void cullingMask(int32_t value) override { camera->cullingMask(value); }
    bool hasCameraTarget() override { return camera->cameraTarget() != nullptr; }
    bool mapRangeRect(xRect& rect) override {
        IMapRange* range = camera->mapRange();
        if (!range) return false;
        rect = range->scene_rect();
        return true;
    }
};

ISceneCamera* CurrentSceneCamera() {
    static AppSceneCamera adapter;
    App* app = App::my();
    adapter.camera = app ? app->currentCamera() : nullptr;
    return adapter.camera ? &adapter : nullptr;
}

// Filled when the library loads, so every program with the App has it; a
// test's own camera stays.
[[maybe_unused]] const bool sInstalled = [] {
    SceneServices::InstallSceneCamera();
    return true;
}();

}  // namespace

void SceneServices::VirtualZUpdateRelease() {
    VirtualZUpdate::Release();
}

void SceneServices::InstallSceneCamera() {
    if (!SceneCameraSlot::current) SceneCameraSlot::current = &CurrentSceneCamera;
}

}  // namespace BF
