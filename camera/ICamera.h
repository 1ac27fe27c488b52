/*
 * Sets out the abstract contract for driving and querying the scene camera: its view, movement,
 * bounds, drag hooks, picking and selection. OnClickScene depends on two of these reads, passing
 * mainCamera and clickMask to its pointer search. Properties are overloaded pairs in which the
 * call without an argument reads and the call with one writes. Results beyond the return value
 * come back through non-const reference parameters.
 */
#pragma once
// The scene camera as the rest of the framework sees it, operations in slot
// order (a property: its read, then its write). Implementations are
// components; the application keeps the current one as ObjectRef<ICamera>.
// Targets and ranges handed in are engine objects seen through their
// interface (null once destroyed); `mapRange` answers the camera's own
// default range until another is set.
#include <functional>

#include "app/host/App.h"
#include "camera/ICameraTarget.h"
#include "camera/IMapRange.h"
#include "camera/IRayClick.h"
#include "core/containers/BoolValue.h"
#include "core/events/ActionEvent.h"
#include "core/geometry/xRect.h"
#include "engine/math/Vector.h"

namespace engine {
class Camera;
class SceneObject;
}

namespace BF {

class StateRoot;
class DragInfo;

// Apart from the destructor every operation is pure, so a concrete camera has to implement both
// halves of each property.
class ICamera {
public:
    using DragAction = std::function<void(DragInfo&)>;
    using DragTest = std::function<bool(DragInfo&)>;
    using ClickTest = std::function<bool(HitRaycast&)>;

    // Virtual, so deleting a camera through this interface runs the implementation's destructor.
    virtual ~ICamera() = default;
    virtual bool checkUI() const = 0;
    virtual void checkUI(bool value) = 0;
    virtual StateRoot* stateRoot() = 0;
    virtual int32_t currentState() = 0;
    virtual void currentState(int32_t value) = 0;
    virtual IMapRange* mapRange() = 0;
    // The hook reads return a std::function by value. Changing the returned copy does not touch
    // the camera; pass it to the matching write to install it. An empty function must be tested
    // before it is called, because calling it throws.
    virtual DragAction onDragDowned() const = 0;
    virtual void onDragDowned(DragAction value) = 0;
    virtual DragTest onCanDragCamera() const = 0;
    virtual void onCanDragCamera(DragTest value) = 0;
    virtual DragAction onDragUp() const = 0;
    virtual void onDragUp(DragAction value) = 0;
    virtual ClickTest isValidClick() const = 0;
    virtual void isValidClick(ClickTest value) = 0;
    virtual engine::SceneObject* gameObject() = 0;
    virtual int32_t cullingMask() const = 0;
    virtual void cullingMask(int32_t value) = 0;
    // Read on each search by OnClickScene, so a changed answer takes effect at the next search
    // without any notice to the click layer.
    virtual int32_t clickMask() const = 0;
    // The record is shared by reference count, but the click object in it is not. Go through
    // RayInfo::Click(), which answers null once the component has gone.
    virtual rt::Ref<RayInfo> RaycastWorldPos(engine::Vector3 worldPos) = 0;
    virtual rt::Ref<RayInfo> RaycastMousePosition(engine::Vector3 mousePosition) = 0;
    virtual bool checkCameraSize() const = 0;
    virtual void checkCameraSize(bool value) = 0;
    virtual bool checkMinCameraSize() const = 0;
    virtual void checkMinCameraSize(bool value) = 0;
    virtual bool checkMaxCameraSize() const = 0;
    virtual void checkMaxCameraSize(bool value) = 0;
    virtual void SetMinCameraSize(float minValue, float speed) = 0;
    virtual void SetMaxCameraSize(float maxValue, float speed) = 0;
    virtual engine::Vector3 position() const = 0;
    virtual engine::Camera* tileCamera() = 0;
    virtual engine::Camera* mainCamera() = 0;
    virtual engine::Camera* RoleCamera() = 0;
    virtual engine::Vector3 ToObjectDir(engine::Vector2 eulerAngles) = 0;
    virtual engine::Vector2 ToSrcDir(engine::Vector3 eulerAngles) = 0;
    // The scene camera renders only while this flag has no veto.
    virtual BoolValue& active() = 0;
    virtual Ev::ActionEvent<bool>& activeEvent() = 0;
    virtual float moveSpeed() const = 0;
    virtual void moveSpeed(float value) = 0;
    virtual engine::Vector2 viewPort2SceneSize() = 0;
    virtual engine::Vector2 unitViewPort2SceneSize() = 0;
    virtual float orthographicSize() const = 0;
    virtual void orthographicSize(float value) = 0;
    // Besides the returned float, `rect` is a non-const reference that the camera can fill or
    // change.
    virtual float GetCurrentShowRect(xRect& rect, float scale) = 0;
    virtual ICameraTarget* cameraTarget() = 0;
    // The write takes an ObjectRef while the read gives a bare pointer, so fetch the target again
    // rather than storing what the read returned.
    virtual void cameraTarget(ObjectRef<ICameraTarget> value) = 0;
    virtual void SetSceneBG(const std::string& res, std::function<void()> onend) = 0;
    virtual void SetMoveRect(ObjectRef<IMapRange> mapRange) = 0;
    virtual void SetMoveRect(ObjectRef<IMapRange> mapRange, float orthographicSize) = 0;
    virtual void ClampCameraPoistion(engine::Vector2& pos) = 0;
    virtual void DestroySelf() = 0;
    virtual void UpdateNow() = 0;
    virtual void orthographicSizeChange(std::function<void()> value) = 0;
    virtual IRayClick* currentSelect() = 0;
    // A bare IRayClick pointer carries no sign that its object was destroyed. OnClickScene pairs
    // its own selection with a handle for that reason.
    virtual void currentSelect(IRayClick* value) = 0;
    virtual void SetTargetPosition(engine::Vector2 targetPosition, float timer, std::function<void()> onEnd) = 0;
    virtual void SetOrthographicSize(float size, float timer, std::function<void()> onEnd) = 0;
    // `layer` is passed by reference, so the caller needs an int32_t variable there, not a
    // constant.
    virtual engine::Camera* OpenCamera(int32_t cameraDepth, int32_t& layer) = 0;
    virtual bool CloseCamera(int32_t cameraDepth) = 0;
};

}  // namespace BF
