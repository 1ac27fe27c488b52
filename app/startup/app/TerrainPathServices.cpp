// The terrain list's side of the path finding: the router across terrains,
// the arrival-point lists, the waypoint graph below a list and a terrain
// search's nearest walkable point to a walking cell. Filled when the
// library loads; a test's own fakes stay.
#include <algorithm>

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/ArrivePoints.h"
#include "pathfinding/PointNodes.h"
#include "pathfinding/STLFindPathTask.h"
#include "scene/TerrainPathSeams.h"

namespace BF {

namespace {

// Adapts STLFindPathTask to the scene's router interface. The task is created with the router and
// stays the same object across Reset and Release, so the calls here need no null check.
class Router final : public ISceneRouter {
public:
    rt::Ref<STLFindPathTask> task = rt::New<STLFindPathTask>();

    void Reset(std::vector<rt::Ref<SceneTerrain>> terrains, engine::Behaviour* pointNodes,
               rt::Ref<DiamondInfo> info, engine::Vector2 source) override {
        // A pointNodes that is null or not a PointNodes reaches the task as null, because a
        // pointer dynamic_cast does not throw.
        task->Reset(std::move(terrains), dynamic_cast<const PointNodes*>(pointNodes), std::move(info),
                    source);
    }
    void BeginThread() override { task->BeginThread(); }
    void Release() override { task->Release(); }
    bool FindPath(engine::Vector2 start, engine::Vector2 end, Callback onEnd) override {
        return task->FindPath(start, end, std::move(onEnd));
    }
    engine::Vector2 GetRandomWalker() override { return task->GetRandomWalker(); }
    bool isCanWalker(engine::Vector2 point) override { return task->isCanWalker(point); }
    engine::Vector2 IndexToWorld(int32_t x, int32_t y) override { return task->IndexToWorld(x, y); }
    rt::Ref<IAStartFindTask> FindTerrainTask(engine::Vector2 position) override {
        return task->FindTerrainTask(position);
    }
};

// Adapts ArrivePoints to the scene's list interface, adding a success result to Free.
class ArriveList final : public IArrivePointList {
public:
    rt::Ref<ArrivePoints> points;
    explicit ArriveList(const std::vector<engine::Vector2>& p) : points(rt::New<ArrivePoints>(p)) {}
    int32_t PointCount() const override { return int32_t(points->Points.size()); }
    int32_t Count() const override { return points->Count(); }
    int32_t Get(engine::Vector2& point) override { return points->Get(point); }
    bool Free(int32_t index) override {
        const std::vector<int32_t>& free = points->pools;
        // The answer must be worked out before the call below, which may change the pool it is
        // read from. An index is accepted when it is in range and not already in the pool: with 3
        // points and a pool of {0, 2}, Free(1) gives true, while Free(2), Free(3) and Free(-1)
        // give false.
        const bool ok = index >= 0 && size_t(index) < points->Points.size() &&
                        std::find(free.begin(), free.end(), index) == free.end();
        points->Free(index);  // logs what it refuses
        return ok;
    }
};

// The initializer runs for its side effect, and the bool merely gives it something to initialize.
// Each slot is tested separately, so replacing one of them still leaves the others to be filled
// here.
[[maybe_unused]] const bool sInstalled = [] {
    if (!TerrainPathSeams::newRouter)
        TerrainPathSeams::newRouter = [] { return rt::Ref<ISceneRouter>(rt::New<Router>()); };
    if (!TerrainPathSeams::newArrivePoints)
        TerrainPathSeams::newArrivePoints = [](std::vector<engine::Vector2> p) {
            return rt::Ref<IArrivePointList>(rt::New<ArriveList>(p));
        };
    if (!TerrainPathSeams::findPointNodes)
        TerrainPathSeams::findPointNodes = [](engine::SceneObject& root) -> engine::Behaviour* {
            return root.GetComponentInChildren<PointNodes>(true);
        };
    if (!TerrainPathSeams::nearWalkPoint)
        TerrainPathSeams::nearWalkPoint = [](IAStartFindTask& task, engine::Vector2Int cell) {
            // A task of another kind is logged and answered with a default Vector2, which a caller
            // cannot tell from a real point of that value.
            if (auto* t = dynamic_cast<AStartFindTask*>(&task)) return t->FindNearWalkPoint(cell);
            Log::Error("SceneTerrainList.FindNearWalkPoint: the terrain's search is not a grid search");
            return engine::Vector2{};
        };
    return true;
}();

}  // namespace

}  // namespace BF
