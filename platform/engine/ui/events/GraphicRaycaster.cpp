/*
 * Finds the graphics of one canvas under a pointer and appends them to the caller's list. Raycast
 * rejects pointers outside the view, takes candidates from the screen boxes, tests each one
 * exactly, sorts the hits by depth and then turns them into results. The camera from eventCamera
 * decides the path: without one the work is done in screen pixels and distances stay 0. The two
 * priority methods let RaycastAll rank overlay canvases against other raycasters.
 */
#include "engine/ui/events/GraphicRaycaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "runtime/Builder.h"

namespace engine {

Canvas* GraphicRaycaster::canvas() const {
    // Looked up on first use and again while the handle is empty, so an object without a canvas
    // repeats the search on each call.
    if (!canvas_) canvas_ = Handle<Canvas>(sceneObject()->GetComponent<Canvas>());
    return canvas_.get();
}

Camera* GraphicRaycaster::eventCamera() const {
    Canvas* c = canvas();
    if (!c) return nullptr;
    if (c->renderMode() == RenderMode::ScreenSpaceOverlay ||
        (c->renderMode() == RenderMode::ScreenSpaceCamera && !c->worldCamera()))
        return nullptr;
    // Reached by a camera canvas that has its camera and by the remaining modes, which fall back
    // to the main camera when none is set.
    return c->worldCamera() ? c->worldCamera() : Camera::main();
}

int32_t GraphicRaycaster::sortOrderPriority() const {
    Canvas* c = canvas();
    // Other modes keep the lowest int, so an overlay canvas with sorting order 0 already ranks
    // ahead of them.
    if (c && c->renderMode() == RenderMode::ScreenSpaceOverlay) return c->sortingOrder();
    return BaseRaycaster::sortOrderPriority();
}

int32_t GraphicRaycaster::renderOrderPriority() const {
    Canvas* c = canvas();
    if (c && c->renderMode() == RenderMode::ScreenSpaceOverlay) return c->rootCanvas()->renderOrder();
    return BaseRaycaster::renderOrderPriority();
}

void GraphicRaycaster::Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) {
    Canvas* c = canvas();
    if (!c) return;
    Camera* cam = eventCamera();
    Vector2 pos = eventData.position;
    // A NaN would pass the range test below, because every comparison with NaN is false.
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y)) return;
    Vector2 viewport;
    if (!cam) {
        float w = float(Screen::width()), h = float(Screen::height());
        if (w <= 0 || h <= 0) return;
        viewport = {pos.x / w, pos.y / h};
    } else {
        viewport = Vector2(cam->ScreenToViewportPoint({pos.x, pos.y, 0}));
    }
    // Both edges count as inside. On a screen 1920 pixels wide, x = 2400 gives 1.25 and ends the
    // raycast.
    if (viewport.x < 0 || viewport.x > 1 || viewport.y < 0 || viewport.y > 1) return;
    Ray ray;
    // Without a camera the ray is never read, as the distance step below also requires one.
    if (cam) ray = cam->ScreenPointToRay({pos.x, pos.y, 0});

    struct Hit {
        Graphic* g;
        int32_t depth;
    };
    // Reused by every raycast (raycasts never run inside one another).
    static std::vector<Hit> hits;
    static std::vector<Graphic*> candidates;
    hits.clear();
    boxes_.Candidates(c, cam, pos, candidates);
    for (Graphic* g : candidates) {
        if (!g->raycastTarget() || g->depth() == -1) continue;
        if (CanvasRenderer* r = g->canvasRenderer(); r && r->cull()) continue;
        if (!RectTransformUtility::RectangleContainsScreenPoint(g->rectTransform(), pos, cam)) continue;
        // Drops graphics beyond the far plane; those behind the camera are dropped later by their
        // negative distance.
        if (cam && cam->WorldToScreenPoint(g->transform()->position()).z > cam->farClipPlane()) continue;
        if (g->Raycast(pos, cam)) hits.push_back({g, g->depth()});
    }
    // The list is static, so clearing it keeps raw graphic pointers from outliving this call.
    candidates.clear();
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.depth > b.depth; });

    for (const Hit& h : hits) {
        Transform* t = h.g->transform();
        if (ignoreReversedGraphics) {
            Vector3 forward = cam ? cam->transform()->forward() : Vector3::forward();
            // A graphic seen exactly edge-on gives 0 and is dropped along with those turned away.
            if (Vector3::Dot(forward, t->forward()) <= 0) continue;
        }
        float distance = 0;
        if (cam && c->renderMode() != RenderMode::ScreenSpaceOverlay) {
            Vector3 f = t->forward();
            // Where the pointer ray meets the graphic's plane, in lengths of the ray direction.
            // With the ray starting at z 0 along (0, 0, 1), a plane facing z at 10 gives 10 / 1 =
            // 10, and one at -5 gives -5 and is skipped.
            distance = Vector3::Dot(f, t->position() - ray.origin) / Vector3::Dot(f, ray.direction);
            if (distance < 0) continue;
        }
        RaycastResult r;
        r.gameObject = Handle<SceneObject>(h.g->sceneObject());
        r.module = Handle<BaseRaycaster>(this);
        r.distance = distance;
        r.screenPosition = pos;
        // Counts what the list already holds, including hits of other raycasters: after two
        // earlier hits this one gets 2. As smaller indices win ties, the order by depth survives
        // the final sort.
        r.index = float(results.size());
        r.depth = h.depth;
        r.sortingLayer = c->sortingLayerID();
        r.sortingOrder = c->sortingOrder();
        results.push_back(r);
    }
    hits.clear();
}

}  // namespace engine

DURU_REGISTER_TYPES(RegisterEngineGraphicRaycaster) {
    using namespace engine;
    ComponentClass<GraphicRaycaster>(m, "OrrinEngine.UI.GraphicRaycaster").Base<BaseRaycaster>();
}
