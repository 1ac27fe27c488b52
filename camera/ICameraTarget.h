#pragma once
// What the scene camera follows, and how it may be moved.
#include <functional>

#include "engine/math/Vector.h"

namespace BF {

enum class MoveMode : int32_t { Smooth = 0, Immediate = 1 };

class ICameraTarget {
public:
    virtual ~ICameraTarget() = default;
    // The world x, y the camera should centre on; written while dragging and by timed moves.
    virtual engine::Vector2 targetPosition() const = 0;
    virtual void targetPosition(engine::Vector2 value) = 0;
    virtual MoveMode mode() const = 0;
    virtual void mode(MoveMode value) = 0;
    // Whether a one-finger or mouse drag may move the camera.
    virtual bool canDragCamera() const = 0;
    virtual void canDragCamera(bool value) = 0;
    // Whether wheel and pinch may change the camera size.
    virtual bool canScaleCamer() const = 0;
    virtual void canScaleCamer(bool value) = 0;
    // Whether presses go to the scene click layer first.
    virtual bool isCheckRayClick() const = 0;
    virtual void isCheckRayClick(bool value) = 0;
    // The size to take when wheel or pinch asks for `value`.
    virtual float checkOrthographicSize(float value) = 0;
    // True on the first camera drag step of a press, false when that drag ends.
    virtual std::function<void(bool)> onDragCamera() const = 0;
    virtual void onDragCamera(std::function<void(bool)> value) = 0;
    // A press on the scene ended without dragging the camera.
    virtual std::function<void()> onClick() const = 0;
    virtual void onClick(std::function<void()> value) = 0;
};

}  // namespace BF
