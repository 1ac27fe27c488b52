/*
 * Backs the camera interface with public members, so a test can preset what the code under test
 * reads and inspect afterwards what it wrote. A getter and its setter share one field, while the
 * range, the active flag and its event are handed out as the stub's own objects. Operations that
 * would move, clamp, raycast or open a camera change none of this state and give empty answers.
 * Functions passed to them are dropped, not called.
 */
#pragma once
// A scene camera for tests: every camera operation answers plain stored
// values; tests override what they look at. Mix it into a component:
//   class SceneCamera final : public engine::Behaviour, public testsupport::CameraStub {};
#include <string>

#include "camera/ICamera.h"

namespace testsupport {

class CameraStub : public BF::ICamera {
public:
    bool checkUI_ = false, checkCameraSize_ = false, checkMinCameraSize_ = false, checkMaxCameraSize_ = false;
    // A mask of -1 has all its bits set, so nothing is filtered out until a test narrows it.
    // clickMask_ has no setter among the overrides; a test writes the field itself.
    int32_t currentState_ = 0, cullingMask_ = -1, clickMask_ = -1;
    float moveSpeed_ = 1, orthographicSize_ = 5;
    // The stub stores these handlers and hands them back but does not call them; a test plays a
    // drag or click by calling them itself.
    DragAction onDragDowned_, onDragUp_;
    DragTest onCanDragCamera_;
    ClickTest isValidClick_;
    BF::MapRange range;
    BF::BoolValue activeFlag;
    BF::Ev::ActionEvent<bool> activeChanged;
    BF::ObjectRef<BF::ICameraTarget> target;
    // The stub does not own the selection or the camera: the test must keep both objects alive for
    // as long as the stub may hand them out.
    BF::IRayClick* selection = nullptr;
    engine::Camera* camera = nullptr;

    bool checkUI() const override { return checkUI_; }
    void checkUI(bool v) override { checkUI_ = v; }
    BF::StateRoot* stateRoot() override { return nullptr; }
    int32_t currentState() override { return currentState_; }
    void currentState(int32_t v) override { currentState_ = v; }
    // Points into the stub, so changes made through it persist, and the pointer must not outlive
    // the stub.
    BF::IMapRange* mapRange() override { return &range; }
    DragAction onDragDowned() const override { return onDragDowned_; }
    void onDragDowned(DragAction v) override { onDragDowned_ = std::move(v); }
    DragTest onCanDragCamera() const override { return onCanDragCamera_; }
    void onCanDragCamera(DragTest v) override { onCanDragCamera_ = std::move(v); }
    DragAction onDragUp() const override { return onDragUp_; }
    void onDragUp(DragAction v) override { onDragUp_ = std::move(v); }
    ClickTest isValidClick() const override { return isValidClick_; }
    void isValidClick(ClickTest v) override { isValidClick_ = std::move(v); }
    engine::SceneObject* gameObject() override { return nullptr; }
    int32_t cullingMask() const override { return cullingMask_; }
    void cullingMask(int32_t v) override { cullingMask_ = v; }
    int32_t clickMask() const override { return clickMask_; }
    rt::Ref<BF::RayInfo> RaycastWorldPos(engine::Vector3) override { return nullptr; }
    rt::Ref<BF::RayInfo> RaycastMousePosition(engine::Vector3) override { return nullptr; }
    bool checkCameraSize() const override { return checkCameraSize_; }
    void checkCameraSize(bool v) override { checkCameraSize_ = v; }
    bool checkMinCameraSize() const override { return checkMinCameraSize_; }
    void checkMinCameraSize(bool v) override { checkMinCameraSize_ = v; }
    bool checkMaxCameraSize() const override { return checkMaxCameraSize_; }
    void checkMaxCameraSize(bool v) override { checkMaxCameraSize_ = v; }
    void SetMinCameraSize(float, float) override {}
    void SetMaxCameraSize(float, float) override {}
    engine::Vector3 position() const override { return {}; }
    // The tile, main and role cameras are one and the same object, null until a test sets
    // `camera`; a test that must tell them apart overrides these getters.
    engine::Camera* tileCamera() override { return camera; }
    engine::Camera* mainCamera() override { return camera; }
    engine::Camera* RoleCamera() override { return camera; }
    engine::Vector3 ToObjectDir(engine::Vector2) override { return {}; }
    engine::Vector2 ToSrcDir(engine::Vector3) override { return {}; }
    // The stub does not link the flag to activeChanged; a test that needs the event raises it
    // itself.
    BF::BoolValue& active() override { return activeFlag; }
    BF::Ev::ActionEvent<bool>& activeEvent() override { return activeChanged; }
    float moveSpeed() const override { return moveSpeed_; }
    void moveSpeed(float v) override { moveSpeed_ = v; }
    engine::Vector2 viewPort2SceneSize() override { return {}; }
    engine::Vector2 unitViewPort2SceneSize() override { return {}; }
    float orthographicSize() const override { return orthographicSize_; }
    // Kept exactly as given. The minimum and maximum setters store nothing, so a size of 50 reads
    // back as 50 whatever limits were passed before.
    void orthographicSize(float v) override { orthographicSize_ = v; }
    float GetCurrentShowRect(BF::xRect&, float) override { return 0; }
    BF::ICameraTarget* cameraTarget() override { return target.get(); }
    // Only remembered for the getter: position() stays at its default whatever the target does.
    void cameraTarget(BF::ObjectRef<BF::ICameraTarget> v) override { target = v; }
    void SetSceneBG(const std::string&, std::function<void()>) override {}
    void SetMoveRect(BF::ObjectRef<BF::IMapRange>) override {}
    void SetMoveRect(BF::ObjectRef<BF::IMapRange>, float) override {}
    // The point is left as it came in, so here no position counts as out of range.
    void ClampCameraPoistion(engine::Vector2&) override {}
    void DestroySelf() override {}
    void UpdateNow() override {}
    void orthographicSizeChange(std::function<void()>) override {}
    BF::IRayClick* currentSelect() override { return selection; }
    void currentSelect(BF::IRayClick* v) override { selection = v; }
    // The function passed in is not called, so code that continues from it stops here unless a
    // test overrides this.
    void SetTargetPosition(engine::Vector2, float, std::function<void()>) override {}
    void SetOrthographicSize(float, float, std::function<void()>) override {}
    // The layer is written even though no camera is returned, so the caller's variable holds a
    // defined value, -1, on this path too.
    engine::Camera* OpenCamera(int32_t, int32_t& layer) override {
        layer = -1;
        return nullptr;
    }
    bool CloseCamera(int32_t) override { return false; }
};

}  // namespace testsupport
