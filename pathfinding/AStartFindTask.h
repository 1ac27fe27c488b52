#pragma once
// AStartFindTask: the search task of one terrain. It keeps its own copies of
// the terrain's walking and wall layers so that searches run on the path
// thread while the main thread edits the terrain; before a search the path
// thread asks the main thread (through App.mainDispatcher) to copy what
// changed and waits for the copy. A cell is walkable when the walking copy
// has it set, no wall covers it (while walls count) and no moving object
// stands on it outside the mover's own start square (while occupancy
// counts). A search that fails with walls is retried without; one that
// fails both ways gives the straight [start, end].
//
// Threads: searches run on one path thread at a time; the queries answer
// from any thread; construction, SetDataDirty, UpdateData and Release run on
// the main thread. The flags shared between them are atomic.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "astar/IPathData.h"
#include "astar/PathFinderFast.h"
#include "engine/math/Vector.h"
#include "grids/diamond/ByteArray.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/diamond/IAStartFindTask.h"
#include "grids/diamond/IDiamondGrid.h"
#include "grids/diamond/SceneDiamondPort.h"
#include "pathfinding/PointNodes.h"

namespace BF {

class SceneDiamond;
class ZoneObjects;

// The smoothing applied to every search result.
class SimpleSmoothModifier {
public:
    enum SmoothType : int32_t { Null = 0, Simple = 1, Bezier = 2, OffsetSimple = 3, CurvedNonuniform = 4 };
    // Appends the smoothed input to output; both ends of the input stay the
    // ends of what is appended. A type outside the five appends nothing.
    static void Apply(int32_t type, const std::vector<engine::Vector2>& input,
                      std::vector<engine::Vector2>& output);
};

// What the task needs of its terrain's moving-object occupancy set.
class IZoneOccupancy : public rt::Instance {
public:
    virtual bool isDirty() const = 0;
    // Restamps grid from the objects; true when grid now holds them.
    virtual bool RefreshGrid(ByteArray& grid) = 0;
    virtual void Release() = 0;

protected:
    IZoneOccupancy() = default;
};

class AStartFindTask;

// Replaces the terrain's occupancy set (ZoneObjects) a new task makes for
// itself (tests); the maker may answer none.
struct ZoneOccupancyFactory {
    using Maker = std::function<rt::Ref<IZoneOccupancy>(IBuildParent*, AStartFindTask*)>;
    static inline Maker create;
};

// A waypoint's nearest port and the waypoint route to it.
struct CachePointNode {
    const SceneDiamondPort* port = nullptr;
    PointNodes::Imp::RouteRef nodes;
};

class AStartFindTask final : public IAStartFindTask, public AStar::IPathData {
public:
    // Integer rectangle, inclusive at both ends.
    struct RectInt {
        int32_t xMin = 0, xMax = -1, yMin = 0, yMax = -1;
    };
    // [min, max) from the task's random source.
    using RandomRange = std::function<int32_t(int32_t min, int32_t max)>;

    // Throws std::invalid_argument for a missing walking layer or geometry,
    // or a grid the finder cannot take.
    explicit AStartFindTask(const AStartFindTaskArgs& args);
    ~AStartFindTask() override;

    // ---- fields
    rt::Ref<IDiamondGrid> currentAStar;
    rt::Ref<IDiamondGrid> wallGrid;
    std::atomic<bool> isUseWall{true};
    rt::Ref<ByteArray> modelGrid;
    std::atomic<bool> useModelGrid{false};
    int32_t maxSize = 1;
    engine::Vector2 sourcePoint;
    rt::Ref<DiamondInfo> diamondInfo;
    std::vector<SceneDiamondPort> ports;
    engine::Vector2 center_offset;
    std::atomic<int32_t> dirtyType{0};
    std::atomic<bool> isUpdatingData{false};
    std::atomic<int32_t> version{0};

    // The smoothing applied to every result (SimpleSmoothModifier::SmoothType).
    static inline std::atomic<int32_t> smoothType{SimpleSmoothModifier::Null};

    // ---- IPathData: the finder's view, maxSize x maxSize cells
    int32_t x() const override { return maxSize; }
    int32_t y() const override { return maxSize; }
    uint8_t operator()(int32_t x, int32_t y) const override;

    // ---- main thread
    void SetDataDirty(int32_t flags) override;
    // Copies the terrain's changed layers into the task's copies.
    void UpdateData();
    // Releases the occupancy set, forgets the terrain, ends a wait for
    // fresh layers (that search gives [start, end]). Once only.
    void Release() override;

    // ---- path thread
    // Appends the route from start to end; [start, end] when none is found.
    // While running is given, a wait for fresh layers also ends (that search
    // gives [start, end]) once it reads false: the router's release.
    void FindPath(std::vector<engine::Vector2>& points, engine::Vector2 start, engine::Vector2 end,
                  const std::atomic<bool>* running = nullptr);
    // One grid search with the current wall and occupancy settings.
    bool FindPath(std::vector<engine::Vector2>& points, AStar::IPathFinder& finder, engine::Vector2 start,
                  engine::Vector2 end);
    void CheckModelGrid() override;
    // The corners and the cell after each turn of nodes (end to start, as
    // the finder gives them), start first.
    static void ModiftyNode(const std::vector<AStar::PathFinderNode>& nodes,
                            std::vector<AStar::PathFinderNode>& results);
    static int16_t DirType(const AStar::PathFinderNode& first, const AStar::PathFinderNode& second);
    engine::Vector2 NodeToWorld(const AStar::PathFinderNode& node) const;
    static std::string To(const std::vector<AStar::PathFinderNode>& nodes);

    // ---- queries, any thread
    // False (cell (0, 0)) off the grid, NaN and infinite positions included.
    bool ToPathFindPoint(engine::Vector2 point, engine::Vector2Int& cell) override;
    bool isCanWalker(engine::Vector2 point) override;
    // The centre of the walkable cell nearest to the cell under position;
    // the position itself off the grid or when no cell is walkable.
    engine::Vector2 FindNearWalkPoint(engine::Vector2 position) override;
    // The centre of the walkable cell nearest to cell (cell itself when none).
    engine::Vector2 FindNearWalkPoint(engine::Vector2Int cell);
    engine::Vector2 RandomWalker() override;
    bool GetNearWalker(int32_t& x, int32_t& y);
    int32_t Range(int32_t min, int32_t max);
    engine::Vector2 ToWorldPos(int32_t x, int32_t y) const;
    engine::Vector2 ToLocalPos(int32_t x, int32_t y) const;
    // The port leading to terrainId (the only port whatever its links), with
    // its waypoint's position; null when none.
    const SceneDiamondPort* FindByIndex(int32_t terrainId, engine::Vector2& point);
    // The port nearest by waypoint route to the waypoint; kept per index.
    CachePointNode FindNearPort(int32_t waypointIndex);

    // Replaces the random source (tests; main thread before searches).
    void SetRandom(RandomRange range);
    // The occupancy set (none once released).
    rt::Ref<IZoneOccupancy> zoneObjs() const;
    // The terrain's own occupancy set; none once released or when replaced.
    rt::Ref<ZoneObjects> zoneObjects() const;
    RectInt currentSource() const;
    bool released() const noexcept { return released_.load(std::memory_order_acquire); }

    // Between polls of the wait for fresh layers.
    static constexpr int32_t kUpdatePollMs = 100;

private:
    bool Walkable(int32_t x, int32_t y) const;
    void SetCurrentSource(const RectInt& r);
    // Waits until the layers are fresh; false when released meanwhile.
    bool WaitForData(const std::atomic<bool>* running);
    std::vector<AStar::PathFinderNode>* FindPathImp(AStar::IPathFinder& finder, engine::Vector2Int start,
                                                    engine::Vector2Int end);

    SceneDiamond* sd_ = nullptr;  // main thread only; none after Release
    PointNodes::Imp* imp_ = nullptr;
    std::unique_ptr<AStar::PathFinderFast> pathFinder_;
    std::atomic<int32_t> srcXMin_{0}, srcXMax_{-1}, srcYMin_{0}, srcYMax_{-1};
    std::atomic<bool> released_{false};

    mutable std::mutex zoneLock_;
    rt::Ref<IZoneOccupancy> zoneObjs_;  // guarded by zoneLock_

    std::mutex randomLock_;
    RandomRange random_;  // guarded by randomLock_

    std::mutex waitLock_;
    std::condition_variable waitWake_;

    std::mutex cacheLock_;
    std::unordered_map<int32_t, CachePointNode> cacheNearPoints_;  // guarded by cacheLock_
};

}  // namespace BF
