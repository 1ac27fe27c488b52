#pragma once
// The older grid A*: PathFinderNode records in its heap, open and closed cells
// found by linear search. Slower than PathFinderFast, with three rules of its
// own: heavy diagonals, a penalty for changing direction, and coordinates
// checked on both sides. Not used by the framework.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "astar/IPathData.h"
#include "astar/IPathFinder.h"
#include "astar/PriorityQueueB.h"
#include "astar/SearchGuard.h"

namespace AStar {

class PathFinder final : public IPathFinder {
public:
    // (from x, from y, x, y, kind, total cost F, cost G)
    using PathFinderDebug = std::function<void(int32_t fromX, int32_t fromY, int32_t x, int32_t y,
                                               PathFinderNodeType type, int32_t totalCost, int32_t cost)>;

    // Throws std::invalid_argument("Grid cannot be null") for a null grid.
    explicit PathFinder(const IPathData* grid);

    bool Stopped() const override { return mStopped.load(std::memory_order_relaxed); }
    HeuristicFormula Formula() const override { return mFormula; }
    void Formula(HeuristicFormula value) override { mFormula = value; }
    DirectionTable Direction() const override { return mDirection; }
    void Direction(DirectionTable value) override { mDirection = value; }
    DirectionTable GetDirection(int32_t x, int32_t y) const override;
    int32_t HeuristicEstimate() const override { return mHEstimate; }
    void HeuristicEstimate(int32_t value) override { mHEstimate = value; }
    bool PunishChangeDirection() const override { return mPunishChangeDirection; }
    void PunishChangeDirection(bool value) override { mPunishChangeDirection = value; }
    bool TieBreaker() const override { return mTieBreaker; }
    void TieBreaker(bool value) override { mTieBreaker = value; }
    int32_t SearchLimit() const override { return mSearchLimit; }
    void SearchLimit(int32_t value) override { mSearchLimit = value; }
    double CompletedTime() const override { return mCompletedTime; }
    void CompletedTime(double value) override { mCompletedTime = value; }
    void FindPathStop() override { mStop.store(true, std::memory_order_relaxed); }
    const std::vector<PathFinderNode>* FindPath(Point2D start, Point2D end) override;
    bool GetNearWalker(Point2D& point) override;

    // Diagonal steps (rows 4 to 7 of the table) cost truncate(cost x 2.41).
    bool HeavyDiagonals() const { return mHeavyDiagonals; }
    void HeavyDiagonals(bool value) { mHeavyDiagonals = value; }

    // Called for every cell the search takes up, opens, closes and routes.
    PathFinderDebug pathFinderDebug;
    DirectionSource getDirection;

private:
    struct ByF {
        int operator()(const PathFinderNode& a, const PathFinderNode& b) const {
            return a.F > b.F ? 1 : a.F < b.F ? -1 : 0;
        }
    };
    void Debug(int32_t fromX, int32_t fromY, int32_t x, int32_t y, PathFinderNodeType type, int32_t f,
               int32_t g);

    const IPathData* mGrid = nullptr;
    PriorityQueueB<PathFinderNode, ByF> mOpen;
    std::vector<PathFinderNode> mClose;
    std::vector<PathFinderNode> mResult;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mStopped{true};
    HeuristicFormula mFormula = HeuristicFormula::Manhattan;
    bool mHeavyDiagonals = false;
    int32_t mHEstimate = 2;
    bool mPunishChangeDirection = false;
    bool mTieBreaker = false;
    int32_t mSearchLimit = 20000;
    double mCompletedTime = 0;
    DirectionTable mDirection;
    detail::SearchGuard mLock;  // held for a whole search
};

}  // namespace AStar
