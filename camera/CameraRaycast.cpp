/*
 * Turns a ray into at most one accepted click record. The camera and world-point searches only
 * build a ray for the overload that takes one; it gathers records from the 3D hits and then the 2D
 * hits, sorts them, and offers them one by one to Accepts until one passes. The buffers, the
 * record list and the searching flag are static and have no lock, so searches must stay on one
 * thread.
 */
#include "camera/CameraRaycast.h"

#include "camera/GlobalBoxCollider2D.h"
#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Camera.h"

namespace BF {

namespace {

// The nearest enabled click object on the object or its parents.
bool ClickOf(engine::SceneObject* from, IRayClick*& click, engine::Component*& owner) {
    if (!from) return false;
    IRayClick* c = from->GetComponentInParent<IRayClick>();
    auto* comp = dynamic_cast<engine::Component*>(c);
    // A candidate that is no component is refused, since Record needs an owner to build its handle
    // from. The outputs are written only on success.
    if (!c || !comp || !c->enabled()) return false;
    click = c;
    owner = comp;
    return true;
}

rt::Ref<RayInfo> Record(IRayClick* click, engine::Component* owner, float distance) {
    auto info = rt::MakeRef<RayInfo>();
    info->click = click;
    info->clickOwner = engine::Handle<engine::Component>(owner);
    info->distance = distance;
    return info;
}

}  // namespace

engine::RaycastHit CameraRaycast::results[kMaxHits];
engine::RaycastHit2D CameraRaycast::results2D[kMaxHits];

std::vector<rt::Ref<RayInfo>>& CameraRaycast::rayHits() {
    static std::vector<rt::Ref<RayInfo>> list = [] {
        std::vector<rt::Ref<RayInfo>> v;
        // Room for 20 3D and 20 2D records, so filling the list during a search does not
        // reallocate.
        v.reserve(2 * kMaxHits);
        return v;
    }();
    return list;
}

int CameraRaycast::DefaultSort(const RayInfo& a, const RayInfo& b) {
    // Equal distances give 0, which leaves such records in the order they were found.
    return a.distance < b.distance ? -1 : (b.distance < a.distance ? 1 : 0);
}

void CameraRaycast::SetHitRaycast(HitRaycast& hit, const rt::Ref<RayInfo>& info) {
    hit.info = info;
    // A null record clears hit.info but leaves the previous point in place.
    if (!info) return;
    if (info->has3D) hit.point = {info->hitInfo.point.x, info->hitInfo.point.y};
    else if (info->has2D) hit.point = info->hitInfo2D.point;
}

rt::Ref<RayInfo> CameraRaycast::Find(engine::Camera* camera, int32_t layerMask, engine::Vector3 screenPosition,
                                     bool isRaycast2D) {
    if (!camera) return nullptr;
    return Find(camera->ScreenPointToRay(screenPosition), layerMask, isRaycast2D);
}

rt::Ref<RayInfo> CameraRaycast::FindWorldPos(engine::Vector3 worldPosition, int32_t layerMask, bool isRaycast2D) {
    return Find(engine::Ray(worldPosition, {0, 0, -1}), layerMask, isRaycast2D);
}

bool CameraRaycast::Accepts(const rt::Ref<RayInfo>& info) {
    // The record is stored before either check runs, so hitRaycost keeps the last one tried even
    // when it was refused.
    SetHitRaycast(hitRaycost, info);
    if (isValidClick && !isValidClick(hitRaycost)) return false;
    IRayClick* click = info->Click();
    return click && click->isValid(hitRaycost);
}

rt::Ref<RayInfo> CameraRaycast::Find(const engine::Ray& ray, int32_t layerMask, bool isRaycast2D) {
    // This test has to come before Scope is built: otherwise the refused call's destructor would
    // empty the outer search's list and reset its flag.
    if (s_searching) {
        Log::Error("CameraRaycast.Find: a search started during a search is refused");
        return nullptr;
    }
    auto& list = rayHits();
    // The list is emptied and the search ends however the walk leaves.
    struct Scope {
        std::vector<rt::Ref<RayInfo>>& list;
        explicit Scope(std::vector<rt::Ref<RayInfo>>& l) : list(l) {
            s_searching = true;
            list.clear();
        }
        ~Scope() {
            list.clear();
            s_searching = false;
        }
    } scope(list);

    // Set before any callback can read it. A search that finds no records changes only the ray;
    // info and point stay as they were.
    hitRaycost.ray = ray;
    int n = engine::Physics::Raycast(ray, results, kRayLength, layerMask);
    for (int i = 0; i < n; ++i) {
        engine::BoxCollider* c = results[i].collider.get();
        IRayClick* click = nullptr;
        engine::Component* owner = nullptr;
        // Hits without an enabled click object are dropped here, so they do not block click
        // objects behind them.
        if (!c || !ClickOf(c->sceneObject(), click, owner)) continue;
        auto info = Record(click, owner, results[i].distance);
        info->has3D = true;
        info->hitInfo = results[i];
        list.push_back(std::move(info));
    }
    if (isRaycast2D) {
        n = engine::Physics2D::GetRayIntersection(ray, results2D, kRayLength, layerMask);
        for (int i = 0; i < n; ++i) {
            engine::Collider2D* c = results2D[i].collider.get();
            if (!c) continue;
            engine::SceneObject* from = c->sceneObject();
            // A marked collider stands in for another object: the click is looked up from its
            // target, while the record keeps the marker's own hit. Without data or a target, from
            // becomes null and ClickOf refuses it.
            if (auto* marker = from->GetComponent<GlobalBoxCollider2D::Behaviour>()) {
                engine::Transform* target = marker->data ? marker->data->target.get() : nullptr;
                from = target ? target->sceneObject() : nullptr;
            }
            IRayClick* click = nullptr;
            engine::Component* owner = nullptr;
            if (!ClickOf(from, click, owner)) continue;
            auto info = Record(click, owner, results2D[i].distance);
            info->has2D = true;
            info->hitInfo2D = results2D[i];
            list.push_back(std::move(info));
        }
    }
    if (list.empty()) return nullptr;
    if (list.size() == 1) {
        rt::Ref<RayInfo> only = list[0];
        return Accepts(only) ? only : nullptr;
    }
    // Only a negative result swaps. Distances 5, 2, 5 become 2, 5, 5: the 2 moves ahead of the
    // first 5, and the last compares as 0 and stays, so by default a 3D hit precedes a 2D hit at
    // the same distance.
    auto cmp = sort_rayHits ? sort_rayHits : std::function<int(const RayInfo&, const RayInfo&)>(&DefaultSort);
    // Insertion sort: at most 40 records, stable, and nothing allocated.
    for (size_t i = 1; i < list.size(); ++i)
        for (size_t j = i; j > 0 && cmp(*list[j], *list[j - 1]) < 0; --j) list[j].swap(list[j - 1]);
    for (size_t i = 0; i < list.size(); ++i) {
        // This reference keeps the record alive when Scope empties the list on return.
        rt::Ref<RayInfo> info = list[i];
        if (Accepts(info)) return info;
    }
    return nullptr;
}

// [SECTION] records

engine::Component* RayInfo::collider() const {
    if (has3D) return hitInfo.collider.get();
    if (has2D) return hitInfo2D.collider.get();
    return nullptr;
}

bool RayInfo::IsEquals(const RayInfo* a, const RayInfo* b) {
    if (a == b) return true;
    // Records match by click object alone, whatever their colliders or distances.
    return a && b && a->Click() == b->Click();
}

std::string RayInfo::ToString() const {
    engine::Component* c = collider();
    if (!c) return "null";
    return std::string(has3D ? "3D " : "2D ") + c->sceneObject()->name();
}

}  // namespace BF
