/*
 * Moves a UI object with the pointer by converting screen points to world points on a plane. The
 * plane is the rect currently under the pointer, taken anew at the press and at each drag step.
 * The press stores the offset between the grabbed point and the object in temp, and OnDrag
 * subtracts it.
 */
#include "ui/widgets/DragUI.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Registry.h"

namespace BF {

const engine::Camera* DragUI::CameraOf(const engine::RectTransform* plane, const engine::RaycastResult& r) {
    // An overlay canvas lies in screen pixels: its points convert without a camera.
    const engine::Canvas* c = plane ? plane->sceneObject()->GetComponentInParent<engine::Canvas>() : nullptr;
    // The mode is read from the root canvas, since a nested canvas is drawn the way its root is.
    if (c && c->rootCanvas() && c->rootCanvas()->renderMode() == engine::RenderMode::ScreenSpaceOverlay)
        return nullptr;
    const engine::BaseRaycaster* m = r.module.get();
    return m ? m->eventCamera() : nullptr;
}

// When nothing with a rect is under the pointer the old plane stays stored, but false makes both
// callers stop, so the object waits where it is.
bool DragUI::TakePlane(const engine::PointerEventData& e) {
    engine::SceneObject* over = e.pointerCurrentRaycast.gameObject.get();
    auto* rect = over ? dynamic_cast<engine::RectTransform*>(over->transform()) : nullptr;
    if (!rect) return false;
    m_DraggingPlane = rect;
    return true;
}

void DragUI::OnPointerDown(engine::PointerEventData& e) {
    if (!TakePlane(e)) return;
    engine::Vector3 p;
    if (engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(
            m_DraggingPlane.get(), e.pressPosition, CameraOf(m_DraggingPlane.get(), e.pointerPressRaycast),
            p))
        temp = p - transform()->position();
}

void DragUI::OnDrag(engine::PointerEventData& e) {
    if (!std::isfinite(e.position.x) || !std::isfinite(e.position.y)) {
        Log::Error("DragUI: pointer position is not finite; drag step ignored");
        return;
    }
    if (!TakePlane(e)) return;
    engine::Vector3 p;
    if (!engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(
            m_DraggingPlane.get(), e.position, CameraOf(m_DraggingPlane.get(), e.pointerCurrentRaycast), p))
        return;
    transform()->position(p - temp);
    engine::Vector3 local = transform()->localPosition();
    // The world position just set can carry the plane's depth, so the local z is flattened
    // afterwards.
    local.z = 0;
    transform()->localPosition(local);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDragUI) {
    using namespace BF;
    engine::ComponentClass<DragUI>(m, "BF.DragUI")
        .Base<engine::Behaviour>()
        .Field("m_DraggingPlane", &DragUI::m_DraggingPlane)
        .Method(
            "OnBeginDrag", +[](DragUI&) {});
}
