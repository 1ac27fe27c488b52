#pragma once
// The canvas's raycaster: the graphics of its canvas under the pointer,
// topmost first. A graphic is hit when it was drawn, takes raycasts, is not
// culled, contains the pointer and every raycast filter above it agrees
// (stencil and rect masks, canvas groups that block raycasts, an image's
// alpha threshold). Graphics facing away from the camera and world graphics
// behind it are left out. Overlay canvases (and camera canvases without a
// camera) raycast in screen pixels without a camera. Graphics whose screen
// box (ScreenBoxes) does not hold the pointer are passed over at once.
#include <vector>

#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/ScreenBoxes.h"

namespace engine {

class Canvas;
class Graphic;

class GraphicRaycaster : public BaseRaycaster {
public:
    bool ignoreReversedGraphics = true;

    void Raycast(PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) override;
    Camera* eventCamera() const override;
    int32_t sortOrderPriority() const override;
    int32_t renderOrderPriority() const override;
    Canvas* canvas() const;

private:
    mutable Handle<Canvas> canvas_;
    ScreenBoxes boxes_;
};

}  // namespace engine
