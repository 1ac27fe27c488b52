#pragma once
// A scene camera shown inside the UI: while shown it renders into a
// temporary texture that a UI image shows (at each Show, then every second
// frame), and presses on that image become clicks and drags of the click
// objects its camera sees. Input comes through the camera host
// (CameraInput.h); without one the view takes no input. Main thread only.
#include <cstdint>

#include "camera/CameraHelpers.h"
#include "camera/CameraRaycast.h"
#include "core/timers/MonoUpdate.h"
#include "engine/math/Vector.h"

namespace engine {
class Behaviour;
class Camera;
class Graphic;
class RenderTexture;
class Transform;
}  // namespace engine

namespace BF {

class RTCameraRaycaster;

class CameraToRT : public SceneCamera {
public:
    int32_t width = 0;
    int32_t height = 0;
    engine::Handle<engine::Graphic> graphic;
    engine::Handle<engine::Transform> checkRoot;
    engine::Handle<engine::RenderTexture> targetTexture;
    bool useTargetTexture = true;
    engine::Handle<RTCameraRaycaster> uiRaycaster;
    engine::Handle<engine::Behaviour> panelGraphicRaycaster;
    int32_t lastRTFrame = 0;
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    engine::Vector3 currentMousePosition;
    engine::Vector3 startDragMousePosition;
    CameraRaycast cameraRaycast;
    bool isDraging = false;
    bool isDowned = false;
    rt::Ref<RayInfo> currentDown;
    MonoUpdate::Ptr monoUpdate;

    // Texture sides above this are refused (logged).
    static constexpr int32_t kMaxSide = 8192;

    void Show();
    void Hide();

    // Into the main camera's pixels through the image's screen rectangle;
    // false when the position lies outside (edges inside; an empty
    // rectangle holds nothing). Outside without `force` it stays as it was.
    bool Convert(engine::Vector3& position, bool force);
    // The pointer into currentMousePosition, converted with a texture.
    bool ReadPointer(bool force);
    // The click object along the main camera's ray through the position.
    rt::Ref<RayInfo> Find(engine::Vector3 position);
    // False while a press or drag is under way; else whether no click
    // object lies under the position.
    bool isCanRaycast(engine::Vector3 position);

    // The per-frame input step and the late render step (both run from the
    // pooled frame callbacks while enabled).
    void Step();
    void RenderStep();
    // The camera this view renders (null once it is destroyed).
    engine::Camera* camera() const { return mainCam_.get(); }

protected:
    void OnAwake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void RenderNow();
    void SwitchPanelRaycaster(bool on);
    bool UnderCheckRoot(const engine::Transform* t) const;
    void ReleaseTexture();
    engine::Handle<engine::Camera> mainCam_;
};

}  // namespace BF
