#pragma once
// The finder interface shared by PathFinderFast and the older PathFinder.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "astar/PathFinderNode.h"
#include "astar/Point2D.h"

namespace AStar {

// Rows of neighbour offsets (dx, dy), tried in order. The rows are not owned:
// a table handed to a finder must outlive it (shared static tables do).
using DirectionTable = std::span<const std::array<int8_t, 2>>;
// Which neighbours cell (x, y) steps to; set on a finder to vary them by cell.
using DirectionSource = std::function<DirectionTable(int32_t x, int32_t y)>;

class IPathFinder {
public:
    virtual ~IPathFinder() = default;

    virtual bool Stopped() const = 0;
    virtual HeuristicFormula Formula() const = 0;
    virtual void Formula(HeuristicFormula value) = 0;
    virtual DirectionTable Direction() const = 0;
    virtual void Direction(DirectionTable value) = 0;
    virtual DirectionTable GetDirection(int32_t x, int32_t y) const = 0;
    virtual int32_t HeuristicEstimate() const = 0;
    virtual void HeuristicEstimate(int32_t value) = 0;
    virtual bool PunishChangeDirection() const = 0;
    virtual void PunishChangeDirection(bool value) = 0;
    virtual bool TieBreaker() const = 0;
    virtual void TieBreaker(bool value) = 0;
    virtual int32_t SearchLimit() const = 0;
    virtual void SearchLimit(int32_t value) = 0;
    virtual double CompletedTime() const = 0;
    virtual void CompletedTime(double value) = 0;
    virtual void FindPathStop() = 0;
    // The route from end back to start (both included) in the finder's own
    // list, valid until its next search; null when there is none.
    virtual const std::vector<PathFinderNode>* FindPath(Point2D start, Point2D end) = 0;
    virtual bool GetNearWalker(Point2D& point) = 0;
};

}  // namespace AStar
