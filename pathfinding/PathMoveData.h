#pragma once
// PathMoveData: one movement order: a path (counted), the end callback, the
// waypoint callback and the caller's data. Pooled (the locked form: orders
// cross to the mover thread).
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/containers/RefCount.h"
#include "engine/math/Vector.h"
#include "pathfinding/PointPath.h"
#include "runtime/Object.h"

namespace BF {

class PathMoveData final : public RefCount<PathMoveData> {
public:
    static constexpr bool kLockedPool = true;

    // Held with one reference through SetPP; read and written plainly here.
    PointPath* path = nullptr;
    std::function<void(bool)> onEnd;
    std::function<void(const std::vector<engine::Vector2>& points, int32_t index)> OnArrivalPoint;
    rt::Object customData;

    static PathMoveData* GetOrCreate();
    // Drops the old path's reference, keeps the new one with a reference of its own.
    void SetPP(PointPath* value);

    void Free() override;

    // Records taken from the pool and not yet returned (for leak checks).
    static int32_t LiveCount() noexcept { return sLive.load(std::memory_order_acquire); }

private:
    static inline std::atomic<int32_t> sLive{0};
};

}  // namespace BF
