#pragma once
// The screen boxes of a canvas's graphics: each graphic's rect corners on
// the screen through one camera (null: screen pixels), boxed. A point
// outside a graphic's box cannot lie in its rect on the screen
// (RectTransformUtility::RectangleContainsScreenPoint is false there), so a
// raycaster tests the boxes first and only the few graphics whose box holds
// the point in full. A rect the box cannot bound (a corner behind a
// perspective camera, a scale of 0 on the way up) is always tested in full.
//
// The boxes are kept while the canvas's change version (every placement,
// rect and mesh below its sorting canvas, graphics added or removed) and the
// camera's view, projection and pixel rectangle stay as they were.
#include <cstdint>
#include <vector>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;

class ScreenBoxes {
public:
    // The graphics of `canvas` whose box holds `point`, in the canvas's
    // registration order (graphics()), into `out` (cleared first).
    void Candidates(const Canvas* canvas, const Camera* camera, Vector2 point, std::vector<Graphic*>& out);
    // How many times the boxes were worked out afresh.
    uint64_t builds() const noexcept { return builds_; }

private:
    struct Box {
        Handle<Graphic> graphic;
        float x0, y0, x1, y1;
    };
    bool Kept(const Canvas* canvas, const Camera* camera) const;
    void Build(const Canvas* canvas, const Camera* camera);

    std::vector<Box> boxes_;
    // What the boxes were worked out for.
    int32_t canvasId_ = 0, sortingId_ = 0, cameraId_ = 0;
    uint64_t canvasVersion_ = 0, sortingVersion_ = 0;
    Matrix4x4 viewProjection_;
    Rect pixelRect_;
    uint64_t builds_ = 0;
};

}  // namespace engine
