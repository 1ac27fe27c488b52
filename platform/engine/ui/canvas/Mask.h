#pragma once
// A stencil mask: the graphic on its object writes the stencil, and the
// graphics below it draw only where it did (its pixels, transparent ones
// excepted). Nested masks intersect. With showMaskGraphic off the mask's
// own graphic is not shown. A mask without a graphic masks nothing
// (reported once). A point outside the mask's rect is no hit below it.
#include "engine/objects/Component.h"
#include "engine/ui/canvas/Graphic.h"

namespace engine {

class Mask : public Behaviour, public ICanvasRaycastFilter {
public:
    bool showMaskGraphic() const noexcept { return m_ShowMaskGraphic; }
    void showMaskGraphic(bool v);
    Graphic* graphic() const;
    // Enabled, active and with a graphic.
    bool MaskEnabled() const;
    bool IsRaycastLocationValid(Vector2 screenPoint, const Camera* eventCamera) override;

    bool m_ShowMaskGraphic = true;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct CanvasWalk;
    friend class Canvas;
    bool reported_ = false;
};

}  // namespace engine
