#pragma once
// Data carried by UI events: raycast results, pointer and axis event data.
// Objects are held by weak handles, so data kept across frames reads null
// for an object destroyed meanwhile.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/EventTrigger.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"

namespace engine {

class BaseRaycaster;
class BaseInputModule;

struct RaycastResult {
    Handle<SceneObject> gameObject;
    Handle<BaseRaycaster> module;
    float distance = 0;
    float index = 0;
    int32_t depth = 0;
    int32_t sortingLayer = 0;
    int32_t sortingOrder = 0;
    Vector3 worldPosition;
    Vector3 worldNormal;
    Vector2 screenPosition;
    int32_t displayIndex = 0;

    bool isValid() const;
    void Clear() { *this = RaycastResult{}; }
};

enum class MoveDirection : int32_t { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

class AxisEventData : public BaseEventData {
public:
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

class PointerEventData : public BaseEventData {
public:
    enum class InputButton : int32_t { Left = 0, Right = 1, Middle = 2 };

    Handle<SceneObject> pointerEnter;
    // Setting the pressed object keeps the one before as lastPress.
    SceneObject* pointerPress() const { return pointerPress_.get(); }
    void pointerPress(SceneObject* go) {
        if (pointerPress_.get() == go) return;
        lastPress = pointerPress_;
        pointerPress_ = Handle<SceneObject>(go);
    }
    Handle<SceneObject> lastPress;
    Handle<SceneObject> rawPointerPress;
    Handle<SceneObject> pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Handle<SceneObject>> hovered;
    bool eligibleForClick = false;
    int32_t pointerId = -1;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    float clickTime = 0;
    int32_t clickCount = 0;
    Vector2 scrollDelta;
    bool useDragThreshold = true;
    bool dragging = false;
    InputButton button = InputButton::Left;

    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.0f; }
    bool IsScrolling() const { return scrollDelta.sqrMagnitude() > 0.0f; }

private:
    Handle<SceneObject> pointerPress_;
};

}  // namespace engine
