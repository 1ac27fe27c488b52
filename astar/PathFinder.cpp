/*
 * Runs an A* search over a grid of byte costs and answers the route as cells listed from the end
 * back to the start. A search empties the open heap, the closed list and the result, then pops the
 * open cell of least F, prices its neighbours and closes it, until the end cell is popped.
 * GetDirection supplies the steps, and Debug passes progress to an optional callback. The stop
 * flag is read once per expansion, while the stopped flag is set again wherever a started search
 * returns.
 */
#include "astar/PathFinder.h"

#include <cstdint>
#include <stdexcept>

#include "astar/Help.h"
#include "astar/Heuristic.h"
#include "core/log/Log.h"

namespace AStar {

// The grid is kept as a bare pointer, not copied, so it must outlive the finder.
PathFinder::PathFinder(const IPathData* grid) : mDirection(Help::Rect8) {
    if (grid == nullptr) throw std::invalid_argument("Grid cannot be null");
    mGrid = grid;
}

DirectionTable PathFinder::GetDirection(int32_t x, int32_t y) const {
    return getDirection ? getDirection(x, y) : mDirection;
}

bool PathFinder::GetNearWalker(Point2D& point) {
    return Help::GetNearWalker(*mGrid, point, mGrid->x());
}

void PathFinder::Debug(int32_t fromX, int32_t fromY, int32_t x, int32_t y, PathFinderNodeType type, int32_t f,
                       int32_t g) {
    // Whatever the callback throws is logged and dropped here, so a failing observer cannot cut a
    // search short.
    if (!pathFinderDebug) return;
    try {
        pathFinderDebug(fromX, fromY, x, y, type, f, g);
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("PathFinder: the debug callback threw");
    }
}

// The returned list is the finder's own mResult, which the next search clears, so callers must
// copy what they want to keep. Null means no route, a stop, a refused call, a cell outside the
// grid or the limit passed.
const std::vector<PathFinderNode>* PathFinder::FindPath(Point2D start, Point2D end) {
    detail::SearchScope lock(mLock);
    if (!lock.entered()) {
        Log::Error("PathFinder.FindPath: called from inside its own search, refused");
        return nullptr;
    }
    // Clears any earlier stop request, so only one made after this point ends the search.
    mStop.store(false, std::memory_order_relaxed);
    mStopped.store(false, std::memory_order_relaxed);
    mOpen.Clear();
    mClose.clear();
    mResult.clear();
    const int32_t width = mGrid->x(), height = mGrid->y();
    const auto outside = [&](int32_t x, int32_t y) { return x < 0 || y < 0 || x >= width || y >= height; };
    if (outside(start.X, start.Y) || outside(end.X, end.Y)) {
        Log::Error("PathFinder.FindPath: {0} -> {1} leaves the {2} x {3} grid", start.ToString(),
                   end.ToString(), width, height);
        mStopped.store(true, std::memory_order_relaxed);
        return nullptr;
    }

    Debug(0, 0, start.X, start.Y, PathFinderNodeType::Start, 0, 0);
    Debug(0, 0, end.X, end.Y, PathFinderNodeType::End, 0, 0);

    PathFinderNode parent{};
    parent.G = 0;
    parent.H = mHEstimate;
    parent.F = parent.G + parent.H;
    parent.X = start.X;
    parent.Y = start.Y;
    // The start is its own parent, which marks where the walk back ends and makes horiz 0 for the
    // first expansion.
    parent.PX = parent.X;
    parent.PY = parent.Y;
    mOpen.Push(parent);

    bool found = false;
    while (mOpen.Count() > 0 && !mStop.load(std::memory_order_relaxed)) {
        parent = mOpen.Pop();
        Debug(0, 0, parent.X, parent.Y, PathFinderNodeType::Current, -1, -1);
        // The end is tested when popped, not when first reached, so a cheaper way found meanwhile
        // can still replace its entry.
        if (parent.X == end.X && parent.Y == end.Y) {
            mClose.push_back(parent);
            found = true;
            break;
        }
        // With a limit of 20000 the search gives up on popping a cell other than the end while
        // 20001 are closed.
        if (static_cast<int64_t>(mClose.size()) > mSearchLimit) {
            mStopped.store(true, std::memory_order_relaxed);
            return nullptr;
        }
        // Whether the step into this cell moved horizontally.
        const int32_t horiz = parent.X - parent.PX;

        DirectionTable directions;
        try {
            directions = GetDirection(parent.X, parent.Y);
        } catch (const std::exception& e) {
            // A direction source that throws ends the search with no result.
            Log::Exception(e);
            break;
        } catch (...) {
            Log::Error("PathFinder.FindPath: the direction source threw");
            break;
        }
        for (size_t i = 0; i < directions.size(); ++i) {
            PathFinderNode node{};
            node.X = parent.X + directions[i][0];
            node.Y = parent.Y + directions[i][1];
            if (outside(node.X, node.Y)) continue;
            const uint8_t cost = (*mGrid)(node.X, node.Y);
            // A cost of 0 marks a cell that cannot be entered.
            if (cost == 0) continue;
            // A heavy diagonal into a cell of cost 10 adds 24, from 24.1 truncated. The test
            // relies on the table listing its diagonals from row 4 on.
            int64_t g =
                (mHeavyDiagonals && i > 3) ? parent.G + detail::Truncate(cost * 2.41) : parent.G + cost;
            if (mPunishChangeDirection) {
                // At most one of these applies: after a step right, going down adds 20 and going
                // right again adds nothing.
                if (node.X - parent.X != 0 && horiz == 0) g += 20;
                if (node.Y - parent.Y != 0 && horiz != 0) g += 20;
            }
            const int32_t newG = detail::Saturate(g);

            // Already open or closed at no greater cost: keep that one. An open
            // cell that gets cheaper is replaced in place (the heap is
            // restored); a closed one is opened again.
            size_t openAt = SIZE_MAX;
            bool keep = false;
            for (size_t k = mOpen.Count(); k-- > 0;) {
                const PathFinderNode& o = mOpen[k];
                if (o.X == node.X && o.Y == node.Y) {
                    keep = o.G <= newG;
                    openAt = k;
                    break;
                }
            }
            if (keep) continue;
            // Only a cell not found open is looked up among the closed ones; a dearer closed
            // record is erased before the cell is pushed again.
            if (openAt == SIZE_MAX) {
                for (size_t k = mClose.size(); k-- > 0;) {
                    const PathFinderNode& c = mClose[k];
                    if (c.X == node.X && c.Y == node.Y) {
                        keep = c.G <= newG;
                        if (!keep) mClose.erase(mClose.begin() + static_cast<std::ptrdiff_t>(k));
                        break;
                    }
                }
                if (keep) continue;
            }

            node.PX = parent.X;
            node.PY = parent.Y;
            node.G = newG;
            const int32_t dx = node.X > end.X ? node.X - end.X : end.X - node.X;
            const int32_t dy = node.Y > end.Y ? node.Y - end.Y : end.Y - node.Y;
            node.H = detail::Heuristic(mFormula, mHEstimate, dx, dy);
            if (mTieBreaker)
                node.H = detail::TieBreak(node.H, parent.X, parent.Y, start.X, start.Y, end.X, end.Y);
            node.F = detail::Saturate(int64_t(node.G) + node.H);
            // The heap has not changed since the scan, so openAt still indexes this cell's entry.
            if (openAt == SIZE_MAX)
                mOpen.Push(node);
            else
                mOpen.Set(openAt, node);
            Debug(parent.X, parent.Y, node.X, node.Y, PathFinderNodeType::Open, node.F, node.G);
        }
        mClose.push_back(parent);
        Debug(0, 0, parent.X, parent.Y, PathFinderNodeType::Close, parent.F, parent.G);
    }

    // Reached without a route when the heap ran empty, a stop was requested or the direction
    // source threw.
    if (!found) {
        mStopped.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    // Walk the parents back from the end through the closed list (a cell
    // closed again after a cheaper way lies later in the list than its child).
    PathFinderNode node = mClose.back();
    mResult.push_back(node);
    // The step bound keeps the walk finite whatever the parent links hold. A route (0,0), (1,0),
    // (2,0) is stored as (2,0), (1,0), (0,0).
    for (size_t steps = 0; steps < mClose.size() && (node.X != node.PX || node.Y != node.PY); ++steps) {
        const PathFinderNode* next = nullptr;
        for (size_t k = mClose.size(); k-- > 0;)
            if (mClose[k].X == node.PX && mClose[k].Y == node.PY) {
                next = &mClose[k];
                break;
            }
        if (next == nullptr) break;
        node = *next;
        mResult.push_back(node);
    }
    for (const auto& r : mResult) Debug(r.PX, r.PY, r.X, r.Y, PathFinderNodeType::Path, r.F, r.G);
    mStopped.store(true, std::memory_order_relaxed);
    return &mResult;
}

}  // namespace AStar
