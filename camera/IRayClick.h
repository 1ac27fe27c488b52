#pragma once
// A scene object that takes presses, clicks, object drags and selection, and
// the records handed to it. The click layer (CameraRaycast.h, OnClickScene.h)
// finds the nearest enabled IRayClick component on a hit collider's object or
// its parents.
#include "core/util/UtilityRandom.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/physics/Physics.h"
#include "runtime/Object.h"
#include "runtime/RefCounted.h"

namespace BF {

class IRayClick;
struct RayInfo;

// What a callback is told: the hit being reported, its world x, y and the
// ray of the last search. Each search owner keeps one and reuses it.
class HitRaycast : public AnyObject {
public:
    rt::Ref<RayInfo> info;
    engine::Vector2 point;
    engine::Ray ray;
};

// One found click object along a ray (CameraRaycast::RayInfo): exactly one
// of the two physics hits is present.
struct RayInfo : public rt::RefCounted, public AnyObject {
    IRayClick* click = nullptr;  // valid while `clickOwner` lives
    engine::Handle<engine::Component> clickOwner;
    float distance = 0;
    bool has3D = false;
    engine::RaycastHit hitInfo;
    bool has2D = false;
    engine::RaycastHit2D hitInfo2D;
    float downTime = 0;

    // The click object while its component exists.
    IRayClick* Click() const { return clickOwner ? click : nullptr; }
    // The hit collider's component (3D or 2D), or null.
    engine::Component* collider() const;
    // Both the same record, or both present with the same click object.
    static bool IsEquals(const RayInfo* a, const RayInfo* b);
    // "3D " or "2D " and the collider object's name; "null" without a hit.
    std::string ToString() const;
};

class IRayClick {
public:
    virtual ~IRayClick() = default;
    virtual bool isValid(HitRaycast& hit) = 0;
    virtual void OnClick(HitRaycast& hit) = 0;
    virtual bool isCanDrag() const = 0;
    virtual void OnMouseDown(HitRaycast& hit) = 0;
    virtual void OnMouse(HitRaycast& hit) = 0;
    virtual void OnMouseUp(HitRaycast& hit) = 0;
    virtual void BeginDrag(engine::Vector2 mousePosition) = 0;
    virtual void Drag(engine::Vector2 mousePosition) = 0;
    virtual void EndDrag() = 0;
    virtual void Select(bool value) = 0;
    virtual bool isCanSelect() const = 0;
    virtual bool isSelect() const = 0;
    virtual bool isSelectCanOther() const = 0;
    virtual void isSelectCanOther(bool value) = 0;
    virtual bool enabled() const = 0;
    virtual rt::Object customData() const = 0;
    virtual void customData(rt::Object value) = 0;
};

}  // namespace BF
