#pragma once
// PointPath: a pooled, counted polyline with its segment lengths; answers the
// point and heading at any distance along it. Lengths and distances are
// float. Paths cross to the mover thread, so the pool is the locked form.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/containers/RefCount.h"
#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace zel::Animator {
class TweenPath;
}

namespace BF {

class Navigate;
using TweenPath = zel::Animator::TweenPath;

class PointPath final : public RefCount<PointPath> {
public:
    static constexpr bool kLockedPool = true;

    std::vector<engine::Vector2> points;
    // lengths[i] = |points[i + 1] - points[i]|; points.size() - 1 entries
    // after ResetLength (none for fewer than 2 points).
    std::vector<float> lengths;
    // The routing record that made the path (its task answers re-paths); owned.
    Navigate* navigate = nullptr;
    float totalDis = 0;
    // Lets the routing end its record when the path is reset (it knows the type).
    static inline std::function<void(Navigate*)> releaseNavigate;

    // A path from the pool with one reference (the caller's).
    static PointPath* GetOrCreate();

    // Appends the tween path's outline as 2D points, in world form when
    // isWorld, then rebuilds the lengths. A missing tween path adds nothing.
    void Init(TweenPath* tweenPath, bool isWorld);
    void ResetLength();
    // The point at distance along the path and the heading there; true at or
    // past the end, where index stays -1. Before the end, index is the far
    // point of the segment distance falls on. Empty: logged, the origin.
    bool GetPoint(float distance, int32_t& index, engine::Vector2& point, engine::Vector2& dir) const;
    // The first segment i with distance <= lengths[0] + ... + lengths[i];
    // lengths.size() when none.
    int32_t GetIndexByLength(float distance) const;
    // The length up to point endIndex: totalDis from the last segment on, 0
    // at or before the first point.
    float GetLength(int32_t endIndex) const;
    // The last (first) point; on an empty path an error line and the origin.
    engine::Vector2 GetLastPoint() const;
    engine::Vector2 GetFirstPoint() const;
    // Reverses points and lengths; totalDis is unchanged.
    void Reverse();
    // Empties the path and ends its routing record.
    void Release();
    // "Count:{0} total:{1}" then every point followed by ",".
    std::string debugInfo() const;

    void Free() override;

    // Records taken from the pool and not yet returned (for leak checks).
    static int32_t LiveCount() noexcept { return sLive.load(std::memory_order_acquire); }

private:
    static void LogEmpty(size_t count);
    static inline std::atomic<int32_t> sLive{0};
};

}  // namespace BF
