#pragma once
// The grid A* over an IPathData whose sides are powers of two. Flat per-cell
// arrays (the records and, apart, their status bytes) are reused from search
// to search: a record belongs to the current search only when its status
// holds this search's open or closed value, so nothing is cleared between
// searches, and once warm a search allocates nothing. The result list is the
// finder's own.
#include <atomic>
#include <cstdint>
#include <vector>

#include "astar/IPathData.h"
#include "astar/IPathFinder.h"
#include "astar/OpenList.h"
#include "astar/SearchGuard.h"

namespace AStar {

// A cell's record; its status byte is kept in a separate array, so the
// check of a neighbour and the clearing before the status values wrap touch
// one byte a cell. F is not kept: the open list holds it beside each entry,
// and a route's F values are worked out again from G and the parent (F, G
// and the parent are always set together), so eight records share a cache
// line.
struct PathFinderNodeFast {
    int32_t G;
    uint16_t PX;  // parent cell
    uint16_t PY;
};
static_assert(sizeof(PathFinderNodeFast) == 8);

class PathFinderFast final : public IPathFinder {
public:
    // Throws std::invalid_argument for a null grid or sides that are not
    // powers of two (see Reset).
    explicit PathFinderFast(const IPathData* grid);

    // Takes another grid, keeping the record array when it is large enough.
    void Reset(const IPathData* grid);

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

    // When set, the neighbours of each expanded cell, in place of Direction.
    DirectionSource getDirection;

    // Cells expanded by the last search.
    int32_t closeNodeCounter() const { return mCloseNodeCounter; }

private:
    template <class Read, class Directions, class Estimate>
    const std::vector<PathFinderNode>* Search(Point2D start, Point2D end, const Read& read,
                                              const Directions& directionsOf, const Estimate& estimateOf);

    void NextStatusValues();

    const IPathData* mGrid = nullptr;
    // Locations ordered by the F their record holds now (an entry pushed
    // earlier sees the cell's later F).
    detail::OpenList mOpen;
    std::vector<PathFinderNode> mClose;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mStopped{true};
    int32_t mHoriz = 0;
    HeuristicFormula mFormula = HeuristicFormula::Manhattan;
    int32_t mHEstimate = 2;
    bool mPunishChangeDirection = false;
    bool mTieBreaker = false;
    int32_t mSearchLimit = 20000;
    double mCompletedTime = 0;
    std::vector<PathFinderNodeFast> mCalcGrid;
    std::vector<uint8_t> mStatus;
    uint8_t mOpenNodeValue = 1;
    uint8_t mCloseNodeValue = 2;
    int32_t mCloseNodeCounter = 0;
    uint16_t mGridX = 0;
    uint16_t mGridY = 0;
    uint16_t mGridXMinus1 = 0;
    uint16_t mGridYLog2 = 0;  // the shift of one row: log2 of the width
    bool mFound = false;
    DirectionTable mDirection;
    detail::SearchGuard mLock;  // held for a whole search
};

}  // namespace AStar
