/*
 * Finds smoothed walking routes over a scene's cell grid and answers related queries about
 * walkable points and ports. SetDataDirty marks changed layers; a search first waits in
 * WaitForData, which posts UpdateData to the main dispatcher to refresh the task's own copies.
 * FindPath then maps both points to cells, moves them to walkable ones, runs the finder, thins the
 * nodes and smooths them. It tries with walls, then without, and finally falls back to a straight
 * line. Walkable reads the mode flags and the source rectangle, so these are set before the finder
 * runs.
 */
#include "pathfinding/AStartFindTask.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "app/host/App.h"
#include "astar/Help.h"
#include "core/log/Log.h"
#include "core/threads/MsgDispatcher.h"
#include "grids/diamond/SceneDiamond.h"
#include "grids/diamond/ZoneObjects.h"
#include "pathfinding/PositionNode.h"
#include "runtime/Builder.h"
#include "runtime/Random.h"
#include "runtime/Registry.h"

namespace BF {

using AStar::PathFinderNode;
using engine::Vector2;
using engine::Vector2Int;

namespace {

// Scratch lists of the searches; one set per thread, so tasks searched from
// different threads never share them.
thread_local std::vector<PathFinderNode> sResults;
// Holds the world points between node conversion and smoothing. It is cleared, not freed, so later
// searches on the thread can reuse its storage.
thread_local std::vector<Vector2> TempPoints;

// Gives the smallest power of two not below a: 100 becomes 128, 64 stays 64, and 1 or less gives
// 1. The cap at 1 << 30 keeps the shift from overflowing.
int32_t NextPowerOfTwo(int32_t a) {
    int32_t r = 1;
    while (r < a && r < (1 << 30)) r <<= 1;
    return r;
}

bool Finite(Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// ---- smoothing

void Subdivide(const std::vector<Vector2>& in, float segment, std::vector<Vector2>& out) {
    // A segment of 0 would never advance d in the loop below, hence the floor. The input must not
    // be empty, which Apply ensures.
    segment = std::max(segment, 0.005f);
    out.push_back(in.front());
    float carry = 0;  // distance walked along the current segment before the next point
    for (size_t i = 0; i + 1 < in.size(); ++i) {
        const Vector2 a = in[i], b = in[i + 1];
        const float len = (b - a).magnitude();
        // Spacing runs on across corners. With segment 0.5 and a first leg of 1.2, points fall at
        // 0.5 and 1.0, carry becomes 0.2, and the next leg gets its first point at 0.3. The corner
        // itself is usually not emitted.
        float d = segment - carry;
        while (d < len) {
            out.push_back(a + (b - a) * (d / len));
            d += segment;
        }
        carry = len - (d - segment);
    }
    // The exact end is added unless the last point already equals it; the size test guarantees at
    // least two points even when all input points coincide.
    if (out.size() < 2 || !(out.back() == in.back())) out.push_back(in.back());
}

void Relax(std::vector<Vector2>& p, int passes, float strength) {
    for (int k = 0; k < passes; ++k) {
        // Midpoints come from a copy, so a point moved in this pass does not affect its neighbour
        // until the next one. The first and last points stay fixed.
        const std::vector<Vector2> before = p;
        for (size_t i = 1; i + 1 < p.size(); ++i) {
            const Vector2 mid = (before[i - 1] + before[i + 1]) * 0.5f;
            p[i] = p[i] + (mid - p[i]) * strength;
        }
    }
}

void SmoothSimple(const std::vector<Vector2>& in, std::vector<Vector2>& out) {
    std::vector<Vector2> p;
    Subdivide(in, 0.5f, p);
    Relax(p, 2, 0.5f);
    out.insert(out.end(), p.begin(), p.end());
}

Vector2 Cubic(Vector2 p0, Vector2 c0, Vector2 c1, Vector2 p1, float t) {
    const float u = 1 - t;
    return p0 * (u * u * u) + c0 * (3 * u * u * t) + c1 * (3 * u * t * t) + p1 * (t * t * t);
}

void SmoothBezier(const std::vector<Vector2>& p, std::vector<Vector2>& out) {
    const size_t n = p.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        // At either end the missing neighbour is replaced by the end point itself, which shortens
        // that control arm.
        const Vector2 prev = i == 0 ? p[i] : p[i - 1];
        const Vector2 next = i + 2 < n ? p[i + 2] : p[i + 1];
        // Around an inner point, the arm of the incoming curve and the arm of the outgoing one are
        // opposite and equally long, so the curves join without a kink.
        const Vector2 c0 = p[i] + (p[i + 1] - prev) * 0.4f;
        const Vector2 c1 = p[i + 1] + (p[i] - next) * 0.4f;
        // Samples t = 0, 0.25, 0.5 and 0.75; t = 1 is left out because it is the next curve's
        // first sample. Three input points give 2 * 4 + 1 = 9.
        for (int s = 0; s < 4; ++s) out.push_back(Cubic(p[i], c0, c1, p[i + 1], float(s) * 0.25f));
    }
    out.push_back(p.back());
}

// Every inner point moved `offset` toward the inside of its corner (along
// the bisector of its two segments), `iterations` times.
void SmoothOffset(const std::vector<Vector2>& in, float offset, int iterations, std::vector<Vector2>& out) {
    std::vector<Vector2> p = in;
    for (int k = 0; k < iterations; ++k) {
        const std::vector<Vector2> before = p;
        for (size_t i = 1; i + 1 < p.size(); ++i) {
            Vector2 a = before[i - 1] - before[i], b = before[i + 1] - before[i];
            const float la = a.magnitude(), lb = b.magnitude();
            // Coinciding neighbours have no direction to normalise. They do occur: ModiftyNode can
            // put the same node in twice running.
            if (la < 1e-6f || lb < 1e-6f) continue;
            const Vector2 bis = a * (1 / la) + b * (1 / lb);
            const float lbis = bis.magnitude();
            if (lbis < 1e-6f) continue;  // straight through: nothing to cut
            // Half the shorter leg is the limit, so a point next to a short leg is not pushed past
            // it. With legs 0.3 and 2 and offset 0.2, the step is 0.15.
            const float step = std::min(offset, std::min(la, lb) * 0.5f);
            p[i] = before[i] + bis * (step / lbis);
        }
    }
    out.insert(out.end(), p.begin(), p.end());
}

// Segments longer than maxSegment split evenly, then each inner point pulled
// toward its neighbours' midpoint by the curvature factor.
void SmoothCurved(const std::vector<Vector2>& in, float maxSegment, float factor, std::vector<Vector2>& out) {
    std::vector<Vector2> p;
    p.push_back(in.front());
    for (size_t i = 0; i + 1 < in.size(); ++i) {
        const Vector2 a = in[i], b = in[i + 1];
        const float len = (b - a).magnitude();
        // A leg of 5 with maxSegment 2 gives ceil(2.5) = 3 parts. A zero-length leg still counts
        // as one part, which avoids dividing by 0.
        const int parts = std::max(1, int(std::ceil(len / maxSegment)));
        for (int s = 1; s <= parts; ++s) p.push_back(a + (b - a) * (float(s) / float(parts)));
    }
    // The factor is doubled into a strength: 0.1 moves each inner point a fifth of the way to the
    // midpoint.
    Relax(p, 1, std::clamp(factor * 2, 0.0f, 1.0f));
    out.insert(out.end(), p.begin(), p.end());
}

// The terrain's occupancy set as the task sees it.
class ZoneObjectsOccupancy final : public IZoneOccupancy {
public:
    explicit ZoneObjectsOccupancy(rt::Ref<ZoneObjects> zone) : zone_(std::move(zone)) {}
    bool isDirty() const override { return zone_->IsDirty(); }
    bool RefreshGrid(ByteArray& grid) override { return zone_->RefreshGrid(grid); }
    void Release() override { zone_->Release(); }
    const rt::Ref<ZoneObjects>& zone() const { return zone_; }

private:
    const rt::Ref<ZoneObjects> zone_;
};

}  // namespace

// Appends to output and keeps what is already there. A type outside the known range adds nothing,
// while Null or fewer than two points copies the input unchanged.
void SimpleSmoothModifier::Apply(int32_t type, const std::vector<Vector2>& input,
                                 std::vector<Vector2>& output) {
    if (type < Null || type > CurvedNonuniform) return;
    if (type == Null || input.size() < 2) {
        output.insert(output.end(), input.begin(), input.end());
        return;
    }
    switch (type) {
        case Simple:
            SmoothSimple(input, output);
            break;
        case Bezier:
            SmoothBezier(input, output);
            break;
        case OffsetSimple:
            SmoothOffset(input, 0.2f, 2, output);
            break;
        default:
            SmoothCurved(input, 2.0f, 0.1f, output);
            break;
    }
}

// ---- construction and upkeep

AStartFindTask::AStartFindTask(const AStartFindTaskArgs& args) {
    if (!args.walkGrid) throw std::invalid_argument("AStartFindTask: no walking layer");
    if (!args.diamond) throw std::invalid_argument("AStartFindTask: no cell geometry");
    currentAStar = args.walkGrid;
    diamondInfo = args.diamond;
    sourcePoint = args.sourcePosition;
    sd_ = args.sceneDiamond;
    if (args.ports) ports = *args.ports;
    if (auto* nodes = dynamic_cast<PointNodes*>(args.pnodes.get())) imp_ = &nodes->IMP();
    // One wall cell covers a block of 2 x 2 walking cells, hence half the size on both axes;
    // modelGrid matches the walking layer cell for cell.
    wallGrid = currentAStar->CreateNew(currentAStar->xCount >> 1, currentAStar->yCount >> 1);
    modelGrid = rt::New<ByteArray>(currentAStar->xCount, currentAStar->yCount);
    const auto seed = int32_t(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFFF);
    // The generator sits behind a shared_ptr, so copies of this callable draw from one sequence
    // instead of repeating each other.
    random_ = [r = std::make_shared<rt::Random>(seed)](int32_t lo, int32_t hi) { return r->Next(lo, hi); };
    center_offset = diamondInfo->GetPosition2D(1, 1, 2) * 0.5f;
    // Serves as the search limit that GetNearWalker passes on.
    maxSize = NextPowerOfTwo(std::max(currentAStar->xCount, currentAStar->yCount));
    pathFinder_ = std::make_unique<AStar::PathFinderFast>(this);
    // Last: the set keeps this task, so nothing may throw after it exists.
    if (ZoneOccupancyFactory::create)
        zoneObjs_ = ZoneOccupancyFactory::create(args.parent, this);
    else
        zoneObjs_ = rt::New<ZoneObjectsOccupancy>(rt::New<ZoneObjects>(args.parent, this));
}

AStartFindTask::~AStartFindTask() = default;

// Flags accumulate until UpdateData takes them, so several changes before a search cost one copy.
void AStartFindTask::SetDataDirty(int32_t flags) {
    dirtyType.fetch_or(flags, std::memory_order_acq_rel);
}

void AStartFindTask::UpdateData() {
    version.fetch_add(1, std::memory_order_relaxed);
    // Taking all bits in one exchange, before copying, means a flag raised during the copy stays
    // set and triggers another round. Waiters are held off meanwhile by isUpdatingData.
    const int32_t dirty = dirtyType.exchange(0, std::memory_order_acq_rel);
    if (sd_) {
        if ((dirty & AStar) && sd_->currentAStar) currentAStar->CopyFrom(*sd_->currentAStar);
        if ((dirty & Wall) && sd_->find2Grid()) wallGrid->CopyFrom(*sd_->find2Grid());
    }
    {
        // Clearing the flag under the waiters' lock keeps the wake-up from falling between a
        // waiter's test and its sleep.
        std::lock_guard lock(waitLock_);
        isUpdatingData.store(false, std::memory_order_release);
    }
    waitWake_.notify_all();
}

void AStartFindTask::Release() {
    // The first call does the work; later ones return here.
    if (released_.exchange(true, std::memory_order_acq_rel)) return;
    sd_ = nullptr;
    rt::Ref<IZoneOccupancy> zone;
    {
        std::lock_guard lock(zoneLock_);
        zone = std::move(zoneObjs_);
        zoneObjs_ = {};
    }
    {
        std::lock_guard lock(waitLock_);  // a waiter between its test and its sleep still wakes
    }
    waitWake_.notify_all();
    // Called on the local reference after zoneLock_ is dropped, so the set's own code does not run
    // under that lock.
    if (zone) zone->Release();
}

rt::Ref<IZoneOccupancy> AStartFindTask::zoneObjs() const {
    // Returns a counted reference taken under the lock, so a caller can go on using the set even
    // if Release clears the member meanwhile.
    std::lock_guard lock(zoneLock_);
    return zoneObjs_;
}

rt::Ref<ZoneObjects> AStartFindTask::zoneObjects() const {
    rt::Ref<IZoneOccupancy> z = zoneObjs();
    // Null after Release, and also when ZoneOccupancyFactory supplied a different kind of set.
    auto* set = dynamic_cast<ZoneObjectsOccupancy*>(z.get());
    return set ? set->zone() : rt::Ref<ZoneObjects>();
}

void AStartFindTask::SetRandom(RandomRange range) {
    std::lock_guard lock(randomLock_);
    // An empty callable is ignored, so random_ stays callable for Range.
    if (range) random_ = std::move(range);
}

AStartFindTask::RectInt AStartFindTask::currentSource() const {
    return {srcXMin_.load(std::memory_order_relaxed), srcXMax_.load(std::memory_order_relaxed),
            srcYMin_.load(std::memory_order_relaxed), srcYMax_.load(std::memory_order_relaxed)};
}

void AStartFindTask::SetCurrentSource(const RectInt& r) {
    srcXMin_.store(r.xMin, std::memory_order_relaxed);
    srcXMax_.store(r.xMax, std::memory_order_relaxed);
    srcYMin_.store(r.yMin, std::memory_order_relaxed);
    srcYMax_.store(r.yMax, std::memory_order_relaxed);
}

// ---- walkability

bool AStartFindTask::Walkable(int32_t x, int32_t y) const {
    // A 0 byte blocks here, while in the wall and model layers a non-zero value blocks.
    if (!currentAStar->Get(x, y)) return false;
    // Halving finds the wall cell: (5, 7) reads wall cell (2, 3).
    if (isUseWall.load(std::memory_order_relaxed) && wallGrid->Get(x >> 1, y >> 1)) return false;
    if (useModelGrid.load(std::memory_order_relaxed) && modelGrid->Get(x, y) != 0) {
        // Cells inside the rectangle around the search's start ignore the model layer, so objects
        // recorded there do not shut the start in. Both bounds are inclusive.
        const RectInt s = currentSource();
        if (x < s.xMin || x > s.xMax || y < s.yMin || y > s.yMax) return false;
    }
    return true;
}

uint8_t AStartFindTask::operator()(int32_t x, int32_t y) const {
    return Walkable(x, y) ? 1 : 0;
}

// ---- searches

bool AStartFindTask::WaitForData(const std::atomic<bool>* running) {
    // Returns true when the search may go on and false when it should give up. The lock is held
    // from the tests to the sleep, which is what UpdateData and Release rely on to wake a waiter.
    std::unique_lock lock(waitLock_);
    for (;;) {
        const bool updating = isUpdatingData.load(std::memory_order_acquire);
        if (!updating && dirtyType.load(std::memory_order_acquire) == 0) return true;
        // Released while layers are pending: the copy may never run.
        if (released()) return false;
        // The router was released: nobody may pump the main queue any more.
        if (running && !running->load(std::memory_order_acquire)) return false;
        if (!updating) {
            App* app = App::my();
            std::shared_ptr<MsgDispatcher> main = app ? app->mainDispatcher() : nullptr;
            if (!main) {
                Log::Error(
                    "AStartFindTask: no main dispatcher to copy the changed layers; "
                    "searching the copies held");
                return true;
            }
            // Set before posting, and under the lock, so other searches waiting here do not queue
            // a second copy.
            isUpdatingData.store(true, std::memory_order_release);
            // The message holds a reference, keeping the task alive until the copy has run.
            // UpdateData takes waitLock_, held here while posting, so the message has to run on
            // another thread.
            rt::Ref<AStartFindTask> self(this);
            main->Message([self] { self->UpdateData(); });
        }
        // The timeout matters because running can turn false without a notification on waitWake_.
        waitWake_.wait_for(lock, std::chrono::milliseconds(kUpdatePollMs));
    }
}

void AStartFindTask::FindPath(std::vector<Vector2>& points, Vector2 start, Vector2 end,
                              const std::atomic<bool>* running) {
    // Once the points are on the grid and a route exists, smoothing fills the list; otherwise the
    // caller still gets start and end as a straight, unchecked line.
    if (!WaitForData(running)) {
        points.push_back(start);
        points.push_back(end);
        return;
    }
    if (rt::Ref<IZoneOccupancy> zone = zoneObjs())
        CheckModelGrid();
    else
        useModelGrid.store(false, std::memory_order_relaxed);
    // The first try respects walls and the second ignores them, so a target closed in by walls
    // still gets a route over the walking layer.
    isUseWall.store(true, std::memory_order_relaxed);
    if (FindPath(points, *pathFinder_, start, end)) return;
    isUseWall.store(false, std::memory_order_relaxed);
    if (FindPath(points, *pathFinder_, start, end)) return;
    points.push_back(start);
    points.push_back(end);
}

bool AStartFindTask::FindPath(std::vector<Vector2>& points, AStar::IPathFinder& finder, Vector2 start,
                              Vector2 end) {
    Vector2Int s, e;
    if (!ToPathFindPoint(start, s) || !ToPathFindPoint(end, e)) return false;
    RectInt src;
    // Built from the requested start cell, before FindPathImp may shift it to a walkable one, and
    // stored first because Walkable consults it during the search.
    src.xMin = s.x - ZoneObjects::XOffset;
    src.xMax = src.xMin + ZoneObjects::XSize;
    src.yMin = s.y - ZoneObjects::YOffset;
    src.yMax = src.yMin + ZoneObjects::YSize;
    SetCurrentSource(src);
    std::vector<PathFinderNode>* nodes = FindPathImp(finder, s, e);
    if (!nodes) return false;
    TempPoints.clear();
    for (const PathFinderNode& n : *nodes) TempPoints.push_back(NodeToWorld(n));
    if (TempPoints.size() == 1) {
        TempPoints[0] = end;
    } else {
        // The outer nodes are cell positions, possibly of shifted cells; replacing them makes the
        // route begin and end exactly where asked. A single node becomes just end.
        TempPoints.front() = start;
        TempPoints.back() = end;
    }
    SimpleSmoothModifier::Apply(smoothType.load(std::memory_order_relaxed), TempPoints, points);
    TempPoints.clear();
    return true;
}

// The cells are local copies, so shifting them does not reach the caller. The result points at
// this thread's sResults and lasts until the next search on the same thread.
std::vector<PathFinderNode>* AStartFindTask::FindPathImp(AStar::IPathFinder& finder, Vector2Int start,
                                                         Vector2Int end) {
    if (!GetNearWalker(start.x, start.y)) return nullptr;
    if (!GetNearWalker(end.x, end.y)) return nullptr;
    const std::vector<PathFinderNode>* found = finder.FindPath({start.x, start.y}, {end.x, end.y});
    if (!found || found->empty()) return nullptr;
    ModiftyNode(*found, sResults);
    return &sResults;
}

void AStartFindTask::CheckModelGrid() {
    rt::Ref<IZoneOccupancy> zone = zoneObjs();
    // The grid is rebuilt only when the set reports a change; otherwise the flag and the grid from
    // the last refresh stay in force. A false result switches the model layer off.
    if (zone && zone->isDirty()) useModelGrid.store(zone->RefreshGrid(*modelGrid), std::memory_order_relaxed);
}

int16_t AStartFindTask::DirType(const PathFinderNode& first, const PathFinderNode& second) {
    // Packs the step with X in the high byte and Y in the low one: (1, -1) gives 0x01FF. Equal
    // values mean equal directions while both differences fit in a signed byte.
    return int16_t(((second.X - first.X) << 8) | ((second.Y - first.Y) & 0xFF));
}

// Reverses the finder's end-to-start list and thins straight runs. (0,0) (1,0) (2,0) (2,1) (2,2)
// (2,3) becomes (0,0) (2,0) (2,1) (2,3): the corner, the first node after it and the end of the
// run remain.
void AStartFindTask::ModiftyNode(const std::vector<PathFinderNode>& nodes,
                                 std::vector<PathFinderNode>& results) {
    results.clear();
    const size_t n = nodes.size();
    if (n < 3) {
        results.assign(nodes.rbegin(), nodes.rend());
        return;
    }
    results.push_back(nodes[n - 1]);
    results.push_back(nodes[n - 2]);
    int16_t dir = DirType(nodes[n - 1], nodes[n - 2]);
    const PathFinderNode* previous = &nodes[n - 2];
    for (size_t i = n - 2; i-- > 0;) {
        const PathFinderNode& node = nodes[i];
        const int16_t d = DirType(*previous, node);
        if (d == dir) {
            results.back() = node;
        } else {
            results.push_back(node);
            // The second copy is a placeholder for the end of the new run, overwritten while the
            // direction holds. If the next step turns again, both copies stay. The last node needs
            // no placeholder.
            if (i != 0) results.push_back(node);
            dir = d;
        }
        previous = &node;
    }
}

Vector2 AStartFindTask::NodeToWorld(const PathFinderNode& node) const {
    return diamondInfo->GetPosition2D(node.X, node.Y, currentAStar->multiple) + sourcePoint + center_offset;
}

std::string AStartFindTask::To(const std::vector<PathFinderNode>& nodes) {
    std::string s = std::to_string(nodes.size());
    for (const PathFinderNode& n : nodes) s += "\n" + std::to_string(n.X) + "," + std::to_string(n.Y);
    return s;
}

// ---- queries

bool AStartFindTask::ToPathFindPoint(Vector2 point, Vector2Int& cell) {
    cell = {0, 0};
    if (!Finite(point) || !Finite(sourcePoint)) return false;
    // Every cell lies within (xCount + yCount) whole cell edges of cell
    // (0, 0); points farther off are off the grid, and never reach the
    // fixed-point cell index, which they would overflow.
    const float reach = (float(currentAStar->xCount) + float(currentAStar->yCount) + 2) * diamondInfo->size;
    const Vector2 d = point - sourcePoint;
    if (!Finite(d) || std::abs(d.x) > reach || std::abs(d.y) > reach) return false;
    const Vector2Int c = diamondInfo->PositionToIndex(sourcePoint, point, currentAStar->multiple);
    // The reach test above is only a coarse square around the origin, so a point can pass it and
    // still map outside the grid.
    if (c.x < 0 || c.x >= currentAStar->xCount || c.y < 0 || c.y >= currentAStar->yCount) return false;
    cell = c;
    return true;
}

// Looks at the walking layer alone; walls and model objects, which can block a search, are not
// considered.
bool AStartFindTask::isCanWalker(Vector2 point) {
    Vector2Int c;
    return ToPathFindPoint(point, c) && currentAStar->Get(c.x, c.y);
}

bool AStartFindTask::GetNearWalker(int32_t& x, int32_t& y) {
    AStar::Point2D p{x, y};
    // The task itself is the walkability test, so the answer follows the wall and model flags as
    // they currently stand. The cell is left as it was on failure.
    if (!AStar::Help::GetNearWalker(*this, p, maxSize)) return false;
    x = p.X;
    y = p.Y;
    return true;
}

Vector2 AStartFindTask::FindNearWalkPoint(Vector2Int cell) {
    // The result is ignored on purpose of the fallback: with no walkable cell found, the given
    // cell is converted as it is.
    GetNearWalker(cell.x, cell.y);
    return ToWorldPos(cell.x, cell.y);
}

Vector2 AStartFindTask::FindNearWalkPoint(Vector2 position) {
    Vector2Int c;
    // Off the grid, or with nothing walkable found, the caller gets its own position back.
    if (!ToPathFindPoint(position, c)) return position;
    if (!GetNearWalker(c.x, c.y)) return position;
    return ToWorldPos(c.x, c.y);
}

Vector2 AStartFindTask::RandomWalker() {
    const int32_t x = Range(0, currentAStar->xCount);
    const int32_t y = Range(0, currentAStar->yCount);
    return FindNearWalkPoint(Vector2Int{x, y});
}

int32_t AStartFindTask::Range(int32_t min, int32_t max) {
    // Guards both against SetRandom swapping the callable and against two threads advancing one
    // generator. The callable must not call back into Range or SetRandom.
    std::lock_guard lock(randomLock_);
    return random_(min, max);
}

Vector2 AStartFindTask::ToWorldPos(int32_t x, int32_t y) const {
    return sourcePoint + diamondInfo->GetPosition2D(x, y, currentAStar->multiple) + center_offset;
}

Vector2 AStartFindTask::ToLocalPos(int32_t x, int32_t y) const {
    const engine::Vector3 p = diamondInfo->GetPosition(x, y, currentAStar->multiple);
    // Despite the name, sourcePoint is added here too, so the result is not relative to the
    // scene's origin; z is dropped.
    return Vector2{p.x, p.y} + sourcePoint + center_offset;
}

const SceneDiamondPort* AStartFindTask::FindByIndex(int32_t terrainId, Vector2& point) {
    point = {0, 0};
    const SceneDiamondPort* found = nullptr;
    // A sole port is returned for any terrain id, even one it does not list. With several, the
    // first that links to the id wins.
    if (ports.size() == 1) {
        found = &ports[0];
    } else {
        for (const SceneDiamondPort& p : ports)
            if (std::find(p.linkSceneIds.begin(), p.linkSceneIds.end(), terrainId) != p.linkSceneIds.end()) {
                found = &p;
                break;
            }
    }
    if (found && imp_) {
        const engine::Vector3 w = imp_->GetPoint(found->linkIndex);
        point = {w.x, w.y};
    }
    return found;
}

// Gives the port with the shortest route from a waypoint, cached per waypoint. The lock is not
// held while routes are computed, so two threads may work out the same entry.
CachePointNode AStartFindTask::FindNearPort(int32_t waypointIndex) {
    {
        std::lock_guard lock(cacheLock_);
        if (auto it = cacheNearPoints_.find(waypointIndex); it != cacheNearPoints_.end()) return it->second;
    }
    CachePointNode answer;
    if (!ports.empty() && imp_) {
        if (ports.size() == 1) {
            // With one port there is nothing to compare, so it is returned even if no route to it
            // was found.
            answer = {&ports[0], imp_->FindMin(waypointIndex, ports[0].linkIndex)};
        } else {
            float best = 0;
            for (const SceneDiamondPort& p : ports) {
                PointNodes::Imp::RouteRef route = imp_->FindMin(waypointIndex, p.linkIndex);
                if (!route) continue;
                const float len = PositionNode::GetDistance(*route);
                // Testing answer.port lets the first routed port in although best starts at 0.
                // Lengths 12, 7 and 9 pick the second; a tie keeps the earlier port.
                if (!answer.port || len < best) {
                    answer = {&p, std::move(route)};
                    best = len;
                }
            }
        }
    }
    std::lock_guard lock(cacheLock_);
    // If another thread stored this waypoint first, emplace keeps that entry and it is returned.
    // Empty answers are cached as well.
    return cacheNearPoints_.emplace(waypointIndex, answer).first->second;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterAStartFindTask) {
    using BF::AStartFindTask;
    // Types register when the registry is first built, which may come after
    // a test put a maker of its own in the slot: that one stays.
    if (!BF::AStartFindTaskFactory::create) {
        BF::AStartFindTaskFactory::create =
            [](const BF::AStartFindTaskArgs& args) -> rt::Ref<BF::IAStartFindTask> {
            return rt::New<AStartFindTask>(args);
        };
    }
    rt::Class<AStartFindTask>(m, "BF.AStartFindTask")
        .Field("maxSize", &AStartFindTask::maxSize)
        .Field("sourcePoint", &AStartFindTask::sourcePoint)
        .Field("center_offset", &AStartFindTask::center_offset)
        .Method("SetDataDirty", &AStartFindTask::SetDataDirty)
        .Method("UpdateData", &AStartFindTask::UpdateData)
        .Method("Release", &AStartFindTask::Release)
        .Method("isCanWalker", &AStartFindTask::isCanWalker)
        .Method("RandomWalker", &AStartFindTask::RandomWalker)
        .Method("Range", &AStartFindTask::Range)
        .Method("ToWorldPos", &AStartFindTask::ToWorldPos)
        .Method("ToLocalPos", &AStartFindTask::ToLocalPos);
    rt::Class<BF::CachePointNode>(m, "BF.AStartFindTask+CachePointNode");
}
