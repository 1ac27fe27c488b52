#pragma once
// Rect transform geometry: corners, pixel snapping and conversions between
// the screen and a rect's plane.
//
// Screen points go through the camera's ray onto the rect's plane and back
// into its local space axis by axis (so a z scale of 0 still gives x and y).
// Without a camera the screen is the world (overlay canvases).
#include <array>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace engine {

class Camera;
class Canvas;
class RectTransform;
class Transform;

// Bottom-left, top-left, top-right, bottom-right.
std::array<Vector3, 4> GetLocalCorners(const RectTransform* rt);
std::array<Vector3, 4> GetWorldCorners(const RectTransform* rt);

class RectTransformUtility {
public:
    static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint, const Camera* cam = nullptr);
    static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* cam,
                                                   Vector3& worldPoint);
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, const Camera* cam,
                                                   Vector2& localPoint);
    static Vector2 WorldToScreenPoint(const Camera* cam, Vector3 worldPoint);
    // Snaps a point of `t` to whole screen pixels of its canvas.
    static Vector2 PixelAdjustPoint(Vector2 point, const Transform* t, const Canvas* canvas);
    static Rect PixelAdjustRect(const RectTransform* rt, const Canvas* canvas);
    // A point of the rect's local space from world space, axis by axis (a zero scale gives 0 on its axis).
    static Vector3 InverseTransformPointPerAxis(const Transform* t, Vector3 world);
};

}  // namespace engine
