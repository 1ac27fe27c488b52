#pragma once
// PointNodes: the scene's hand-placed graph of waypoints joined by straight
// segments, with blocks (segments that lie across a terrain and are walked
// by a grid search there). PointNodes::Imp is its working object: the link
// index (built on the first search from the segments, then the blocks), the
// route caches and the nearest-segment test.
//
// Caches: Find and FindMin keep one cache each, so FindMin always answers the
// shortest route whatever ran first; Finds has a third. Every editing
// operation drops the link index and the caches. An Imp serves one thread at
// a time through its lock. Answers are shared and immutable: a route holds
// the link index it was found in, and segments and blocks are copies, so an
// answer a caller keeps stays readable across any later edit (it then
// describes the graph as it was when asked).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "pathfinding/PositionNode.h"
#include "runtime/Collections.h"

namespace BF {

class PointNodes : public engine::Behaviour, public engine::IStoredFieldCallbacks {
public:
    struct Path {
        int32_t start = 0, end = 0;
        engine::Vector2 dir;  // unit vector from start to end (zero for a zero-length segment)
        float distance = 0;
        float sqrMagnitude = 0;
        Path() = default;
        Path(int32_t s, int32_t e) : start(s), end(e) {}
        std::string ToString() const;
    };
    struct Block {
        int32_t terrainId = 0;
        int32_t firstIndex = 0, secondIndex = 0;
    };

    class Imp {
    public:
        using Route = PositionNode::Route;
        using Routes = PositionNode::Routes;
        using RouteRef = std::shared_ptr<const Route>;
        using RoutesRef = std::shared_ptr<const Routes>;
        using PathRef = std::shared_ptr<const Path>;
        using BlockRef = std::shared_ptr<const Block>;
        using MapRef = std::shared_ptr<const PositionNode::Map>;

        // The three lists are the owner's; they must outlive the Imp.
        Imp(std::vector<engine::Vector3>& points, std::vector<Path>& paths, std::vector<Block>& blocks);

        void Reset(std::vector<engine::Vector3>& points, std::vector<Path>& paths,
                   std::vector<Block>& blocks);
        // Fills every segment's dir, distance and sqrMagnitude. A segment
        // naming a missing point is logged and left zero.
        void Init();

        // The waypoint's position; zero (logged) for a missing index.
        engine::Vector3 GetPoint(int32_t index) const;
        engine::Vector3 GetPoint(const Path& path, engine::Vector3& dir, float d) const;
        engine::Vector3 GetPoint(int32_t start, int32_t end, engine::Vector3& dir, float d) const;
        // The segment nearest to a planar position and the distance d from
        // its start to the nearest point found on it (the foot of the line
        // through the position at angleOffset degrees, clamped to the
        // segment's ends); null when there is no usable segment. The answer
        // is a copy of the segment.
        PathRef GetNearPoint(engine::Vector2 position, float& d);

        // The shortest route, or null; the empty route when start = end.
        RouteRef FindMin(int32_t start, int32_t end);
        // The first route found, or null.
        RouteRef Find(int32_t start, int32_t end);
        // Every simple route, or null when there is none.
        RoutesRef Finds(int32_t start, int32_t end);
        // Every simple route as planar positions; none when there is none.
        std::optional<std::vector<std::vector<engine::Vector2>>> FindPath(int32_t start, int32_t end);
        // Appends the planar positions of Find(start, end); false when there is no route.
        bool FindPath(int32_t start, int32_t end, std::vector<engine::Vector2>& points);
        // A copy of the block joining the two waypoints in either order, or null.
        BlockRef FindBlock(int32_t first, int32_t second) const;

        void AddPath(int32_t start, int32_t end);
        void RemovePath(int32_t start, int32_t end);
        // Removes the waypoint and its segments and blocks; later indices
        // (of segments and blocks) move down by one.
        void RemovePoint(int32_t index);

        static bool IsContains(engine::Vector2 position, engine::Vector2 p1, engine::Vector2 p2);
        static float SqrMagnitude(engine::Vector2 a, engine::Vector2 b);
        static std::vector<engine::Vector2> To(const Route& nodes);
        static int32_t Key(int32_t start, int32_t end) {
            return static_cast<int32_t>(uint32_t(end) | (uint32_t(start) << 16));
        }

        // The link index, built on first use. An edit makes a new one; the
        // one handed out stays whole while it is held.
        MapRef currentLinks();
        static const Route Emptys;

        float angleOffset = 90;

    private:
        using MapPtr = std::shared_ptr<PositionNode::Map>;
        // The index when there is one, else a new one (kept as the index).
        const MapPtr& LinksLocked();
        void DropLocked();
        bool Valid(int32_t index) const { return index >= 0 && size_t(index) < points_->size(); }

        mutable std::recursive_mutex mutex_;
        std::vector<engine::Vector3>* points_;
        std::vector<Path>* paths_;
        std::vector<Block>* blocks_;
        std::vector<const Path*> TempPaths;
        MapPtr links_;
        // A key present with a null answer caches "no route".
        std::unordered_map<int32_t, RouteRef> cacheFind_;
        std::unordered_map<int32_t, RouteRef> cacheFindMin_;
        std::unordered_map<int32_t, RoutesRef> cacheFinds_;
    };

    std::vector<engine::Vector3> points;
    std::vector<Path> paths;
    std::vector<Block> needFPBlock;

    // The stored form of the three lists, as templates and scenes keep them
    // (fields "points", "paths", "needFPBlock"): read into the lists above
    // when the fields are set, written from them before they are read.
    rt::ArrayOf<engine::Vector3> storedPoints;
    rt::ListOf<Path> storedPaths;
    rt::ListOf<Block> storedBlocks;

    PointNodes() = default;
    ~PointNodes() override;

    void OnBeforeStore() override;
    // Takes the stored lists, measures the segments and drops the working
    // object's link index and caches.
    void OnAfterRestore() override;

    // The working object over this component's lists, made on first use.
    Imp& IMP();

    Imp::PathRef GetNearPoint(engine::Vector2 position, float& d) { return IMP().GetNearPoint(position, d); }
    engine::Vector3 GetPoint(int32_t index) { return IMP().GetPoint(index); }
    engine::Vector3 GetPoint(const Path& path, engine::Vector3& dir, float d) {
        return IMP().GetPoint(path, dir, d);
    }
    engine::Vector3 GetPoint(int32_t start, int32_t end, engine::Vector3& dir, float d) {
        return IMP().GetPoint(start, end, dir, d);
    }
    Imp::RouteRef FindMin(int32_t start, int32_t end) { return IMP().FindMin(start, end); }
    Imp::RoutesRef Finds(int32_t start, int32_t end) { return IMP().Finds(start, end); }
    Imp::BlockRef FindBlock(int32_t first, int32_t second) { return IMP().FindBlock(first, second); }
    std::optional<std::vector<std::vector<engine::Vector2>>> FindPath(int32_t start, int32_t end) {
        return IMP().FindPath(start, end);
    }
    bool FindPath(int32_t start, int32_t end, std::vector<engine::Vector2>& out) {
        return IMP().FindPath(start, end, out);
    }
    void AddPath(int32_t start, int32_t end) { IMP().AddPath(start, end); }
    void RemovePath(int32_t start, int32_t end) { IMP().RemovePath(start, end); }
    void RemovePoint(int32_t index) { IMP().RemovePoint(index); }

private:
    std::unique_ptr<Imp> imp;
};

}  // namespace BF
