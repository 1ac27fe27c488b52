#pragma once
// A small A* over a map of cells given as (cell, byte) pairs: every step
// costs 1, the estimate is the Manhattan distance, open and closed sets are
// plain lists. Cells absent from the map are not walkable; a cell is
// walkable when its byte is 0. One search at a time per instance.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/math/Vector.h"
#include "pathfinding/ASStarPoint.h"
#include "runtime/RefCounted.h"

namespace BF {

struct CellHash {
    size_t operator()(engine::Vector2Int c) const noexcept {
        return std::hash<uint64_t>()((uint64_t(uint32_t(c.y)) << 32) | uint32_t(c.x));
    }
};

class ASStar : public rt::RefCounted {
public:
    using MapData = std::unordered_map<engine::Vector2Int, uint8_t, CellHash>;

    // Replaces the map: one point per cell, walkable where the byte is 0.
    void InitAstar(const MapData& mapData);
    void SetWalkType(engine::Vector2Int cell, int32_t type);
    bool CanWalkble(engine::Vector2Int cell) const;
    ASStarPoint* GetPoint(engine::Vector2Int cell) const;
    void ResetLinks();

    // The route from the first step to `end` (start excluded); empty when
    // `end` is not walkable, `start` is not in the map, or nothing leads there.
    std::vector<engine::Vector2Int> FindGridPath(engine::Vector2Int start, engine::Vector2Int end);

    void FindPath(ASStarPoint* start, ASStarPoint* end);
    std::vector<engine::Vector2Int> ShowPath(ASStarPoint* start, ASStarPoint* end);
    std::vector<ASStarPoint*> GetSurroundPoints(ASStarPoint* point) const;
    static ASStarPoint* FindMinFOfPoint(const std::vector<ASStarPoint*>& list);
    static std::vector<ASStarPoint*> PointsFilter(const std::vector<ASStarPoint*>& src,
                                                  const std::vector<ASStarPoint*>& closed);
    static int32_t CalcG(ASStarPoint* now, ASStarPoint* parent);
    static void CalcF(ASStarPoint* now, ASStarPoint* end);

    bool DirOfWalk8 = false;
    std::vector<ASStarPoint*> openList;
    std::vector<ASStarPoint*> closeList;
    std::unordered_map<engine::Vector2Int, std::unique_ptr<ASStarPoint>, CellHash> PointMap;
};

}  // namespace BF
