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

// The costs as the grid's own row-major array: a location is its index.
struct ArrayCosts {
    const uint8_t* cells;
    uint8_t operator()(int32_t location, uint16_t, uint16_t) const { return cells[location]; }
};

// The costs through the grid's indexer.
struct IndexerCosts {
    const IPathData* grid;
    uint8_t operator()(int32_t, uint16_t x, uint16_t y) const { return (*grid)(x, y); }
};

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
        mStatus.assign(cells, 0);
        mOpenNodeValue = 1;
        mCloseNodeValue = 2;
    }
    mOpen.Clear();
    mOpen.Cells(cells);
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
        // A record counts only by its status, so the status bytes alone are cleared.
        std::memset(mStatus.data(), 0, mStatus.size());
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
        // A location is (y << log2 width) + x, the cell's index in a row-major array.
        if (const uint8_t* cells = mGrid->Cells()) return withTable(ArrayCosts{cells});
        return withTable(IndexerCosts{mGrid});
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
    // Everything the loop reads is copied to locals: the status bytes it
    // writes could otherwise alias the members, forcing a reload after each.
    PathFinderNodeFast* const calc = mCalcGrid.data();
    uint8_t* const status = mStatus.data();
    detail::OpenList& open = mOpen;
    const std::atomic<bool>& stop = mStop;
    const uint8_t openValue = mOpenNodeValue, closeValue = mCloseNodeValue;
    const uint16_t gridX = mGridX, gridY = mGridY, xMask = mGridXMinus1, shift = mGridYLog2;
    const int32_t estimate = mHEstimate, limit = mSearchLimit;
    const bool punish = mPunishChangeDirection;
    const uint16_t endX = static_cast<uint16_t>(end.X), endY = static_cast<uint16_t>(end.Y);

    // The expanded-cell count, kept in the member however the search ends.
    struct Counter {
        int32_t& member;
        int32_t value = 0;
        ~Counter() { member = value; }
    } closed{mCloseNodeCounter};

    // The neighbours' entries are pushed after the neighbour loop, in their
    // order. Nothing reads the heap in between except a Rekey, which pushes
    // the waiting ones first, so the heap sees the same steps as pushing each
    // at once.
    struct Waiting {
        int32_t location, f;
    };
    Waiting waiting[8];
    int32_t waitingCount = 0;
    const auto pushWaiting = [&] {
        for (int32_t i = 0; i < waitingCount; ++i) open.Push(waiting[i].location, waiting[i].f);
        waitingCount = 0;
    };

    int32_t location = (start.Y << shift) + start.X;
    const int32_t endLocation = (end.Y << shift) + end.X;
    calc[location].G = 0;
    calc[location].PX = static_cast<uint16_t>(start.X);
    calc[location].PY = static_cast<uint16_t>(start.Y);
    status[location] = openValue;
    open.Push(location, estimate);

    bool found = false;
    while (open.Count() > 0 && !stop.load(std::memory_order_relaxed)) {
        location = open.Pop();
        // A cell sits in the heap once per improvement; later copies are stale.
        if (status[location] == closeValue) continue;
        const uint16_t locationX = static_cast<uint16_t>(location & xMask);
        const uint16_t locationY = static_cast<uint16_t>(location >> shift);

        if (location == endLocation) {
            status[location] = closeValue;
            found = true;
            break;
        }
        if (closed.value > limit) {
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
            if ((newX >= gridX) | (newY >= gridY)) continue;
            const int32_t newLocation = (newY << shift) + newX;
            const uint8_t cost = read(newLocation, newX, newY);
            if (cost == 0) continue;
            PathFinderNodeFast& next = calc[newLocation];
            const int32_t newG = g + cost;
            const uint8_t was = status[newLocation];
            const bool seen = (was == openValue) | (was == closeValue);
            if (seen && next.G <= newG) continue;
            next.PX = locationX;
            next.PY = locationY;
            next.G = newG;
            const int32_t dx = newX > endX ? newX - endX : endX - newX;
            const int32_t dy = newY > endY ? newY - endY : endY - newY;
            const int32_t f = detail::Saturate(int64_t(newG) + estimateOf(dx, dy, locationX, locationY));
            status[newLocation] = openValue;
            if (seen) [[unlikely]] {
                // Earlier entries of this cell see its new F, as the record does.
                pushWaiting();
                open.Rekey(newLocation, f);
            }
            if (waitingCount == 8) [[unlikely]]
                pushWaiting();
            waiting[waitingCount++] = {newLocation, f};
        }
        pushWaiting();
        ++closed.value;
        status[location] = closeValue;
    }
    mFound = found;

    if (!mFound) {
        mStopped.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    // The route from the end back along the parents to the start (its own
    // parent); G falls strictly along it, so the walk ends. Counted first so
    // the list is sized once.
    size_t length = 1;
    for (int32_t at = endLocation;;) {
        const PathFinderNodeFast& node = calc[at];
        const int32_t parent = (int32_t(node.PY) << shift) + node.PX;
        if (parent == at) break;
        at = parent;
        ++length;
    }
    mClose.resize(length);
    PathFinderNode* out = mClose.data();
    const int32_t startLocation = (start.Y << shift) + start.X;
    for (int32_t at = endLocation;; ++out) {
        const PathFinderNodeFast& node = calc[at];
        const int32_t x = at & xMask, y = at >> shift;
        // F as it was set with this G and parent: the start's is the bare
        // estimate factor.
        int32_t f = estimate;
        if (at != startLocation) {
            const int32_t dx = x > endX ? x - endX : endX - x;
            const int32_t dy = y > endY ? y - endY : endY - y;
            f = detail::Saturate(int64_t(node.G) + estimateOf(dx, dy, node.PX, node.PY));
        }
        *out = {f, node.G, 0, x, y, node.PX, node.PY};
        const int32_t parent = (int32_t(node.PY) << shift) + node.PX;
        if (parent == at) break;
        at = parent;
    }
    mStopped.store(true, std::memory_order_relaxed);
    return &mClose;
}

}  // namespace AStar
