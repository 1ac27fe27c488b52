/*
 * Narrows a canvas's graphics to those whose screen-space box contains a point, so a caller need
 * not test each one exactly. Candidates is the entry: it asks Kept whether the stored boxes still
 * match the canvas, its sorting canvas and the camera, and runs Build when they don't. The boxes
 * may only err on the large side, so a graphic that can't be bounded reliably gets an infinite
 * box.
 */
#include "engine/ui/events/ScreenBoxes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/objects/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/RectTransformUtility.h"

namespace engine {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Whether every transform from `t` up has a scale without a 0 (else the
// screen point's way back into the rect flattens an axis, and a point far
// off the rect's picture may still land in it).
bool FullScales(const Transform* t) {
    for (int32_t steps = 0; t && steps < 100000; t = t->parent(), ++steps) {
        const Vector3 s = t->localScale();
        if (!(s.x != 0 && s.y != 0 && s.z != 0)) return false;
    }
    return true;
}

}  // namespace

// Graphics' rects are not compared here, so a change to them must show in one of the two change
// versions to cause a rebuild.
bool ScreenBoxes::Kept(const Canvas* canvas, const Camera* camera) const {
    const Canvas* sorting = canvas->sortingCanvas();
    if (canvas->GetInstanceID() != canvasId_ || canvas->changeVersion() != canvasVersion_) return false;
    if (sorting->GetInstanceID() != sortingId_ || sorting->changeVersion() != sortingVersion_) return false;
    if (!camera) return cameraId_ == 0;
    return camera->GetInstanceID() == cameraId_ && camera->viewProjectionMatrix() == viewProjection_ &&
           camera->pixelRect() == pixelRect_;
}

void ScreenBoxes::Build(const Canvas* canvas, const Camera* camera) {
    ++builds_;
    const Canvas* sorting = canvas->sortingCanvas();
    canvasId_ = canvas->GetInstanceID(), canvasVersion_ = canvas->changeVersion();
    sortingId_ = sorting->GetInstanceID(), sortingVersion_ = sorting->changeVersion();
    // An id of 0 means no camera; Kept then returns before it reads the stale matrix and pixel
    // rect.
    cameraId_ = camera ? camera->GetInstanceID() : 0;
    if (camera) viewProjection_ = camera->viewProjectionMatrix(), pixelRect_ = camera->pixelRect();
    boxes_.clear();
    for (Graphic* g : canvas->graphics()) {
        Box b{Handle<Graphic>(g), -kInf, -kInf, kInf, kInf};  // tested in full
        const RectTransform* rt = g->rectTransform();
        if (!rt) {
            b.x0 = b.y0 = kInf, b.x1 = b.y1 = -kInf;  // no rect: never hit
        } else if (FullScales(rt)) {
            float x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
            bool bounded = true;
            for (const Vector3& p : GetWorldCorners(rt)) {
                Vector3 s(p.x, p.y, 1.0f);
                if (camera) s = camera->WorldToScreenPoint(p);
                // Under perspective, a corner at or behind the camera has no usable projection, so
                // one such corner leaves the whole box infinite.
                if (!std::isfinite(s.x) || !std::isfinite(s.y) ||
                    (camera && !camera->orthographic() && !(s.z > 0))) {
                    bounded = false;
                    break;
                }
                x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x),
                y1 = std::max(y1, s.y);
            }
            if (bounded) {
                // A margin for the rounding of the way back from the screen into the rect.
                const float m =
                    1e-3f + 1e-5f * std::max({std::fabs(x0), std::fabs(y0), std::fabs(x1), std::fabs(y1)});
                // With a largest absolute coordinate of 2000, m is 0.001 + 0.02 = 0.021, so each
                // edge moves out by that much.
                b.x0 = x0 - m, b.y0 = y0 - m, b.x1 = x1 + m, b.y1 = y1 + m;
            }
        }
        boxes_.push_back(b);
    }
}

void ScreenBoxes::Candidates(const Canvas* canvas, const Camera* camera, Vector2 point,
                             std::vector<Graphic*>& out) {
    out.clear();
    if (!canvas) return;
    if (!Kept(canvas, camera)) Build(canvas, camera);
    for (const Box& b : boxes_) {
        // Edges count as inside, and the negated test also rejects a NaN point.
        if (!(point.x >= b.x0 && point.x <= b.x1 && point.y >= b.y0 && point.y <= b.y1)) continue;
        // Results keep the order of the canvas's graphics; a handle that yields null is skipped.
        if (Graphic* g = b.graphic.get()) out.push_back(g);
    }
}

}  // namespace engine
