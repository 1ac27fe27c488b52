// The scene's side of the application: the depth sort's release, the
// scene camera slot, answered from the App's current camera, and the grids'
// shared sprite material.
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "camera/ICamera.h"
#include "grids/diamond/ISpriteSRRoot.h"
#include "scene/SceneCamera.h"
#include "scene/SpineAssetRenderer.h"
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
    // The grids' building platforms draw with the skeleton buildings' shared sprite materials.
    if (!SharedSpriteMaterial::get) SharedSpriteMaterial::get = static_cast<engine::Material* (*)(int32_t)>(&SpineAssetRenderer::GetMaterial);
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
