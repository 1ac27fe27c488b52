#pragma once
// A UI object that follows the pointer over whatever UI rect lies under it,
// keeping the point where it was grabbed under the pointer, at local z 0.
// Scrolls and end drags stop here, so they do not reach its parents.
#include "engine/math/Vector.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Camera.h"
#include "uiinput/EventHandler.h"

namespace BF {

class DragUI : public EventMask {
public:
    engine::Handle<engine::RectTransform> m_DraggingPlane;
    engine::Vector3 temp{0, 0, 0};

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData&) override {}
    void OnEndDrag(engine::PointerEventData&) override {}
    void OnScroll(engine::PointerEventData&) override {}

private:
    // The rect under the pointer becomes the plane; false when there is none.
    bool TakePlane(const engine::PointerEventData& e);
    static const engine::Camera* CameraOf(const engine::RectTransform* plane, const engine::RaycastResult& r);
};

}  // namespace BF
