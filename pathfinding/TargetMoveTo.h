#pragma once
// TargetMoveTo: the distance-based cursor of one walker along the path of
// its movement order. Pooled (the locked form: cursors are stepped on the
// mover thread and made and dropped on the main thread).
#include <atomic>
#include <cstdint>
#include <functional>

#include "core/containers/RefCount.h"
#include "engine/math/Vector.h"
#include "pathfinding/PathMoveData.h"
#include "runtime/Object.h"

namespace BF {

class TargetMoveTo final : public RefCount<TargetMoveTo> {
public:
    static constexpr bool kLockedPool = true;

    struct SetPositionData {
        engine::Vector2 position;
        engine::Vector2 dir;
    };

    PathMoveData* pmd = nullptr;  // counted
    float speed = 0;              // world units per second
    rt::Object customData;
    int32_t currentIndex = 0;  // the far point of the segment last entered
    float currentDis = 0;      // distance travelled along the path
    SetPositionData setData;
    // A veto on each step: false leaves the cursor where it is.
    std::function<bool(const SetPositionData&)> isCanSetPosition;

    // A cursor from the pool with one reference (the caller's).
    static TargetMoveTo* GetOrCreate();

    // Replaces the order (counted) and starts from the path's beginning.
    void Reset(PathMoveData* order);
    // Starts again from the beginning of path, which becomes the order's path.
    void ResetPath(PointPath* path);
    // Moves the cursor to distance along the path; true when it is finished
    // (no path, or the end reached, which calls the order's onEnd(true)).
    bool Move(float distance);
    bool Update(float deltaTime) { return Move(currentDis + speed * deltaTime); }
    // Steps by the real-time clock's frame time.
    bool Update();

    PointPath* path() const noexcept { return pmd != nullptr ? pmd->path : nullptr; }
    bool isArrivalEnd() const noexcept;

    void Free() override;

    // Cursors taken from the pool and not yet returned (for leak checks).
    static int32_t LiveCount() noexcept { return sLive.load(std::memory_order_acquire); }

private:
    static inline std::atomic<int32_t> sLive{0};
};

}  // namespace BF
