#pragma once
// The search along a ray for the nearest click object that accepts the hit:
// the engine's 3D cast and, on request, the 2D cast, each into a shared
// 20-slot buffer, then the found click objects in order (nearest first by
// default) through the optional filter and their own `isValid`.
//
// The record list and the buffers are shared by every search, so a search
// started from a filter or `isValid` while another runs is refused with a
// logged error and answers none.
#include <functional>
#include <vector>

#include "camera/IRayClick.h"
#include "engine/physics/Physics.h"

namespace engine {
class Camera;
}

namespace BF {

class CameraRaycast {
public:
    using RayInfo = BF::RayInfo;
    static constexpr int kMaxHits = 20;
    static constexpr float kRayLength = 2000;

    // The records of the search running now (empty between searches).
    static std::vector<rt::Ref<RayInfo>>& rayHits();
    static engine::RaycastHit results[kMaxHits];
    static engine::RaycastHit2D results2D[kMaxHits];

    // The one record handed to every callback of this instance.
    HitRaycast hitRaycost;
    // Orders the records: negative when the first comes first; none: DefaultSort.
    std::function<int(const RayInfo&, const RayInfo&)> sort_rayHits;
    // A filter before the click object's own `isValid`; may be none.
    std::function<bool(HitRaycast&)> isValidClick;

    static int DefaultSort(const RayInfo& a, const RayInfo& b);

    CameraRaycast() = default;
    virtual ~CameraRaycast() = default;

    // Along the camera's ray through the screen point (pixels).
    rt::Ref<RayInfo> Find(engine::Camera* camera, int32_t layerMask, engine::Vector3 screenPosition,
                          bool isRaycast2D);
    // Along (0, 0, -1) from the world point.
    rt::Ref<RayInfo> FindWorldPos(engine::Vector3 worldPosition, int32_t layerMask, bool isRaycast2D);
    rt::Ref<RayInfo> Find(const engine::Ray& ray, int32_t layerMask, bool isRaycast2D);

    static void SetHitRaycast(HitRaycast& hit, const rt::Ref<RayInfo>& info);

    // Whether a search is running now.
    static bool searching() noexcept { return s_searching; }

private:
    bool Accepts(const rt::Ref<RayInfo>& info);
    static inline bool s_searching = false;
};

}  // namespace BF
