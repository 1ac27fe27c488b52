#pragma once
// The scene camera's click layer: press, hold, release and click on the
// click objects found under the pointer, one selected click object, and the
// object drag of a draggable selection (while it runs the camera must not
// drag). Input comes through CameraInput's host; without one nothing happens.
#include "camera/CameraRaycast.h"
#include "engine/objects/Object.h"

namespace BF {

class ICamera;

class OnClickScene : public CameraRaycast {
public:
    // The camera owns the click layer and outlives it.
    explicit OnClickScene(ICamera& camera);

    ICamera& camera;
    bool isDowned = false;
    engine::Vector3 startDragMousePosition;
    engine::Vector3 downMousePosition;
    rt::Ref<RayInfo> downSB;
    bool isRaycast2D = true;

    // The selection, or null (also once its component is gone).
    IRayClick* currentSelect() const { return currentOwner_ ? currentSelect_ : nullptr; }
    bool isDraging() const { return currentSelect() && isDowned; }

    rt::Ref<RayInfo> Find(engine::Vector3 screenPosition);
    rt::Ref<RayInfo> FindWP(engine::Vector3 worldPosition);
    void SetNow(IRayClick* now);
    // The per-frame step; false while the selected object is being dragged.
    bool Update();

private:
    // Offers the selection; false when the current selection refuses.
    bool Offer(IRayClick* offered);
    IRayClick* currentSelect_ = nullptr;
    engine::Handle<engine::Object> currentOwner_;
};

}  // namespace BF
