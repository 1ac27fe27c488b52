#pragma once
// The paths of the collect effect. A path set is a list of (t, dx, dy): t the
// fraction along the straight line from start to end, (dx, dy) an offset from
// that point; a path is the list of points a set gives for two ends (x and y
// only, z = 0). Three kinds draw their sets from engine::Random; one shared
// instance of each serves every unit. Main thread only.
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"

namespace BF {

using PathSet = std::vector<engine::Vector3>;
using PathPoints = std::vector<engine::Vector3>;

class CollectEffectPath {
public:
    virtual ~CollectEffectPath() = default;
    virtual PathSet GetPathSet(engine::Vector3 startPos, engine::Vector3 endPos, int32_t index);

    static engine::Vector3 CalculatePoint(engine::Vector3 start, engine::Vector3 end, float dist,
                                          float xOffset, float yOffset);
    // (dist, n.x r, n.y r): n the start-to-end direction turned a quarter
    // clockwise, r drawn in [min(minOffset, maxOffset), maxOffset], both
    // times the distance when isRelativePath.
    static engine::Vector3 RandomPointSet(engine::Vector3 start, engine::Vector3 end, float dist,
                                          float minOffset, float maxOffset, bool isRelativePath);
    static PathPoints GetPathByPathSet(engine::Vector3 startPos, engine::Vector3 endPos,
                                       const PathSet& pathSet);
    PathPoints GetPath(engine::Vector3 startPos, engine::Vector3 endPos, int32_t index);
    std::vector<PathPoints> GetPaths(engine::Vector3 startPos, engine::Vector3 endPos, int32_t count);
    std::vector<PathSet> GetPathSets(engine::Vector3 startPos, engine::Vector3 endPos, int32_t count);
};

// A fresh curve for each request's first icon; the others scatter around it.
// The current set is shared by every unit.
class CollectEffectNormalPath final : public CollectEffectPath {
public:
    PathSet GetPathSet(engine::Vector3 startPos, engine::Vector3 endPos, int32_t index) override;
    void UpdateNormalPathSet();
    PathSet normalPathSet;
};

// Six fixed bends (0.05, -0.05, 0.15, -0.15, 0.25, -0.25 of the distance);
// icons beyond the sixth take one at random.
class CollectEffectExpPath final : public CollectEffectPath {
public:
    PathSet GetPathSet(engine::Vector3 startPos, engine::Vector3 endPos, int32_t index) override;
};

// The first icon straight, the others off by at most 0.3 units near the start.
class CollectEffectGatherPath final : public CollectEffectPath {
public:
    PathSet GetPathSet(engine::Vector3 startPos, engine::Vector3 endPos, int32_t index) override;
};

class CollectEffectPathTools {
public:
    enum class PathType : int32_t { None = 0, Normal = 1, WorkerExp = 2, GatherResource = 3 };

    // The registered path object; unregistered kinds get the normal path.
    static CollectEffectPath& GetEffectPathByPathType(PathType pathType);
    static CollectEffectNormalPath& defaultPath();
    static std::vector<PathPoints> GetPaths(engine::Vector3 startPos, engine::Vector3 endPos, int32_t Count,
                                            PathType pathType);
    static std::vector<PathSet> GetPathsSet(engine::Vector3 startPos, engine::Vector3 endPos, int32_t Count,
                                            PathType pathType);
    static PathPoints UpdatePathsByPathSet(engine::Vector3 startPos, engine::Vector3 endPos,
                                           const PathSet& pathSet, PathType pathType);
};

}  // namespace BF
