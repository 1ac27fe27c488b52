/*
 * Turns a pointer position into a list of hit objects and routes input events through
 * EventHandler. GraphicRaycaster tests the graphics of one canvas, Physics2DRaycaster casts a
 * planar ray from its camera and keeps colliders that carry a graphic, and HotRaycaster leaves the
 * search to a callback. The first two append to the caller's list, so several raycasters can fill
 * it in turn. Their scratch lists and hit array are static and shared between instances, so one
 * cast has to finish before another of the same type begins.
 */
#include "uiinput/UIEventSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "core/uitools/UISeams.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "runtime/Builder.h"
#include "uiinput/EventHandler.h"
#include "uiinput/UIFxRQGraphic.h"

namespace BF {

using engine::Camera;
using engine::Canvas;
using engine::Graphic;
using engine::PointerEventData;
using engine::RaycastResult;
using engine::RenderMode;
using engine::SceneObject;

// ---- input module ----

bool StandaloneInputModule::ExecuteOn(SceneObject* target, engine::BaseEventData& data,
                                      const engine::EventFunctionBase& f) {
    return EventHandler::Execute(target, data, f);
}

SceneObject* StandaloneInputModule::ExecuteUp(SceneObject* root, engine::BaseEventData& data,
                                              const engine::EventFunctionBase& f) {
    return EventHandler::ExecuteHierarchy(root, data, f);
}

// Null means either that the pointer id is unknown or that the pointer is over nothing.
SceneObject* StandaloneInputModule::PointerOverGameObject(int32_t pointerId) const {
    PointerEventData* d = GetLastPointerEventData(pointerId);
    return d ? d->pointerEnter.get() : nullptr;
}

// A null obj asks whether a known pointer is over nothing; for an unknown id the answer is false
// even then.
bool StandaloneInputModule::IsPointerOverGameObject(int32_t pointerId, const SceneObject* obj) const {
    PointerEventData* d = GetLastPointerEventData(pointerId);
    return d && d->pointerEnter.get() == obj;
}

// The alive check comes before the name is read, so a destroyed object is written as "null" like a
// missing one.
std::string StandaloneInputModule::ToName(const SceneObject* go) {
    return engine::IsAlive(go) ? go->name() : std::string("null");
}

namespace {
std::string Vec(engine::Vector2 v) {
    // Large enough for any two floats: the longest takes 42 characters with sign and one decimal,
    // so two of them, the brackets, the separator and the final zero need 89.
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", double(v.x), double(v.y));
    return buf;
}
const char* Flag(bool b) { return b ? "True" : "False"; }
}  // namespace

std::string StandaloneInputModule::ToString(const PointerEventData& d) {
    std::string s;
    s += "Position:" + Vec(d.position) + "\n";
    s += "delta:" + Vec(d.delta) + "\n";
    s += std::string("eligibleForClick:") + Flag(d.eligibleForClick) + "\n";
    s += "pointerEnter: " + ToName(d.pointerEnter.get()) + "\n";
    s += "pointerPress: " + ToName(d.pointerPress()) + "\n";
    s += "lastPointerPress: " + ToName(d.lastPress.get()) + "\n";
    s += "pointerDrag: " + ToName(d.pointerDrag.get()) + "\n";
    s += std::string("Use Drag Threshold: ") + Flag(d.useDragThreshold) + "\n";
    s += "Current Raycast:" + ToName(d.pointerCurrentRaycast.gameObject.get()) + "\n";
    s += "Press Raycast:" + ToName(d.pointerPressRaycast.gameObject.get()) + "\n";
    return s;
}

// Lists every pointer the module holds, each formatted by the capitalised ToString; ids without
// data are left out.
std::string StandaloneInputModule::toString() const {
    std::string s = "\n";
    for (const auto& [id, d] : pointerData()) {
        if (!d) continue;
        s += "Pointer:" + std::to_string(id) + "\n";
        s += ToString(*d);
    }
    return s;
}

// ---- graphic raycaster ----

std::vector<Graphic*> GraphicRaycaster::m_RaycastResults;
std::vector<Graphic*> GraphicRaycaster::s_SortedGraphics;
std::vector<Graphic*> GraphicRaycaster::s_Candidates;

// The canvas has to sit on the same object when Awake runs. It is not looked up again, and without
// it Raycast adds nothing.
void GraphicRaycaster::Awake() { mCanvas = engine::Handle<Canvas>(sceneObject()->GetComponent<Canvas>()); }

Camera* GraphicRaycaster::eventCamera() const {
    Canvas* c = mCanvas.get();
    // An overlay canvas gets the main camera as well, because Raycast needs one for the screen
    // bounds and the culling mask. Without a main camera such a canvas therefore reports no hits.
    if (!c || c->renderMode() == RenderMode::ScreenSpaceOverlay || !c->worldCamera()) return Camera::main();
    return c->worldCamera();
}

int32_t GraphicRaycaster::sortOrderPriority() const {
    // Only an overlay canvas ranks by its own order here and in renderOrderPriority; the other
    // modes keep the base's value.
    Canvas* c = mCanvas.get();
    if (c && c->renderMode() == RenderMode::ScreenSpaceOverlay) return c->sortingOrder();
    return BaseRaycaster::sortOrderPriority();
}

int32_t GraphicRaycaster::renderOrderPriority() const {
    Canvas* c = mCanvas.get();
    if (c && c->renderMode() == RenderMode::ScreenSpaceOverlay) return c->renderOrder();
    return BaseRaycaster::renderOrderPriority();
}

void GraphicRaycaster::Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) {
    Canvas* canvas = mCanvas.get();
    Camera* cam = eventCamera();
    if (!canvas || !cam || !cam->isActiveAndEnabled()) return;
    engine::Vector2 pos = eventData.position;
    // Comparisons with a value that is not a number are false, so the bounds check below would let
    // such a position through.
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y)) return;
    // The edges count as inside: on a camera 1920 pixels wide, x = 1920 is still tested.
    if (pos.x < 0 || pos.y < 0 || pos.x > float(cam->pixelWidth()) || pos.y > float(cam->pixelHeight())) return;
    const bool overlay = canvas->renderMode() == RenderMode::ScreenSpaceOverlay;
    engine::Ray ray = cam->ScreenPointToRay({pos.x, pos.y, 0});
    // An overlay canvas lies in screen pixels: its rectangles are tested without a camera.
    Camera* rectCamera = overlay ? nullptr : cam;

    m_RaycastResults.clear();
    s_SortedGraphics.clear();
    boxes_.Candidates(canvas, rectCamera, pos, s_Candidates);
    for (Graphic* g : s_Candidates) {
        if (g->depth() == -1) continue;
        if (!g->raycastTarget() || !g->isActiveAndEnabled()) continue;
        int32_t layer = g->sceneObject()->layer();
        // Layer 0 is accepted whatever the camera's mask says. Any other layer needs its bit:
        // layer 5 is tested against 1 << 5 = 32. The & 31 keeps the shift within the width of the
        // integer.
        if (layer != 0 && (cam->cullingMask() & (1 << (layer & 31))) == 0) continue;
        if (!engine::RectTransformUtility::RectangleContainsScreenPoint(g->rectTransform(), pos, rectCamera)) continue;
        // A false result drops the graphic, so true here means that the point may hit it.
        if (!UITools::IsMask(rectCamera, g, pos)) continue;
        m_RaycastResults.push_back(g);
    }
    s_SortedGraphics = m_RaycastResults;
    // Highest depth first, so a graphic at depth 7 is reported before one at 3. The order among
    // equal depths is not fixed, as std::sort is not stable.
    std::sort(s_SortedGraphics.begin(), s_SortedGraphics.end(),
              [](Graphic* a, Graphic* b) { return a->depth() > b->depth(); });

    engine::Vector3 camForward = cam->transform()->forward();
    for (Graphic* g : s_SortedGraphics) {
        engine::Transform* t = g->transform();
        engine::Vector3 forward = t->forward();
        // Drops graphics turned away from the camera or seen exactly edge-on, where the product is
        // 0.
        if (engine::Vector3::Dot(camForward, forward) <= 0) continue;
        float distance = 0;
        if (!overlay) {
            // Distance along the ray to the plane through the graphic's position. With the plane
            // 10 units ahead and forward (0, 0, 1), a ray along (0, 0, 1) gives 10 / 1 = 10, and a
            // slanted one along (0.6, 0, 0.8) gives 10 / 0.8 = 12.5. A negative value lies behind
            // the ray's origin. Overlay canvases keep 0.
            distance = engine::Vector3::Dot(forward, t->position() - ray.origin) / engine::Vector3::Dot(forward, ray.direction);
            if (distance < 0) continue;
        }
        RaycastResult r;
        r.gameObject = engine::Handle<SceneObject>(g->sceneObject());
        r.module = engine::Handle<engine::BaseRaycaster>(this);
        r.distance = distance;
        // Counts on from what earlier raycasters added: with 3 results already in the list, the
        // first one here gets index 3.
        r.index = float(results.size());
        r.depth = g->depth();
        r.sortingLayer = canvas->sortingLayerID();
        r.sortingOrder = canvas->sortingOrder();
        r.screenPosition = pos;
        results.push_back(r);
    }
    // The lists hold plain pointers, so they are emptied to keep none to a graphic destroyed
    // before the next cast.
    m_RaycastResults.clear();
    s_SortedGraphics.clear();
    s_Candidates.clear();
}

// ---- hot raycaster ----

void HotRaycaster::Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) {
    // The callback appends its own hits; when none is set, the list stays as it was.
    if (onRaycast) onRaycast(eventData, results);
}

namespace {
void CallBack(const std::function<void()>& f) {
    if (!f) return;
    try {
        // Runs a copy, so the callback may replace or clear the very member it was started from.
        // An exception is reported and goes no further than this function.
        std::function<void()> copy = f;
        copy();
    } catch (...) {
        engine::ReportException(std::current_exception());
    }
}
}  // namespace

// This and the three overrides below run the base's handling first, so a callback that fails
// cannot keep it from happening.
void HotRaycaster::OnEnable() {
    BaseRaycaster::OnEnable();
    CallBack(onEnable);
}
void HotRaycaster::OnDisable() {
    BaseRaycaster::OnDisable();
    CallBack(onDisable);
}
void HotRaycaster::OnCanvasHierarchyChanged() {
    BaseRaycaster::OnCanvasHierarchyChanged();
    CallBack(onCanvasHierarchyChanged);
}
void HotRaycaster::OnTransformParentChanged() {
    BaseRaycaster::OnTransformParentChanged();
    CallBack(onTransformParentChanged);
}

void InstallRaycasterSlots() {
    UIToolSlots s;
    // Accepts any kind of raycaster on the object, whereas IsGraphicRaycaster is true only for
    // GraphicRaycaster and types derived from it, and false for null.
    s.FindRaycaster = [](SceneObject* go) -> engine::Behaviour* {
        return engine::IsAlive(go) ? go->GetComponent<engine::BaseRaycaster>() : nullptr;
    };
    s.IsGraphicRaycaster = [](engine::Behaviour* r) { return dynamic_cast<GraphicRaycaster*>(r) != nullptr; };
    s.AddGraphicRaycaster = [](SceneObject* go) -> engine::Behaviour* {
        return engine::IsAlive(go) ? go->AddComponent<GraphicRaycaster>() : nullptr;
    };
    s.SetEffectSorting = &UIFxRQGraphic::SetEffectSorting;
    UIToolSlots::Merge(std::move(s));
}

}  // namespace BF

namespace UI {

using engine::Camera;

RaycastHit2D Physics2DRaycaster::s_hits[Physics2DRaycaster::kMaxHits];

namespace {

// The engine's planar cast, with each hit told by its collider's object.
int EnginePlanarCast(engine::Vector2 origin, engine::Vector2 direction, float length, int32_t layerMask,
                     RaycastHit2D* hits, int maxHits) {
    engine::RaycastHit2D found[Physics2DRaycaster::kMaxHits];
    // The local array holds kMaxHits entries, so a larger request is cut to that and a negative
    // one becomes 0.
    int room = std::clamp(maxHits, 0, Physics2DRaycaster::kMaxHits);
    int n = engine::Physics2D::Raycast(origin, direction, std::span(found, size_t(room)), length, layerMask);
    for (int i = 0; i < n; ++i) {
        engine::Collider2D* c = found[i].collider.get();
        // A hit whose collider is gone keeps its place with an empty handle, which Raycast then
        // skips.
        hits[i].collider = engine::Handle<engine::SceneObject>(c ? c->sceneObject() : nullptr);
        hits[i].point = found[i].point;
        hits[i].normal = found[i].normal;
        hits[i].distance = found[i].distance;
    }
    return n;
}

}  // namespace

// Returned by reference, so assigning to the result replaces the cast for every
// Physics2DRaycaster. Assigning an empty function makes Raycast add nothing.
Physics2DRaycaster::Query& Physics2DRaycaster::raycast2D() {
    static Query q = &EnginePlanarCast;
    return q;
}

void Physics2DRaycaster::Awake() { m_EventCamera = engine::Handle<Camera>(sceneObject()->GetComponent<Camera>()); }

int32_t Physics2DRaycaster::depth() const {
    Camera* c = m_EventCamera.get();
    return c ? int32_t(c->depth()) : 16777215;
}

int32_t Physics2DRaycaster::finalEventMask() const {
    Camera* c = m_EventCamera.get();
    // Without a camera the mask is -1, which has every bit set and so leaves out no layer.
    return c ? c->cullingMask() : -1;
}

void Physics2DRaycaster::Raycast(engine::PointerEventData& eventData, std::vector<engine::RaycastResult>& results) {
    Camera* cam = m_EventCamera.get();
    if (!cam || !cam->isActiveAndEnabled()) return;
    const Query& query = raycast2D();
    if (!query) return;
    engine::Vector2 pos = eventData.position;
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y)) return;
    engine::Ray ray = cam->ScreenPointToRay({pos.x, pos.y, 0});
    // Emptied first, so an entry the query counts but does not fill cannot show a hit from an
    // earlier cast.
    for (auto& h : s_hits) h = RaycastHit2D{};
    // Only x and y of the ray are used. A ray pointing straight along z, (0, 0, 1), therefore
    // reaches the query with the direction (0, 0).
    int n = query({ray.origin.x, ray.origin.y}, {ray.direction.x, ray.direction.y}, kRayLength, finalEventMask(),
                  s_hits, kMaxHits);
    // The query can be replaced, so its count is limited to the array before the loop relies on
    // it.
    n = std::clamp(n, 0, kMaxHits);
    for (int i = 0; i < n; ++i) {
        const RaycastHit2D& hit = s_hits[i];
        engine::SceneObject* go = hit.collider.get();
        if (!go) continue;
        auto* g = go->GetComponent<engine::Graphic>();
        if (!g) continue;
        engine::Canvas* canvas = g->canvas();
        // Keeps a graphic to the camera its canvas is drawn with, so raycasters on other cameras
        // do not report it too.
        if (!canvas || canvas->worldCamera() != cam) continue;
        engine::RaycastResult r;
        r.gameObject = hit.collider;
        r.module = engine::Handle<engine::BaseRaycaster>(this);
        // Measured from the camera to the object's position, not to the point hit; the planar
        // distance in hit.distance is not used.
        r.distance = engine::Vector3::Distance(cam->transform()->position(), go->transform()->position());
        r.index = float(results.size());
        r.depth = g->depth();
        r.sortingLayer = canvas->sortingLayerID();
        r.sortingOrder = canvas->sortingOrder();
        r.worldPosition = {hit.point.x, hit.point.y, 0};
        r.worldNormal = {hit.normal.x, hit.normal.y, 0};
        r.screenPosition = pos;
        results.push_back(r);
    }
    // Cleared again so that the shared array holds no object handles between casts.
    for (auto& h : s_hits) h = RaycastHit2D{};
}

}  // namespace UI

DURU_REGISTER_TYPES(RegisterUIEventSystem) {
    using namespace BF;
    // The engine has classes with the same short names, so the qualified names keep each type
    // apart from the base it is registered with.
    engine::ComponentClass<BF::EventSystem>(m, "BF.EventSystem")
        .Base<engine::EventSystem>()
        .Method("ManualUpdate", &BF::EventSystem::ManualUpdate)
        .Method("UpdateNow", &BF::EventSystem::UpdateNow);
    engine::ComponentClass<BF::StandaloneInputModule>(m, "BF.StandaloneInputModule")
        .Base<engine::StandaloneInputModule>()
        .Method("toString", &BF::StandaloneInputModule::toString);
    engine::ComponentClass<BF::GraphicRaycaster>(m, "BF.GraphicRaycaster").Base<engine::BaseRaycaster>();
    engine::ComponentClass<BF::HotRaycaster>(m, "BF.HotRaycaster").Base<engine::BaseRaycaster>();
    engine::ComponentClass<UI::Physics2DRaycaster>(m, "UI.Physics2DRaycaster").Base<engine::BaseRaycaster>();
}
