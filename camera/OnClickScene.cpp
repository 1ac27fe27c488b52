/*
 * Turns the pointer state of each frame into calls on click objects. Update searches at press,
 * remembers that record in downSB for hold and release, and at release offers the object under the
 * pointer as the new selection before reporting a click. Its last part runs the drag of the
 * selected object, with isDowned marking a drag in progress. SetNow makes the change of selection,
 * and Offer first asks the current one for permission.
 */
#include "camera/OnClickScene.h"

#include "camera/CameraInput.h"
#include "camera/ICamera.h"
#include "core/timers/TimeReal.h"
#include "engine/objects/Component.h"

namespace BF {

namespace {

float SqrDistance(engine::Vector3 a, engine::Vector3 b) {
    float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

IRayClick* ClickOf(const rt::Ref<RayInfo>& info) { return info ? info->Click() : nullptr; }

}  // namespace

OnClickScene::OnClickScene(ICamera& c) : camera(c) {}

rt::Ref<RayInfo> OnClickScene::Find(engine::Vector3 screenPosition) {
    return CameraRaycast::Find(camera.mainCamera(), camera.clickMask(), screenPosition, isRaycast2D);
}

rt::Ref<RayInfo> OnClickScene::FindWP(engine::Vector3 worldPosition) {
    return FindWorldPos(worldPosition, camera.clickMask(), isRaycast2D);
}

void OnClickScene::SetNow(IRayClick* now) {
    if (now && !now->isCanSelect()) now = nullptr;
    IRayClick* old = currentSelect();
    if (old == now) return;
    // The old selection's callbacks may destroy either object (or select
    // again), so both are held by handle and the old one leaves first.
    engine::Handle<engine::Object> nowOwner(dynamic_cast<engine::Object*>(now));
    if (old) {
        engine::Handle<engine::Object> oldOwner = currentOwner_;
        currentSelect_ = nullptr;
        currentOwner_.reset();
        if (isDowned) {
            // Cleared before EndDrag, so a callback that selects again does not end the same drag
            // twice.
            isDowned = false;
            old->EndDrag();
        }
        if (oldOwner) old->Select(false);
        if (currentSelect()) return;  // a callback chose a selection of its own
    }
    // The handle is empty if the old selection's callbacks destroyed the new object, or if it is
    // not an engine::Object at all.
    if (!nowOwner) now = nullptr;
    currentSelect_ = now;
    currentOwner_ = nowOwner;
    if (now) now->Select(true);
}

// A null or unselectable offer means deselecting, which the current selection may also refuse.
// Offering the current one again succeeds without callbacks.
bool OnClickScene::Offer(IRayClick* offered) {
    if (offered && !offered->isCanSelect()) offered = nullptr;
    IRayClick* current = currentSelect();
    if (offered == current) return true;
    if (current && !current->isSelectCanOther()) return false;
    SetNow(offered);
    return true;
}

bool OnClickScene::Update() {
    CameraHost* in = CameraInput::host();
    if (!in) return true;
    if (in->touchCount() >= 2) return true;
    engine::Vector3 pointer = in->mousePosition();
    const bool pressed = in->GetMouseButtonDown(0);

    if (pressed) {
        downMousePosition = pointer;
        downSB = Find(pointer);
        if (IRayClick* c = ClickOf(downSB)) {
            downSB->downTime = TimeReal::realtimeSinceStartup();
            SetHitRaycast(hitRaycost, downSB);
            c->OnMouseDown(hitRaycost);
        }
    }
    if (in->GetMouseButtonUp(0)) {
        if (IRayClick* c = ClickOf(downSB)) {
            SetHitRaycast(hitRaycost, downSB);
            c->OnMouseUp(hitRaycost);
        }
        // The limit is 5 units of pointer travel, squared. A move of (3, 4) gives 25 and still
        // counts as a click; (4, 4) gives 32 and does not.
        if (SqrDistance(pointer, downMousePosition) <= 25) {
            rt::Ref<RayInfo> now = Find(pointer);
            if (!Offer(ClickOf(now))) return true;
            // Press and release must find the same click object, otherwise only the selection
            // changes.
            if (downSB && now && RayInfo::IsEquals(downSB.get(), now.get())) {
                if (IRayClick* c = ClickOf(downSB)) {
                    SetHitRaycast(hitRaycost, downSB);
                    c->OnClick(hitRaycost);
                }
            }
        }
    } else if (in->GetMouseButton(0)) {
        if (IRayClick* c = ClickOf(downSB)) {
            SetHitRaycast(hitRaycost, downSB);
            c->OnMouse(hitRaycost);
        }
    }

    IRayClick* sel = currentSelect();
    if (!sel) {
        isDowned = false;
        return true;
    }
    // The object has dropped its selected state by itself, so it is forgotten without a
    // Select(false) call.
    if (!sel->isSelect()) {
        currentSelect_ = nullptr;
        currentOwner_.reset();
        return true;
    }
    if (isDowned) {
        if (in->GetMouseButton(0)) sel->Drag({pointer.x, pointer.y});
        if (in->GetMouseButtonUp(0)) {
            isDowned = false;
            // Drag may have changed the selection, so it is read again before use.
            if ((sel = currentSelect())) sel->EndDrag();
        }
        // The release frame still returns false, so the camera does not act on the end of the
        // drag.
        return false;
    }
    if (!pressed) return true;
    startDragMousePosition = pointer;
    rt::Ref<RayInfo> found = Find(pointer);
    // Only a press on the object already selected starts a drag. Since Update selects at release,
    // an unselected object needs one click first and a second press to be dragged.
    if (!found || ClickOf(found) != sel || !sel->isCanDrag()) return true;
    isDowned = true;
    sel->BeginDrag({startDragMousePosition.x, startDragMousePosition.y});
    return false;
}

}  // namespace BF
