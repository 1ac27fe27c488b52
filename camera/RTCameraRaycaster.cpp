/*
 * Passes pointer raycasts on to a list of inner raycasters that look into a render texture shown
 * by a Graphic. With useTargetTexture set, the event overload measures the graphic's screen
 * rectangle, maps the pointer into rtCamera's pixels and swaps that position into the event while
 * RunInner walks the list. New results are then relabelled as coming from this raycaster and its
 * canvas. The rectangle is kept in members, so GetRectScreen has to run before MapToTexture.
 */
#include "camera/RTCameraRaycaster.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventData.h"
#include "runtime/Registry.h"

namespace BF {

void RTCameraRaycaster::GetRectScreen(const engine::RectTransform* rect, const engine::Camera* worldCamera,
                                      float& xMin, float& yMin, float& xMax, float& yMax) {
    // A dead rectangle comes out with zero width and height, which MapToTexture then rejects.
    if (!engine::IsAlive(rect)) {
        xMin = yMin = xMax = yMax = 0;
        return;
    }
    fourCornersArray = engine::GetWorldCorners(rect);
    const engine::Camera* cam = engine::IsAlive(worldCamera) ? worldCamera : nullptr;
    // Corner 0 is taken as the low end and corner 2, diagonally opposite, as the high end. If the
    // graphic appears flipped, a maximum falls below its minimum and the mapping refuses it.
    const engine::Vector2 lo = engine::RectTransformUtility::WorldToScreenPoint(cam, fourCornersArray[0]);
    const engine::Vector2 hi = engine::RectTransformUtility::WorldToScreenPoint(cam, fourCornersArray[2]);
    xMin = lo.x, yMin = lo.y, xMax = hi.x, yMax = hi.y;
}

void RTCameraRaycaster::Awake() {
    BaseRaycaster::Awake();
    mGraphic = sceneObject()->GetComponent<engine::Graphic>();
}

// Null as soon as the graphic, its canvas or the canvas's camera is missing.
engine::Camera* RTCameraRaycaster::eventCamera() const {
    engine::Graphic* g = mGraphic.get();
    engine::Canvas* c = g ? g->canvas() : nullptr;
    return c ? c->worldCamera() : nullptr;
}

// Counts existing raycasters only; whether one is enabled is checked later in RunInner.
bool RTCameraRaycaster::HasInner() const {
    for (size_t i = 0; i < baseRaycasters.Count(); ++i)
        if (baseRaycasters[i]) return true;
    return false;
}

void RTCameraRaycaster::RunInner(engine::PointerEventData& data,
                                 std::vector<engine::RaycastResult>& results) {
    // Entered again from its own inner raycasters (two views that list each
    // other): that walk adds nothing, and going on would never end.
    if (running_) return;
    // The walk uses a copy, so inner raycasters may alter baseRaycasters meanwhile. One shared
    // buffer is enough because running_ blocks nested walks.
    std::vector<engine::Handle<engine::BaseRaycaster>>& list = scratch_;
    list.clear();
    for (size_t i = 0; i < baseRaycasters.Count(); ++i)
        if (engine::Handle<engine::BaseRaycaster> h = baseRaycasters[i]; h && h.get() != this)
            list.push_back(h);
    // Puts the flag back even when an inner raycaster throws; otherwise every later walk would
    // return at once.
    struct Running {
        bool& flag;
        bool was;
        ~Running() { flag = was; }
    } running{running_, running_};
    running_ = true;
    // The handle is resolved at its turn, since an earlier raycaster may have destroyed this one.
    for (size_t i = 0; i < list.size(); ++i)
        if (engine::BaseRaycaster* r = list[i].get(); r && r->isActiveAndEnabled()) r->Raycast(data, results);
    list.clear();
}

bool RTCameraRaycaster::MapToTexture(engine::Vector2 p, engine::Vector2& mapped) const {
    const float w = xMax - xMin, h = yMax - yMin;
    // An empty (or upside-down) rectangle holds no point: nothing reaches the
    // inner raycasters at an infinite position.
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return false;
    // Edges count as inside. The negated form also rejects NaN coordinates, for which every
    // comparison is false.
    if (!(p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax)) return false;
    engine::Camera* cam = rtCamera.get();
    if (!cam) return false;
    // Scales the position within the rectangle to the camera's pixels. With x from 100 to 300, y
    // from 50 to 150 and a 512 by 256 camera, the point (150, 100) maps to (128, 128).
    mapped = {(p.x - xMin) / w * float(cam->pixelWidth()), (p.y - yMin) / h * float(cam->pixelHeight())};
    return true;
}

void RTCameraRaycaster::Raycast(engine::PointerEventData& eventData,
                                std::vector<engine::RaycastResult>& results) {
    engine::Graphic* g = mGraphic.get();
    if (!g || !HasInner()) return;
    engine::Canvas* canvas = g->canvas();
    engine::Camera* world = canvas ? canvas->worldCamera() : nullptr;
    if (!world) return;
    const engine::Vector2 position = eventData.position;
    engine::Vector2 mapped = position;
    // Without this flag the position goes through unchanged, with no check against the screen or
    // the rectangle.
    if (useTargetTexture) {
        if (!(position.x >= 0 && position.y >= 0 && position.x <= float(world->pixelWidth()) &&
              position.y <= float(world->pixelHeight())))
            return;
        GetRectScreen(g->rectTransform(), world, xMin, yMin, xMax, yMax);
        if (!MapToTexture(position, mapped)) return;
    }
    const size_t before = results.size();
    {
        // The event's position is the mapped one while the inner raycasters
        // run, and comes back whatever they do.
        struct Restore {
            engine::PointerEventData& data;
            engine::Vector2 position;
            ~Restore() { data.position = position; }
        } restore{eventData, position};
        if (useTargetTexture) eventData.position = mapped;
        RunInner(eventData, results);
    }
    // Only what this call appended is reported as this raycaster's.
    engine::Canvas* c = engine::IsAlive(canvas) ? canvas : nullptr;
    // Entries already in the list belong to other raycasters. If it held 2 and the walk added 3,
    // only indexes 2 to 4 are rewritten.
    for (size_t i = before; i < results.size(); ++i) {
        results[i].module = engine::Handle<engine::BaseRaycaster>(this);
        if (c) {
            results[i].sortingLayer = c->sortingLayerID();
            results[i].sortingOrder = c->sortingOrder();
        }
    }
}

// Runs the inner raycasters directly at the given position: no mapping, no graphic needed, and the
// results keep the module the inner raycasters gave them.
void RTCameraRaycaster::Raycast(engine::Vector2 position, std::vector<engine::RaycastResult>& results) {
    auto data = rt::MakeRef<engine::PointerEventData>();
    data->position = position;
    RunInner(*data, results);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterRTCameraRaycaster) {
    using namespace BF;
    // The graphic is not registered as a field, because Awake looks it up on the same object.
    engine::ComponentClass<RTCameraRaycaster>(m, "BF.RTCameraRaycaster")
        .Base<engine::BaseRaycaster>()
        .Field("rtCamera", &RTCameraRaycaster::rtCamera)
        .Field("baseRaycasters", &RTCameraRaycaster::baseRaycasters)
        .Field("useTargetTexture", &RTCameraRaycaster::useTargetTexture);
}
