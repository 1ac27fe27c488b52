#pragma once
// STLFindPathTask: the router of a scene. It answers every path request on
// its own path thread, one request at a time in posting order: it finds the
// terrains of the two ends, stitches grid legs of the terrains' search tasks
// and legs of the waypoint graph into one polyline, and hands the filled
// PointPath back on the main thread through App.mainDispatcher. A result
// whose terrains took a grid copy while it was computed is searched again
// before its callback sees it.
//
// Threads: the main thread sets the router up, posts requests, receives the
// results and releases it; the path thread routes. The terrain records and
// the graph are fixed once the thread runs; the running flag is atomic.
// Release ends the thread after the request in hand (a wait for a grid copy
// in it ends too) and joins it; the teardown (DestorySelf) runs on the main
// thread afterwards.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/containers/RefCount.h"
#include "core/threads/MsgDispatcherM.h"
#include "engine/math/Vector.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/diamond/IFindPathTask.h"
#include "pathfinding/PointNodes.h"
#include "scene/SceneTerrainList.h"

namespace BF {

class AStartFindTask;
class Navigate;
class PointPath;

class STLFindPathTask final : public IFindPathTask {
public:
    using TerrainRef = rt::Ref<SceneTerrainList::Terrain>;
    using Callback = std::function<void(PointPath*)>;

    class IData {
    public:
        virtual ~IData() = default;
        // Path thread: routes the request.
        virtual void Exe() = 0;
    };

    // One request. Made and freed on the main thread.
    class Data final : public RefCount<Data>, public IData {
    public:
        PointPath* pp = nullptr;  // one reference held by the request
        engine::Vector2 start, end;
        rt::Ref<STLFindPathTask> task;
        Callback onEnd;

        bool isCannel() const noexcept { return cannel_.load(std::memory_order_acquire); }
        void isCannel(bool v) noexcept { cannel_.store(v, std::memory_order_release); }

        void Exe() override;
        // Main thread: the callback, a re-search of a stale result, or (after
        // Release or a cancel) nothing.
        void OnEnd();
        void Free() override;

        // Records taken from the pool and not yet returned (for leak checks).
        static int32_t LiveCount() noexcept { return sLive.load(std::memory_order_acquire); }

    private:
        friend class STLFindPathTask;
        std::atomic<bool> cannel_{false};
        static inline std::atomic<int32_t> sLive{0};
    };

    STLFindPathTask();
    ~STLFindPathTask() override;

    // ---- fields (set on the main thread before BeginThread)
    std::vector<TerrainRef> scenes;
    rt::Ref<DiamondInfo> diamondInfo;
    engine::Vector2 sourcePosition;
    // The waypoint graph: the router's own copy (see Reset).
    PointNodes::Imp* pointNodes() const noexcept { return graph_ ? &graph_->imp : nullptr; }

    // ---- main thread
    // Takes the terrains, a copy of the waypoint graph's lists (none: no
    // graph), the cell geometry and the world point of scene cell (0, 0).
    void Reset(std::vector<TerrainRef> terrains, const PointNodes* nodes, rt::Ref<DiamondInfo> info,
               engine::Vector2 source);
    void Reset(std::vector<TerrainRef> terrains, std::vector<engine::Vector3> points,
               std::vector<PointNodes::Path> paths, std::vector<PointNodes::Block> blocks,
               rt::Ref<DiamondInfo> info, engine::Vector2 source);
    // Starts the path thread at the workers' priority. Once.
    void BeginThread();
    // Ends the path thread after the request in hand and joins it, then tears
    // down on the main thread (DestorySelf). Once; later calls do nothing.
    void Release();
    // Queues a request; onEnd(path) runs later on the main thread. Refused
    // (logged, false) after the teardown, and before BeginThread.
    bool FindPath(engine::Vector2 start, engine::Vector2 end, Callback onEnd);
    // Runs every request still queued here (their callbacks are not called)
    // and drops the terrains and the graph.
    void DestorySelf();

    // ---- any thread
    TerrainRef FindTerrain(engine::Vector2 p) const;
    rt::Ref<IAStartFindTask> FindTerrainTask(engine::Vector2 position) override;
    bool isCanWalker(engine::Vector2 p) const;
    engine::Vector2 GetRandomWalker() const;
    engine::Vector2 IndexToWorld(int32_t x, int32_t y) const;
    engine::Vector2Int WorldToIndex(engine::Vector2 p) const;
    TerrainRef GetById(int32_t id) const;
    bool isRunning() const noexcept { return isRunning_.load(std::memory_order_acquire); }
    bool isDestroyed() const noexcept { return destroyed_.load(std::memory_order_acquire); }
    // The path thread's nice value once it started (tests read the priority).
    int32_t threadNice() const noexcept { return threadNice_.load(std::memory_order_acquire); }

    // ---- path thread
    // points becomes the route; [start, end] when routing fails or throws.
    void FindPath(engine::Vector2 start, engine::Vector2 end, std::vector<engine::Vector2>& points,
                  Navigate& navigate);
    bool FindPathImp(engine::Vector2 start, engine::Vector2 end, std::vector<engine::Vector2>& points,
                     Navigate& navigate);
    TerrainRef FindByFindPath(engine::Vector2 p, engine::Vector2Int& cell) const;

    // Replaces routing for tests (called on the path thread in place of
    // FindPathImp when set).
    static inline std::function<bool(engine::Vector2, engine::Vector2, std::vector<engine::Vector2>&)>
        testRoute;

private:
    struct Graph {
        std::vector<engine::Vector3> points;
        std::vector<PointNodes::Path> paths;
        std::vector<PointNodes::Block> blocks;
        PointNodes::Imp imp{points, paths, blocks};
    };
    // Ctx: the request's output and record while routing.
    struct Ctx {
        std::vector<engine::Vector2>& points;
        Navigate& navigate;
    };
    void UpdateThread(MsgDispatcherM& msg, const std::atomic<bool>& loop);
    void Post(Data* data);
    static AStartFindTask* Search(const TerrainRef& t);
    // Appends t's grid leg from a to b.
    void Leg(const TerrainRef& t, engine::Vector2 a, engine::Vector2 b, Ctx& c);
    engine::Vector2 Waypoint(int32_t index) const;
    void AddNode(int32_t index, int32_t& last, Ctx& c);
    static void AddPoint(std::vector<engine::Vector2>& points, engine::Vector2 p);
    bool FindPointToPoint(engine::Vector2 start, engine::Vector2 end, Ctx& c);
    bool FindPointToTerrain(engine::Vector2 start, engine::Vector2 end, const TerrainRef& et, Ctx& c);
    bool FindTerrainToPoint(const TerrainRef& st, engine::Vector2 start, engine::Vector2 end, Ctx& c);
    std::vector<TerrainRef> Scenes() const;

    mutable std::mutex scenesLock_;  // guards scenes against the occupancy lookups
    std::unique_ptr<Graph> graph_;
    // The path thread holds the queue and its loop flag as well, so a router
    // freed by a request ending on that thread leaves the thread whole.
    std::shared_ptr<MsgDispatcherM> msg_;
    std::shared_ptr<std::atomic<bool>> loop_;
    std::thread thread_;
    std::atomic<bool> isRunning_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> destroyed_{false};
    std::atomic<int32_t> threadNice_{0};
};

}  // namespace BF
