/*
 * Converts points between the screen, the world and a rect's local space, and snaps rects to whole
 * pixels. The tests build on each other: the containment test asks for the local point, which asks
 * for the world point where the screen ray meets the rect's plane. A failure at any step comes
 * back as false. Pixel snapping runs the other way first, from local to screen, rounds there and
 * returns by the same inverse.
 */
#include "engine/ui/canvas/RectTransformUtility.h"

#include <cmath>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"

namespace engine {

namespace {

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The ray of a screen point: the camera's, or straight into the screen.
Ray ScreenRay(Vector2 sp, const Camera* cam) {
    if (cam) return cam->ScreenPointToRay(Vector3(sp.x, sp.y, 0));
    Ray r;
    // The start depth sets no limit, since without a camera a negative distance is accepted too.
    r.origin = Vector3(sp.x, sp.y, -100.0f);
    r.direction = Vector3(0, 0, 1);
    return r;
}

}  // namespace

std::array<Vector3, 4> GetLocalCorners(const RectTransform* rt) {
    Rect r = rt ? rt->rect() : Rect();
    return {Vector3(r.xMin(), r.yMin(), 0), Vector3(r.xMin(), r.yMax(), 0), Vector3(r.xMax(), r.yMax(), 0),
            Vector3(r.xMax(), r.yMin(), 0)};
}

// For a null rect the local corners come back untransformed.
std::array<Vector3, 4> GetWorldCorners(const RectTransform* rt) {
    auto c = GetLocalCorners(rt);
    if (rt)
        for (auto& p : c) p = rt->TransformPoint(p);
    return c;
}

Vector3 RectTransformUtility::InverseTransformPointPerAxis(const Transform* t, Vector3 world) {
    // The chain from t up in a per-thread list kept for reuse: this runs for
    // every scroll drag and pointer test, so it takes no heap memory once
    // warm. Nothing here calls out, so no second use can overlap.
    thread_local std::vector<const Transform*> chain;
    chain.clear();
    for (const Transform* p = t; p; p = p->parent()) chain.push_back(p);
    Vector3 v = world;
    // The list runs from t up to the root, so it is walked backwards: the outermost transform has
    // to be undone first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Transform* x = *it;
        // Undoes position, then rotation, then scale, the reverse of how they are applied. With
        // position x 10, no rotation and scale 2, a parent x of 30 becomes (30 - 10) / 2 = 10.
        v = Quaternion::Inverse(x->localRotation()) * (v - x->localPosition());
        Vector3 s = x->localScale();
        v = Vector3(s.x != 0 ? v.x / s.x : 0.0f, s.y != 0 ? v.y / s.y : 0.0f, s.z != 0 ? v.z / s.z : 0.0f);
    }
    return v;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 sp,
                                                              const Camera* cam, Vector3& worldPoint) {
    // Cleared up front, so an early failure leaves a zero point. The last check comes after the
    // write, so callers must look at the result before using the point.
    worldPoint = Vector3();
    if (!rect || !std::isfinite(sp.x) || !std::isfinite(sp.y)) return false;
    Ray ray = ScreenRay(sp, cam);
    Vector3 normal = rect->rotation() * Vector3(0, 0, -1);
    Vector3 origin = rect->position();
    float denom = Vector3::Dot(normal, ray.direction);
    // The ray runs along the plane and has no single meeting point; dividing would blow up.
    if (std::fabs(denom) < 1e-8f) return false;
    // The normal stands above and below the line, so its sign cancels out. A rect at z 0 without a
    // camera gives -100 / -1 = 100.
    float dist = Vector3::Dot(normal, origin - ray.origin) / denom;
    // A plane behind the camera is no hit.
    if (!std::isfinite(dist) || (cam && dist < 0)) return false;
    worldPoint = ray.GetPoint(dist);
    return Finite(worldPoint);
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 sp,
                                                              const Camera* cam, Vector2& localPoint) {
    localPoint = Vector2();
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, sp, cam, world)) return false;
    Vector3 l = InverseTransformPointPerAxis(rect, world);
    if (!Finite(l)) return false;
    localPoint = Vector2(l.x, l.y);
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 sp, const Camera* cam) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, sp, cam, local)) return false;
    Rect r = rect->rect();
    // All four edges count as inside, so a point on the shared edge of two touching rects is in
    // both.
    return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* cam, Vector3 p) {
    if (!cam) return Vector2(p.x, p.y);
    Vector3 s = cam->WorldToScreenPoint(p);
    return Vector2(s.x, s.y);
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, const Transform* t, const Canvas* canvas) {
    if (!t || !canvas || !canvas->pixelPerfect() || canvas->renderMode() == RenderMode::WorldSpace) return point;
    // A camera canvas with no camera set takes the same path as an overlay canvas.
    const Camera* cam = canvas->renderMode() == RenderMode::ScreenSpaceCamera ? canvas->worldCamera() : nullptr;
    Vector3 world = t->TransformPoint(Vector3(point.x, point.y, 0));
    Vector2 screen = WorldToScreenPoint(cam, world);
    screen = Vector2(std::round(screen.x), std::round(screen.y));
    if (!cam) {
        // The world z is kept, so the point moves only across the screen and not in depth.
        Vector3 l = InverseTransformPointPerAxis(t, Vector3(screen.x, screen.y, world.z));
        return std::isfinite(l.x) && std::isfinite(l.y) ? Vector2(l.x, l.y) : point;
    }
    Vector2 local;
    // With a camera the way back needs a rect's plane; a plain transform, or a ray that misses,
    // keeps the point unsnapped.
    if (auto* rt = dynamic_cast<const RectTransform*>(t); rt && ScreenPointToLocalPointInRectangle(rt, screen, cam, local))
        return local;
    return point;
}

Rect RectTransformUtility::PixelAdjustRect(const RectTransform* rt, const Canvas* canvas) {
    if (!rt) return Rect();
    Rect r = rt->rect();
    if (!canvas || !canvas->pixelPerfect() || canvas->renderMode() == RenderMode::WorldSpace ||
        canvas->scaleFactor() == 0.0f)
        return r;
    // The corners are snapped one by one, so the size can change: with no scaling, edges at 10.4
    // and 20.6 become 10 and 21, and the width goes from 10.2 to 11.
    Vector2 a = PixelAdjustPoint(r.min(), rt, canvas);
    Vector2 b = PixelAdjustPoint(r.max(), rt, canvas);
    return Rect::MinMaxRect(a.x, a.y, b.x, b.y);
}

}  // namespace engine
