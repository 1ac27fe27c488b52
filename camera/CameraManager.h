#pragma once
// The application's scene camera: follows a camera target through the
// smoothing mover, zooms by wheel or pinch, drags by one finger or the mouse,
// keeps its centre inside the map range's rectangle and reports each new
// position to it, hands presses to the scene click layer, and lends extra
// cameras per draw depth, each on a layer of its own. Its per-frame step is a
// late group 0 callback, registered while the component is enabled.
// Main thread only.
#include <memory>
#include <vector>

#include "camera/CameraInput.h"
#include "camera/CameraMove.h"
#include "camera/DragInfo.h"
#include "camera/ICamera.h"
#include "camera/OnClickScene.h"
#include "core/timers/TimerFrame.h"
#include "runtime/Collections.h"
#include "engine/objects/Component.h"

namespace engine {
class Camera;
class Transform;
}

namespace BF {

class CameraManager : public engine::Behaviour, public ICamera {
public:
    struct Cameras {
        engine::Handle<engine::Camera> terrain;
    };
    struct DepthCamera {
        int32_t depth = 0;
        engine::Handle<engine::Camera> camera;
        int32_t refCount = 0;
        int32_t layer = 0;
    };

    // Stored settings (from the camera template).
    Cameras cameras;
    engine::Handle<engine::Camera> roleCamera;
    // The state switcher (a StateRoot, seen through the input host).
    engine::Handle<engine::Behaviour> _stateRoot_;
    CameraMove move;
    float orthographicMinSizeSpeed = 1;
    bool isCheckMinCameraSize = false;
    float minCameraSize = 3.75f;
    float orthographicMaxSizeSpeed = 1;
    bool isCheckMaxCameraSize = false;
    float maxCameraSize = 10;
    float scale_factory = 0.01f;
    rt::ListOf<int32_t> depthCameraLayers = rt::ListOf<int32_t>::New();
    // Whether the bloom effect's blur mask is on; empty counts as off. The
    // bloom effect's enabled flag and its only-blur-mask switch.
    std::function<bool()> blurMaskEnabled;
    std::function<void(bool enabled, bool onlyBlurMask)> setBloom;
    std::function<bool()> bloomEnabled;

    static inline float clamp_value = 1.15f;
    static inline float DragOffset = 16;

    float defaultCameraSize = 5;
    float left = 0, right = 0, top = 0, bottom = 0;
    float mouseScrollWheelSpeed = 1;
    PinchState scale;
    engine::Vector3 last_range_position;
    bool isDragDowned = false;
    bool isDraging = false;
    engine::Vector2 startDragTargetPosition;
    DragInfo dragInfo;
    std::unique_ptr<OnClickScene> onClickScene;
    bool isOrthographicSizing = false;
    bool sourceBloomEnable = true;
    std::vector<DepthCamera> depthCameras;
    engine::Transform* cameraTransform = nullptr;
    engine::Transform* TempR = nullptr;
    engine::Transform* TempT = nullptr;

    CameraManager();
    ~CameraManager() override;

    // Sets up from the stored settings; the template copy calls it once its
    // settings are in place (Awake when the terrain camera is already set).
    void Init();

    // ICamera, in slot order.
    bool checkUI() const override { return checkUI_; }
    void checkUI(bool value) override { checkUI_ = value; }
    StateRoot* stateRoot() override;
    int32_t currentState() override;
    void currentState(int32_t value) override;
    IMapRange* mapRange() override { return usingOwnRange_ ? ownRange_.get() : mapRange_.get(); }
    DragAction onDragDowned() const override { return onDragDowned_; }
    void onDragDowned(DragAction value) override { onDragDowned_ = std::move(value); }
    DragTest onCanDragCamera() const override { return onCanDragCamera_; }
    void onCanDragCamera(DragTest value) override { onCanDragCamera_ = std::move(value); }
    DragAction onDragUp() const override { return onDragUp_; }
    void onDragUp(DragAction value) override { onDragUp_ = std::move(value); }
    ClickTest isValidClick() const override;
    void isValidClick(ClickTest value) override;
    engine::SceneObject* gameObject() override { return sceneObject(); }
    int32_t cullingMask() const override;
    void cullingMask(int32_t value) override;
    int32_t clickMask() const override;
    rt::Ref<RayInfo> RaycastWorldPos(engine::Vector3 worldPos) override;
    rt::Ref<RayInfo> RaycastMousePosition(engine::Vector3 mousePosition) override;
    bool checkCameraSize() const override { return checkCameraSize_; }
    void checkCameraSize(bool value) override { checkCameraSize_ = value; }
    bool checkMinCameraSize() const override { return isCheckMinCameraSize; }
    void checkMinCameraSize(bool value) override { isCheckMinCameraSize = value; }
    bool checkMaxCameraSize() const override { return isCheckMaxCameraSize; }
    void checkMaxCameraSize(bool value) override { isCheckMaxCameraSize = value; }
    void SetMinCameraSize(float minValue, float speed) override;
    void SetMaxCameraSize(float maxValue, float speed) override;
    engine::Vector3 position() const override;
    engine::Camera* tileCamera() override { return cameras.terrain.get(); }
    engine::Camera* mainCamera() override { return cameras.terrain.get(); }
    engine::Camera* RoleCamera() override { return roleCamera.get(); }
    engine::Vector3 ToObjectDir(engine::Vector2 eulerAngles) override;
    engine::Vector2 ToSrcDir(engine::Vector3 eulerAngles) override;
    BoolValue& active() override { return *active_; }
    Ev::ActionEvent<bool>& activeEvent() override { return activeEvent_; }
    float moveSpeed() const override { return move.speed; }
    void moveSpeed(float value) override { move.speed = value; }
    engine::Vector2 viewPort2SceneSize() override { return viewPort2SceneSize_; }
    engine::Vector2 unitViewPort2SceneSize() override { return unitViewPort2SceneSize_; }
    float orthographicSize() const override;
    void orthographicSize(float value) override;
    float GetCurrentShowRect(xRect& rect, float scale) override;
    ICameraTarget* cameraTarget() override { return followTarget_.get(); }
    void cameraTarget(ObjectRef<ICameraTarget> value) override;
    void SetSceneBG(const std::string&, std::function<void()>) override {}
    void SetMoveRect(ObjectRef<IMapRange> range) override { SetMoveRect(range, defaultCameraSize); }
    void SetMoveRect(ObjectRef<IMapRange> range, float size) override;
    void ClampCameraPoistion(engine::Vector2& pos) override;
    void DestroySelf() override;
    void UpdateNow() override;
    void orthographicSizeChange(std::function<void()> value) override { orthographicSizeChange_ = std::move(value); }
    IRayClick* currentSelect() override;
    void currentSelect(IRayClick* value) override;
    void SetTargetPosition(engine::Vector2 targetPosition, float timer, std::function<void()> onEnd) override;
    void SetOrthographicSize(float size, float timer, std::function<void()> onEnd) override;
    engine::Camera* OpenCamera(int32_t cameraDepth, int32_t& layer) override;
    bool CloseCamera(int32_t cameraDepth) override;

    ICameraTarget* FollowTarget() { return followTarget_.get(); }
    void ClampPoistion(engine::Vector2& pos);
    void BeginBGCamera();
    void EndBGCamera();
    void UpdateSceneBG() {}
    static engine::Transform* SetTemp(engine::Transform* parent, const std::string& name);
    static void SetRect(xRect& rect, float width, float height, float left, float right, float top, float bottom);
    static void GetRect(const xRect& rect, float width, float height, float& left, float& right, float& top,
                        float& bottom);

    // The per-frame step (also run by hand in tests).
    void Step();
    // Whether the pointer counts as over the UI this frame.
    bool isPointerOverUI();
    // Whether the timed move and size change are running.
    bool isMoving() const { return moveTween_.running; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Timed {
        bool running = false;
        float from = 0, to = 0;
        engine::Vector2 fromP, toP;
        float duration = 0, elapsed = 0;
    };
    void UpdateRectImp();
    void UpdateRect();
    bool UpdateCameraSize();
    void UpdateDrag();
    void DragEnd();
    void SetCameraPoistion(engine::Vector2 pos);
    void RefreshTopCamera();
    void StepTimed(float deltaTime);
    engine::Vector2 timedPosition();
    void timedPosition(engine::Vector2 value);
    int32_t openCount() const;

    bool initialised_ = false;
    bool checkUI_ = true;
    bool checkCameraSize_ = true;
    std::unique_ptr<BoolValue> active_;
    Ev::ActionEvent<bool> activeEvent_;
    engine::Vector2 viewPort2SceneSize_;
    engine::Vector2 unitViewPort2SceneSize_;
    ObjectRef<IMapRange> mapRange_;
    std::unique_ptr<MapRange> ownRange_;
    bool usingOwnRange_ = false;
    ObjectRef<ICameraTarget> followTarget_;
    std::function<void()> orthographicSizeChange_;
    DragAction onDragDowned_, onDragUp_;
    DragTest onCanDragCamera_;
    TimerFrame::Handle late_update_frame = nullptr;
    Timed moveTween_, sizeTween_;
    std::function<void()> moveEnd_;
    std::function<void()> orthographicSizeEnd;
};

}  // namespace BF
