#pragma once
// A rect clip mask: graphics below it draw only inside its rect; nested
// masks intersect; graphics wholly outside are culled (not drawn, depth -1).
// A point outside its rect is no hit below it.
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/ui/canvas/Graphic.h"

namespace engine {

class RectMask2D : public Behaviour, public ICanvasRaycastFilter {
public:
    // Its rect in its canvas's space (the root canvas's local space).
    Rect canvasRect() const;
    // The intersection with the enabled rect masks above it, in canvas space.
    Rect clipRect() const;
    Vector4 padding() const noexcept { return m_Padding; }
    void padding(Vector4 p);  // (left, bottom, right, top)
    bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;

    Vector4 m_Padding;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
