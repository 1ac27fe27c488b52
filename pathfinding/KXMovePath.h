#pragma once
// KXMovePath: a fixed lane (a polyline placed in the scene) along which
// objects move one behind another. It keeps the lane as a PointPath and as
// line segments, the stretch of lane each object occupies (sorted by the
// objects' distances along the lane), whether an object may advance without
// running into those ahead, and where a ray first meets the lane. Main
// thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "pathfinding/Beeline.h"

namespace BF {

class PointPath;

class KXMovePath : public engine::Behaviour {
public:
    // One segment of the lane.
    struct Line {
        Beeline line;
        engine::Vector2 sp, ep;
        engine::Vector2 dir;  // unit, from sp to ep
        float magnitude = 0;

        Line() = default;
        Line(engine::Vector2 start, engine::Vector2 end);
        // Where the ray's line (through startPoint, heading dirN, a unit
        // vector) meets this segment ahead of startPoint: true with the
        // distance from sp, false when it misses or meets sp itself.
        bool Intersect(const Beeline& ray, engine::Vector2 startPoint, engine::Vector2 dirN, float& d) const;
    };

    // The stretch [min, max] of lane that one object occupies.
    struct Range {
        int32_t instance = 0;
        float distance = 0;
        float min = 0, max = 0;
        // "{0} distance:{1} min:{2} max:{3}".
        std::string ToString() const;
    };

    std::vector<engine::Vector3> positions;
    std::vector<Line> lines;
    PointPath* pointPath = nullptr;  // one reference held
    std::vector<Range> colliders;    // sorted by distance
    float lenght = 3;                // half the stretch an object occupies
    std::vector<Range> Temps;

    ~KXMovePath() override;

    // Builds the path and the segments from `positions`; fewer than two
    // positions make no segments (logged). Again: rebuilt.
    void Init();
    // The object's range, or null; valid until the next change of colliders.
    const Range* Find(int32_t id) const;
    int32_t FindIndex(int32_t id) const;
    void AddCollider(int32_t id, float distance) {
        AddCollider(id, distance, distance - lenght, distance + lenght);
    }
    void AddCollider(int32_t id, float distance, float min, float max);
    void RemoveCollider(int32_t id);
    // Whether the stretch (distance - lenght, distance + lenght) is clear of
    // every range ahead of the object's own (all ranges when it has none).
    bool IsCanMoveTo(int32_t id, float distance) const;
    // The lane's path and the distance along it where the ray from
    // startPoint in direction dir first meets it; null and 0 when it does not.
    PointPath* GetLevelPointPath(engine::Vector2 startPoint, engine::Vector2 dir, float& distance) const;

protected:
    void Start() override { Init(); }
    void OnDestroy() override;

private:
    void ReleasePath();
};

}  // namespace BF
