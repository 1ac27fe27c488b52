#include "astar/PathFinderFast.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "astar/Help.h"
#include "astar/Heuristic.h"
#include "core/log/Log.h"

namespace AStar {

namespace {

// Sides must fit the finder's 16-bit coordinates, where a step to -1 wraps
// to 65535 and is passed over as lying beyond the side.
constexpr int32_t kMaxSide = 32768;

bool PowerOfTwo(int32_t v) {
    return v > 0 && std::has_single_bit(static_cast<uint32_t>(v));
}

}  // namespace

PathFinderFast::PathFinderFast(const IPathData* grid) : mDirection(Help::Rect8) {
    Reset(grid);
}

void PathFinderFast::Reset(const IPathData* grid) {
    if (grid == nullptr) throw std::invalid_argument("Grid cannot be null");
    const int32_t width = grid->x(), height = grid->y();
    if (!PowerOfTwo(width) || !PowerOfTwo(height))
        throw std::invalid_argument("Invalid Grid, size in X and Y must be power of 2");
    if (width > kMaxSide || height > kMaxSide)
        throw std::invalid_argument("Invalid Grid, size in X and Y must not exceed 32768");
    detail::SearchScope lock(mLock);
    if (!lock.entered()) {
        Log::Error("PathFinderFast.Reset: called from inside its own search, the grid is kept");
        return;
    }
    mGrid = grid;
    mGridX = static_cast<uint16_t>(width);
    mGridY = static_cast<uint16_t>(height);
    mGridXMinus1 = static_cast<uint16_t>(width - 1);
    // Rows are `width` records apart, so the row shift is log2 of the width
    // (for the square grids callers pass it equals log2 of the height).
    mGridYLog2 = static_cast<uint16_t>(std::countr_zero(static_cast<uint32_t>(width)));
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (mCalcGrid.size() < cells) {
        mCalcGrid.assign(cells, PathFinderNodeFast{});
        mOpenNodeValue = 1;
        mCloseNodeValue = 2;
    }
    mOpen.Reset(ByF{mCalcGrid.data()});
}

DirectionTable PathFinderFast::GetDirection(int32_t x, int32_t y) const {
    return getDirection ? getDirection(x, y) : mDirection;
}

bool PathFinderFast::GetNearWalker(Point2D& point) {
    return Help::GetNearWalker(*mGrid, point, mGrid->x());
}

void PathFinderFast::NextStatusValues() {
    // The byte values would come round again to ones that records of earlier
    // searches still hold; clear every status first so none reads as open
    // or closed in this search.
    if (mCloseNodeValue > 255 - 2) {
        // Whole records are cleared (a record counts only by its status), at
        // the speed of a plain fill.
        std::memset(static_cast<void*>(mCalcGrid.data()), 0, mCalcGrid.size() * sizeof(PathFinderNodeFast));
        mOpenNodeValue = 1;
        mCloseNodeValue = 2;
        return;
    }
    mOpenNodeValue = static_cast<uint8_t>(mOpenNodeValue + 2);
    mCloseNodeValue = static_cast<uint8_t>(mCloseNodeValue + 2);
}

const std::vector<PathFinderNode>* PathFinderFast::FindPath(Point2D start, Point2D end) {
    detail::SearchScope lock(mLock);
    if (!lock.entered()) {
        Log::Error("PathFinderFast.FindPath: called from inside its own search, refused");
        return nullptr;
    }
    mFound = false;
    mStop.store(false, std::memory_order_relaxed);
    mStopped.store(false, std::memory_order_relaxed);
    mCloseNodeCounter = 0;
    NextStatusValues();
    mOpen.Clear();
    mClose.clear();

    const auto outside = [this](Point2D p) { return p.X < 0 || p.Y < 0 || p.X >= mGridX || p.Y >= mGridY; };
    if (outside(start) || outside(end)) {
        Log::Error("PathFinderFast.FindPath: {0} -> {1} leaves the {2} x {3} grid", start.ToString(),
                   end.ToString(), int32_t(mGridX), int32_t(mGridY));
        mStopped.store(true, std::memory_order_relaxed);
        return nullptr;
    }

    try {
        // The search is built for its common shape (the default table, the
        // plain estimate, a grid with its costs in one array) and for any other;
        // all shapes take the same steps.
        const bool defaultTable = !getDirection && mDirection.data() == Help::Rect8.data();
        const bool plainEstimate = !mTieBreaker && (mFormula == HeuristicFormula::Manhattan ||
                                                    mFormula == HeuristicFormula::DiagonalShortCut ||
                                                    int32_t(mFormula) < 2 || int32_t(mFormula) > 6);
        const auto withEstimate = [&](const auto& read, const auto& directions) {
            if (plainEstimate) {
                const int64_t e = mHEstimate;
                return Search(start, end, read, directions, [e](int32_t dx, int32_t dy, uint16_t, uint16_t) {
                    return detail::Saturate(e * (int64_t(dx) + dy));
                });
            }
            const HeuristicFormula formula = mFormula;
            const int32_t e = mHEstimate;
            const bool tieBreaker = mTieBreaker;
            return Search(start, end, read, directions, [=](int32_t dx, int32_t dy, uint16_t x, uint16_t y) {
                const int32_t h = detail::Heuristic(formula, e, dx, dy);
                return tieBreaker ? detail::TieBreak(h, x, y, start.X, start.Y, end.X, end.Y) : h;
            });
        };
        const auto withTable = [&](const auto& read) {
            if (defaultTable)
                return withEstimate(
                    read, [](uint16_t, uint16_t) -> const auto& { return Help::Rect8Rows; });
            return withEstimate(read, [this](uint16_t x, uint16_t y) { return GetDirection(x, y); });
        };
        if (const uint8_t* cells = mGrid->Cells()) {
            const size_t width = mGridX;
            return withTable([cells, width](uint16_t x, uint16_t y) { return cells[y * width + x]; });
        }
        const IPathData& grid = *mGrid;
        return withTable([&grid](uint16_t x, uint16_t y) { return grid(x, y); });
    } catch (const std::exception& e) {
        // A grid or direction source that throws ends the search with no result.
        Log::Exception(e);
    } catch (...) {
        Log::Error("PathFinderFast.FindPath: the grid or the direction source threw");
    }
    mStopped.store(true, std::memory_order_relaxed);
    return nullptr;
}

template <class Read, class Directions, class Estimate>
const std::vector<PathFinderNode>* PathFinderFast::Search(Point2D start, Point2D end, const Read& read,
                                                          const Directions& directionsOf,
                                                          const Estimate& estimateOf) {
    PathFinderNodeFast* const calc = mCalcGrid.data();
    const uint8_t openValue = mOpenNodeValue, closeValue = mCloseNodeValue;
    const uint16_t gridX = mGridX, gridY = mGridY, xMask = mGridXMinus1, shift = mGridYLog2;
    const int32_t estimate = mHEstimate, limit = mSearchLimit;
    const bool punish = mPunishChangeDirection;

    int32_t location = (start.Y << shift) + start.X;
    const int32_t endLocation = (end.Y << shift) + end.X;
    calc[location].G = 0;
    calc[location].F = estimate;
    calc[location].PX = static_cast<uint16_t>(start.X);
    calc[location].PY = static_cast<uint16_t>(start.Y);
    calc[location].Status = openValue;
    mOpen.Push(location);

    while (mOpen.Count() > 0 && !mStop.load(std::memory_order_relaxed)) {
        location = mOpen.Pop();
        // A cell sits in the heap once per improvement; later copies are stale.
        if (calc[location].Status == closeValue) continue;
        const uint16_t locationX = static_cast<uint16_t>(location & xMask);
        const uint16_t locationY = static_cast<uint16_t>(location >> shift);

        if (location == endLocation) {
            calc[location].Status = closeValue;
            mFound = true;
            break;
        }
        if (mCloseNodeCounter > limit) {
            mStopped.store(true, std::memory_order_relaxed);
            return nullptr;
        }
        // Kept for callers that read it; nothing in the search depends on it.
        if (punish) mHoriz = locationX - calc[location].PX;

        const int32_t g = calc[location].G;
        const auto& directions = directionsOf(locationX, locationY);
#pragma GCC unroll 8
        for (const auto& d : directions) {
            const uint16_t newX = static_cast<uint16_t>(locationX + d[0]);
            const uint16_t newY = static_cast<uint16_t>(locationY + d[1]);
            if (newX >= gridX || newY >= gridY) continue;
            const uint8_t cost = read(newX, newY);
            if (cost == 0) continue;
            const int32_t newLocation = (newY << shift) + newX;
            PathFinderNodeFast& next = calc[newLocation];
            const int32_t newG = g + cost;
            if ((next.Status == openValue || next.Status == closeValue) && next.G <= newG) continue;
            next.PX = locationX;
            next.PY = locationY;
            next.G = newG;
            const int32_t dx = newX > end.X ? newX - end.X : end.X - newX;
            const int32_t dy = newY > end.Y ? newY - end.Y : end.Y - newY;
            next.F = detail::Saturate(int64_t(newG) + estimateOf(dx, dy, locationX, locationY));
            next.Status = openValue;
            mOpen.Push(newLocation);
        }
        ++mCloseNodeCounter;
        calc[location].Status = closeValue;
    }

    if (!mFound) {
        mStopped.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    mClose.clear();
    PathFinderNodeFast node = calc[endLocation];
    PathFinderNode fNode{node.F, node.G, 0, end.X, end.Y, node.PX, node.PY};
    while (fNode.X != fNode.PX || fNode.Y != fNode.PY) {
        mClose.push_back(fNode);
        const int32_t x = fNode.PX, y = fNode.PY;
        node = calc[(y << shift) + x];
        fNode = {node.F, node.G, 0, x, y, node.PX, node.PY};
    }
    mClose.push_back(fNode);
    mStopped.store(true, std::memory_order_relaxed);
    return &mClose;
}

}  // namespace AStar
