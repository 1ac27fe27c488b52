#pragma once
// UIBlurControl: the blurred panel background. The panel manager hands it
// the topmost panel asking for a blur; the controller then draws the scene
// camera, the UI's normal cameras and the panels from the nearest covering
// full-screen panel up to the blur panel into a texture, blurs it into a
// reduced-size RGB565 texture shown on a full-screen image by its own camera
// just below the blur panel, and keeps all those cameras off between
// captures. The picture is refreshed every `updateCount` frames; meanwhile
// the depth sorter's and shadow updater's own passes are paused and skeletons
// are slowed.
//
// Two ways to capture (`renderModel`):
//   ManualRender  the late step draws the cameras by hand (RendererCamera)
//   AutoRender    the cameras draw into the capture texture during the frame's
//                 render pass (texture cameras draw before screen cameras);
//                 the blur runs in the global pre-cull callback of the
//                 controller's camera.
// A capture texture is always given back: on the capture, at the next late
// step when the controller camera was not drawn, or when the blur closes.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/render/RenderTexture.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"
#include "ui/panels/PanelSeams.h"

namespace engine {
class BloomEffect;
class Camera;
class Canvas;
class CanvasScaler;
class Material;
class RawImage;
class RectTransform;
}  // namespace engine

namespace BF {

class UISystem;

class UIBlurControl : public CustomMonoLateUpdate, public IBlurControl {
public:
    enum class RenderModel : int32_t { ManualRender = 0, AutoRender = 1 };

    // The UI's normal (non-panel) cameras; the first gives the screen size.
    class NormalCamera : public rt::Instance {
    public:
        rt::ListOf<engine::Handle<engine::Camera>> cameras;
    };
    using CameraAction = std::function<void(engine::Camera*)>;

    // ---- stored fields
    engine::Handle<UISystem> uiSystem;
    rt::Ref<NormalCamera> normalCamera;
    engine::Handle<engine::Camera> mainCamera_;
    engine::Handle<engine::RawImage> blurBG;
    engine::Handle<engine::Material> blurMat;
    engine::Handle<engine::Material> hsvMat;
    int32_t blurIteration = 6;
    float blurRadius = 0.3f;
    float scale = 0.5f;
    int32_t updateCount = 3;
    RenderModel renderModel = RenderModel::AutoRender;
    bool isActive = true;

    // ---- taken from its own object on creation
    engine::Handle<engine::Canvas> canvas;
    engine::Handle<engine::CanvasScaler> canvasScaler;
    engine::Handle<engine::RectTransform> rectTransform;

    // ---- run-time state
    engine::Handle<UIPanelBase> currentPanel_;
    int32_t frameCount = 0;
    engine::Handle<engine::RenderTexture> mRenderTexture;
    engine::Handle<engine::RenderTexture> mTempRT;
    engine::Handle<engine::Camera> currentCamera;
    engine::Handle<engine::BloomEffect> bloom;
    std::function<void()> BeginRenderer;
    CameraAction recoverCamera;  // disable and clear the target
    std::function<void(engine::Camera*, bool)> activeCamera;

    // ---- statics
    static inline int32_t SpineSpace = 4;
    static constexpr const char* SpineSpaceKey = "UIBlurControl";
    // Draws one camera by hand in ManualRender (default: render without restore).
    static CameraAction RendererCamera;
    static void SetRender();
    static void SetRenderDontRestore();
    // A temporary render texture: random write off, one sample, no mip maps.
    static engine::RenderTexture* CreateRenderTexture(int32_t width, int32_t height, int32_t depthBuffer,
                                                      engine::RenderTextureFormat format);

    UIBlurControl();

    // IBlurControl
    UIPanelBase* currentPanel() const override;
    void currentPanel(UIPanelBase* panel) override;
    bool isBlur() const override;
    void isBlur(bool value) override;
    engine::Camera* mainCamera() const override { return mainCamera_.get(); }

    bool active() const { return isActive; }
    void active(bool value);
    void SetBlurStrength(float value) { blurRadius = value; }
    void SetUpdateRTNow() { frameCount = 0; }
    RenderModel model() const { return renderModel; }
    void model(RenderModel value);
    void RefreshModel();

    // The panel cameras to capture: (camera, true) for the panels from the
    // nearest full-screen panel below the blur panel up to it, (camera,
    // false) for those below that.
    void ForEachPanelCamera(const std::function<void(engine::Camera*, bool)>& action);

protected:
    void Awake() override;
    void OnDestroy() override;
    void CustomLateUpdate() override;

private:
    bool SetOpen(bool open);
    void CameraEnable();
    void UpdateRT();
    void DrawInto(engine::RenderTexture* target);
    void OnCameraPreCull(engine::Camera* camera);
    // Turns the capture texture into the blurred picture and ends the capture.
    void FinishAutoCapture();
    void ReleaseTextures();
    void SetSceneCamerasTarget(engine::RenderTexture* target, bool enable);
    engine::Camera* FirstNormalCamera() const;
    static void ReleaseTexture(engine::Handle<engine::RenderTexture>& texture);

    bool preCullArmed_ = false;
    int32_t armedFrame_ = 0;
    bool noSizeReported_ = false;
};

}  // namespace BF
