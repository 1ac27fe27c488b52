#pragma once
// Exports an effect (the first child of `effectRoot`) as a PNG sequence
// through a CameraRT: `time` seconds at `frameCount` frames a second, one
// frame captured per update into "FramePng/" + the effect's name + "/",
// numbered from 0, then saved. Each late frame it sets the engine's target
// frame rate to `frameCount` and shows the measured rate. At most one
// export runs at a time. Main thread only.
#include <cstdint>
#include <string>

#include "core/tasks/IC.h"
#include "engine/objects/Component.h"
#include "runtime/Routine.h"

namespace engine {
class Camera;
class RawImage;
class SceneObject;
class Text;
}  // namespace engine

namespace BF {

class CameraRT;

class CameraExportPng : public engine::Behaviour {
public:
    engine::Handle<engine::Camera> sceneCamera;
    engine::Handle<CameraRT> mainCamera;
    int32_t frameCount = 30;
    float time = 1;
    engine::Handle<engine::SceneObject> effectRoot;
    engine::Handle<engine::RawImage> rawImage;
    engine::Handle<engine::Text> frameRate;
    rt::Ref<IC> task;  // the running export, null when idle

    // Starts the export of effectRoot's first child unless one runs.
    void Begin();
    // The export of `obj` into "FramePng/" + its name + "_" + suffix + "/":
    // trunc(time × frameCount) frames, one an update, then the save. Logs
    // and ends at once without a capture, a scene camera or an object.
    rt::Routine SaveToPng(engine::SceneObject* obj, std::string suffix, int32_t frameCount, float time);

    bool isExporting() const noexcept { return exporting_; }

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    rt::Routine Export(engine::SceneObject* obj, std::string root, int32_t count, bool restart);
    bool exporting_ = false;
};

}  // namespace BF
