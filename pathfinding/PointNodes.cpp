/*
 * Answers route and nearest-segment questions over a graph of waypoints, and edits that graph. The
 * component owns the lists of points, segments and blocks; Imp works on them through pointers,
 * under one recursive lock. A route search looks in its cache first, then builds the link index if
 * there is none, searches it and caches the answer, including a failed one in most cases. Edits
 * change the lists and then drop the index and caches together. Restoring copies the stored lists
 * into the live ones, resets Imp and measures the segments, in that order.
 */
#include "pathfinding/PointNodes.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Mathf.h"
#include "pathfinding/Beeline.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

using engine::Vector2;
using engine::Vector3;
using Imp = PointNodes::Imp;

const Imp::Route Imp::Emptys;

namespace {

// The line through `position` at `angle` degrees to the segment p1 -> p2;
// at 90 degrees the perpendicular, so the foot found is the nearest point of
// the segment's line.
Beeline Across(const Beeline& line, Vector2 p1, Vector2 p2, Vector2 position, float angle) {
    if (angle == 90.0f) return line.GetVerticalPoint(position);
    // Turns the segment's unit direction by the angle and takes the normal of the result as line
    // coefficients. For a segment along x and 45 degrees, w is (0.707, 0.707) and n is (-0.707,
    // 0.707); through position (2, 0) the constant is 1.414, which makes the sum zero there.
    const Vector2 u = (p2 - p1).normalized();
    const double r = double(angle) * 0.017453292519943295;
    const float cr = float(std::cos(r)), sr = float(std::sin(r));
    const Vector2 w(u.x * cr - u.y * sr, u.x * sr + u.y * cr);
    const Vector2 n(-w.y, w.x);
    return Beeline(n.x, n.y, -(n.x * position.x + n.y * position.y));
}

// An answer that keeps the link index it was found in alive: its nodes (and
// their links) stay whole while the caller holds it.
template <class T>
std::shared_ptr<const T> Holding(std::shared_ptr<PositionNode::Map> graph, T value) {
    struct Box {
        std::shared_ptr<PositionNode::Map> graph;
        T value;
    };
    // The returned pointer shares the box's count but points at the value inside it. Members are
    // destroyed in reverse order, so the value goes before the graph its node pointers lead into.
    auto box = std::make_shared<Box>(Box{std::move(graph), std::move(value)});
    return std::shared_ptr<const T>(box, &box->value);
}

}  // namespace

std::string PointNodes::Path::ToString() const {
    return rt::Format("{0}->{1}", start, end);
}

PointNodes::~PointNodes() = default;

void PointNodes::OnBeforeStore() {
    storedPoints = rt::ArrayOf<Vector3>::New(points.size());
    for (size_t i = 0; i < points.size(); ++i) storedPoints.Set(i, points[i]);
    storedPaths = rt::ListOf<Path>::New(paths.size());
    for (const Path& p : paths) storedPaths.Add(p);
    storedBlocks = rt::ListOf<Block>::New(needFPBlock.size());
    for (const Block& b : needFPBlock) storedBlocks.Add(b);
}

void PointNodes::OnAfterRestore() {
    points.resize(storedPoints.Count());
    for (size_t i = 0; i < points.size(); ++i) points[i] = storedPoints[i];
    paths.resize(storedPaths.Count());
    for (size_t i = 0; i < paths.size(); ++i) paths[i] = storedPaths[i];
    needFPBlock.resize(storedBlocks.Count());
    for (size_t i = 0; i < needFPBlock.size(); ++i) needFPBlock[i] = storedBlocks[i];
    // Reset comes first: an Imp made earlier may still hold an index and caches built from the
    // previous contents. Init then measures the new segments.
    IMP().Reset(points, paths, needFPBlock);
    IMP().Init();
}

PointNodes::Imp& PointNodes::IMP() {
    if (!imp) imp = std::make_unique<Imp>(points, paths, needFPBlock);
    return *imp;
}

Imp::Imp(std::vector<Vector3>& points, std::vector<Path>& paths, std::vector<Block>& blocks)
    : points_(&points), paths_(&paths), blocks_(&blocks) {}

void Imp::Reset(std::vector<Vector3>& points, std::vector<Path>& paths, std::vector<Block>& blocks) {
    std::lock_guard lock(mutex_);
    points_ = &points;
    paths_ = &paths;
    blocks_ = &blocks;
    DropLocked();
}

void Imp::Init() {
    std::lock_guard lock(mutex_);
    for (Path& p : *paths_) {
        if (!Valid(p.start) || !Valid(p.end)) {
            Log::Error("segment {0}->{1} names a point that does not exist ({2} points)", p.start, p.end,
                       points_->size());
            // Cleared explicitly, because a restored segment can arrive with stored values in
            // these fields.
            p.dir = Vector2::zero();
            p.distance = p.sqrMagnitude = 0;
            continue;
        }
        const Vector3 v = (*points_)[size_t(p.end)] - (*points_)[size_t(p.start)];
        // Points (0, 0, 0) and (3, 4, 0) give a squared length of 25, a distance of 5 and a dir of
        // (0.6, 0.8).
        p.sqrMagnitude = v.sqrMagnitude();
        p.distance = std::sqrt(p.sqrMagnitude);
        // A zero-length segment has no direction.
        p.dir = p.distance > 0 ? Vector2(v / p.distance) : Vector2::zero();
    }
}

Vector3 Imp::GetPoint(int32_t index) const {
    std::lock_guard lock(mutex_);
    if (!Valid(index)) {
        Log::Error("waypoint {0} does not exist ({1} points)", index, points_->size());
        return Vector3::zero();
    }
    return (*points_)[size_t(index)];
}

Vector3 Imp::GetPoint(const Path& path, Vector3& dir, float d) const {
    return GetPoint(path.start, path.end, dir, d);
}

Vector3 Imp::GetPoint(int32_t start, int32_t end, Vector3& dir, float d) const {
    const Vector3 s = GetPoint(start);
    // The distance is not clamped to the segment. From (0, 0, 0) towards (10, 0, 0), d = 3 gives
    // (3, 0, 0) and d = 12 gives (12, 0, 0), past the end.
    dir = (GetPoint(end) - s).normalized();
    return s + dir * d;
}

bool Imp::IsContains(Vector2 position, Vector2 p1, Vector2 p2) {
    // The margin gives a box to segments parallel to an axis, which would otherwise have no
    // thickness. For (0, 0) to (10, 0), y may lie between -0.01 and 0.01.
    const float xMin = std::min(p1.x, p2.x) - 0.01f, xMax = std::max(p1.x, p2.x) + 0.01f;
    const float yMin = std::min(p1.y, p2.y) - 0.01f, yMax = std::max(p1.y, p2.y) + 0.01f;
    return position.x >= xMin && position.x <= xMax && position.y >= yMin && position.y <= yMax;
}

float Imp::SqrMagnitude(Vector2 a, Vector2 b) {
    return (a - b).sqrMagnitude();
}

std::vector<Vector2> Imp::To(const Route& nodes) {
    std::vector<Vector2> out;
    out.reserve(nodes.size());
    for (const PositionNode* n : nodes) out.emplace_back(n->position);
    return out;
}

// Works in two stages. The first pass returns at once for a position on a segment, and the first
// such segment in list order wins. Otherwise the segments gathered in TempPaths are compared by
// the distance to their foot point. TempPaths points into the segment list, so it is emptied on
// every way out; an edit could otherwise leave it dangling.
Imp::PathRef Imp::GetNearPoint(Vector2 position, float& d) {
    std::lock_guard lock(mutex_);
    d = 0;
    TempPaths.clear();
    const std::vector<Vector3>& pts = *points_;
    for (const Path& p : *paths_) {
        if (!Valid(p.start) || !Valid(p.end)) continue;  // reported by Init
        const Vector2 p1(pts[size_t(p.start)]), p2(pts[size_t(p.end)]);
        if (!IsContains(position, p1, p2)) continue;
        const float bx = position.x - p1.x, by = position.y - p1.y;
        const float c = bx * bx + by * by;
        // The limit is on the squared distance, so a position within 0.1 of the start snaps to it.
        if (c <= 0.01f) {
            d = 0;
            TempPaths.clear();
            return std::make_shared<const Path>(p);
        }
        // Inside the box and as far from the start as the segment is long: the position is taken
        // to be the end point.
        if (engine::Mathf::Approximately(c, p.sqrMagnitude)) {
            d = p.distance;
            TempPaths.clear();
            return std::make_shared<const Path>(p);
        }
        const float sc = std::sqrt(c);
        // The direction from the start matches the segment's own on both axes, so the position
        // lies on it. On (0, 0) to (10, 0), position (4, 0) gives d = 4.
        if (std::fabs(bx / sc - p.dir.x) <= 0.001f && std::fabs(by / sc - p.dir.y) <= 0.001f) {
            d = sc;
            TempPaths.clear();
            return std::make_shared<const Path>(p);
        }
        TempPaths.push_back(&p);
    }
    // When no segment's box holds the position, every usable segment competes.
    if (TempPaths.empty())
        for (const Path& p : *paths_)
            if (Valid(p.start) && Valid(p.end)) TempPaths.push_back(&p);

    const Path* best = nullptr;
    float bestSqr = 0;
    Vector2 bestFoot;
    for (const Path* p : TempPaths) {
        const Vector2 p1(pts[size_t(p->start)]), p2(pts[size_t(p->end)]);
        const Beeline line(p1, p2);
        const Beeline across = Across(line, p1, p2, position, angleOffset);
        Vector2 hit;
        if (!line.Intersect(across, hit)) {
            Log::Error("xxx");
            hit = Vector2(0, 0);
        }
        Vector2 foot = hit;
        // A foot beyond the segment moves to the nearer end. For (0, 0) to (10, 0) and position
        // (12, 5), the hit is (12, 0); it is 144 from the start and 4 from the end, squared, so
        // the foot becomes (10, 0) and sqr is 29.
        if (!IsContains(hit, p1, p2)) foot = SqrMagnitude(p1, hit) > SqrMagnitude(p2, hit) ? p2 : p1;
        const float sqr = SqrMagnitude(foot, position);
        // The strict comparison keeps the earlier segment on a tie.
        if (!best || sqr < bestSqr) {
            best = p;
            bestSqr = sqr;
            bestFoot = foot;
        }
    }
    TempPaths.clear();
    if (!best) return nullptr;
    d = std::sqrt(SqrMagnitude(Vector2(pts[size_t(best->start)]), bestFoot));
    return std::make_shared<const Path>(*best);
}

Imp::MapRef Imp::currentLinks() {
    std::lock_guard lock(mutex_);
    return LinksLocked();
}

// The caller must hold mutex_. Blocks are linked the same way as segments, so a route may run
// across a block.
const Imp::MapPtr& Imp::LinksLocked() {
    if (!links_) {
        auto built =
            PositionNode::RecalculatePointToPoints(*points_, [this](const PositionNode::LinkFn& link) {
                for (const Path& p : *paths_) link(p.start, p.end);
                for (const Block& b : *blocks_) link(b.firstIndex, b.secondIndex);
            });
        // The last holder (this Imp or an answer) clears the links, so a
        // node kept elsewhere points into no freed map.
        links_ = MapPtr(new PositionNode::Map(std::move(built)), [](PositionNode::Map* m) {
            PositionNode::Release(*m);
            delete m;
        });
    }
    return links_;
}

// The caller must hold mutex_. Cached routes point at nodes of the old index, so the caches must
// go with it. Only this object's shares are given up; answers held by callers keep their index
// alive.
void Imp::DropLocked() {
    links_.reset();
    cacheFind_.clear();
    cacheFindMin_.clear();
    cacheFinds_.clear();
}

Imp::RouteRef Imp::FindMin(int32_t start, int32_t end) {
    // The shared empty route; it owns nothing and lives for the program.
    if (start == end) return RouteRef(std::shared_ptr<const void>(), &Emptys);
    std::lock_guard lock(mutex_);
    // The key depends on direction: 2 to 5 gives 2 * 65536 + 5 = 131077, while 5 to 2 gives
    // 327682, so each direction is searched and cached apart.
    const int32_t key = Key(start, end);
    if (auto it = cacheFindMin_.find(key); it != cacheFindMin_.end()) return it->second;
    // The null entry is made before the search, so an unknown start or a search without a route is
    // remembered as such until the next edit.
    RouteRef& entry = cacheFindMin_[key];
    const MapPtr& links = LinksLocked();
    auto node = links->find(start);
    if (node == links->end()) return nullptr;
    bool found = false;
    float best = 0;
    Route shortest;
    // Compares the routes by distance and copies the best so far. With lengths 12, 9 and 9 the
    // second is kept, as an equal one does not replace it.
    node->second->ForEachRoute(end, [&](const Route& r, float distance) {
        if (!found || distance < best) {
            found = true;
            shortest = r;
            best = distance;
        }
    });
    if (found) entry = Holding(links, std::move(shortest));
    return entry;
}

Imp::RouteRef Imp::Find(int32_t start, int32_t end) {
    std::lock_guard lock(mutex_);
    const int32_t key = Key(start, end);
    if (auto it = cacheFind_.find(key); it != cacheFind_.end()) return it->second;
    const MapPtr& links = LinksLocked();
    auto node = links->find(start);
    // Returns before a cache entry is made, so an unknown start is looked up and logged again on
    // each call, unlike in FindMin.
    if (node == links->end()) {
        Log::Error("{0} not find!", start);
        return nullptr;
    }
    Route route{node->second.get()};
    std::unordered_set<int32_t> tried{start};
    RouteRef& entry = cacheFind_[key];
    if (node->second->Find(end, route, tried)) entry = Holding(links, std::move(route));
    return entry;
}

Imp::RoutesRef Imp::Finds(int32_t start, int32_t end) {
    std::lock_guard lock(mutex_);
    const int32_t key = Key(start, end);
    if (auto it = cacheFinds_.find(key); it != cacheFinds_.end()) return it->second;
    RoutesRef& entry = cacheFinds_[key];
    const MapPtr& links = LinksLocked();
    Routes routes = PositionNode::Finds(*links, start, end);
    // An empty list is stored as null, so callers need only test the pointer.
    if (!routes.empty()) entry = Holding(links, std::move(routes));
    return entry;
}

std::optional<std::vector<std::vector<Vector2>>> Imp::FindPath(int32_t start, int32_t end) {
    // The lock is recursive, so Finds can take it again while it is held here.
    std::lock_guard lock(mutex_);
    const RoutesRef all = Finds(start, end);
    if (!all) return std::nullopt;
    std::vector<std::vector<Vector2>> out;
    out.reserve(all->size());
    for (const Route& r : *all) out.push_back(To(r));
    return out;
}

bool Imp::FindPath(int32_t start, int32_t end, std::vector<Vector2>& out) {
    std::lock_guard lock(mutex_);
    const RouteRef r = Find(start, end);
    // Without a route, out is left as it was; with one, its earlier contents stay in front.
    if (!r) return false;
    for (const PositionNode* n : *r) out.emplace_back(n->position);
    return true;
}

Imp::BlockRef Imp::FindBlock(int32_t first, int32_t second) const {
    std::lock_guard lock(mutex_);
    for (const Block& b : *blocks_)
        if ((b.firstIndex == first && b.secondIndex == second) ||
            (b.firstIndex == second && b.secondIndex == first))
            return std::make_shared<const Block>(b);
    return nullptr;
}

void Imp::AddPath(int32_t start, int32_t end) {
    std::lock_guard lock(mutex_);
    if (start < 0 || end < 0 || start == end) return;
    // A segment counts as the same in both directions: adding 2->5 when 5->2 exists changes
    // nothing.
    for (const Path& p : *paths_)
        if ((p.start == start && p.end == end) || (p.start == end && p.end == start)) return;
    Path p(start, end);
    // A segment naming a point that does not exist is still stored, with zero measures;
    // GetNearPoint passes over it while the point is missing.
    if (Valid(start) && Valid(end)) {
        const Vector3 v = (*points_)[size_t(end)] - (*points_)[size_t(start)];
        p.sqrMagnitude = v.sqrMagnitude();
        p.distance = std::sqrt(p.sqrMagnitude);
        p.dir = p.distance > 0 ? Vector2(v / p.distance) : Vector2::zero();
    }
    paths_->push_back(p);
    DropLocked();
}

void Imp::RemovePath(int32_t start, int32_t end) {
    std::lock_guard lock(mutex_);
    if (start < 0 || end < 0 || start == end) return;
    std::erase_if(*paths_, [&](const Path& p) {
        return (p.start == start && p.end == end) || (p.start == end && p.end == start);
    });
    // Runs even when nothing matched, so the next search rebuilds the index in any case.
    DropLocked();
}

void Imp::RemovePoint(int32_t index) {
    std::lock_guard lock(mutex_);
    if (!Valid(index)) {
        Log::Error("RemovePoint: waypoint {0} does not exist ({1} points)", index, points_->size());
        return;
    }
    points_->erase(points_->begin() + index);
    // Segments at the removed point must go before the indices move. Removing point 2 deletes 1->2
    // and turns 3->4 into 2->3; moving first would make 3->4 look attached to point 2 and delete
    // it too. Blocks follow the same order below.
    std::erase_if(*paths_, [&](const Path& p) { return p.start == index || p.end == index; });
    for (Path& p : *paths_) {
        if (p.start > index) --p.start;
        if (p.end > index) --p.end;
    }
    std::erase_if(*blocks_, [&](const Block& b) { return b.firstIndex == index || b.secondIndex == index; });
    for (Block& b : *blocks_) {
        if (b.firstIndex > index) --b.firstIndex;
        if (b.secondIndex > index) --b.secondIndex;
    }
    // Nodes and cache keys use the old numbering, so neither can serve after the shift.
    DropLocked();
}

DURU_REGISTER_TYPES(RegisterPointNodes) {
    rt::Class<PointNodes::Path>(m, "BF.PointNodes+Path")
        .Field("start", &PointNodes::Path::start)
        .Field("end", &PointNodes::Path::end)
        .Field("dir", &PointNodes::Path::dir)
        .Field("distance", &PointNodes::Path::distance)
        .Field("sqrMagnitude", &PointNodes::Path::sqrMagnitude);
    rt::Class<PointNodes::Block>(m, "BF.PointNodes+Block")
        .Field("terrainId", &PointNodes::Block::terrainId)
        .Field("firstIndex", &PointNodes::Block::firstIndex)
        .Field("secondIndex", &PointNodes::Block::secondIndex);
    // The list fields are bound to the stored forms, not to the live vectors. A change to the live
    // lists reaches them only through OnBeforeStore, and a change to them reaches the searches
    // only through OnAfterRestore.
    engine::ComponentClass<PointNodes>(m, "BF.PointNodes")
        .Base<engine::Behaviour>()
        .Field("points", &PointNodes::storedPoints)
        .Field("paths", &PointNodes::storedPaths)
        .Field("needFPBlock", &PointNodes::storedBlocks)
        .Method("GetPoint", rt::Overload<int32_t>(&PointNodes::GetPoint))
        .Method("AddPath", &PointNodes::AddPath)
        .Method("RemovePath", &PointNodes::RemovePath)
        .Method("RemovePoint", &PointNodes::RemovePoint);
}

}  // namespace BF
