#pragma once
// What the terrain list needs of the path finding above it: the router
// across terrains, the arrival-point free lists, the waypoint graph
// component and a terrain search's nearest walkable point to a walking
// cell. The path finding's side lives in the application's start-up, which
// fills the slots; tests put fakes there. Main thread, except where the
// router says otherwise.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Vector.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/diamond/IFindPathTask.h"
#include "runtime/Object.h"
#include "scene/SceneTerrain.h"

namespace engine {
class Behaviour;
class SceneObject;
}  // namespace engine

namespace BF {

class PointPath;

// The cross-terrain search with its worker thread.
class ISceneRouter : public IFindPathTask {
public:
    using Callback = std::function<void(PointPath*)>;

    // The terrains, the waypoint graph component (or none), the root's
    // geometry and the world point of the root's cell (0, 0).
    virtual void Reset(std::vector<rt::Ref<SceneTerrain>> terrains, engine::Behaviour* pointNodes,
                       rt::Ref<DiamondInfo> info, engine::Vector2 source) = 0;
    virtual void BeginThread() = 0;
    // Stops the worker and joins it; once.
    virtual void Release() = 0;
    // Queues a search; onEnd runs later on the main thread. False (logged by
    // the router) when it refuses the request.
    virtual bool FindPath(engine::Vector2 start, engine::Vector2 end, Callback onEnd) = 0;
    virtual engine::Vector2 GetRandomWalker() = 0;
    virtual bool isCanWalker(engine::Vector2 point) = 0;
    // A root cell's world point.
    virtual engine::Vector2 IndexToWorld(int32_t x, int32_t y) = 0;

protected:
    ISceneRouter() = default;
};

// A free list of fixed points, handed out so that two walkers never share one.
class IArrivePointList : public rt::Instance {
public:
    // Number of points, free or not.
    virtual int32_t PointCount() const = 0;
    // Number of free points.
    virtual int32_t Count() const = 0;
    // A random free point taken and its index; with none free −1 and a
    // random point of all ((0, 0) when there are none).
    virtual int32_t Get(engine::Vector2& point) = 0;
    // Gives a taken point back; false (logged) for an index that is not a
    // point or is free already.
    virtual bool Free(int32_t index) = 0;

protected:
    IArrivePointList() = default;
};

class TerrainPathSeams {
public:
    static inline std::function<rt::Ref<ISceneRouter>()> newRouter;
    static inline std::function<rt::Ref<IArrivePointList>(std::vector<engine::Vector2> points)>
        newArrivePoints;
    // The first waypoint graph component on the object or below it, or none.
    static inline std::function<engine::Behaviour*(engine::SceneObject& root)> findPointNodes;
    // The terrain search's nearest walkable point to a cell of its walking layer.
    static inline std::function<engine::Vector2(IAStartFindTask& task, engine::Vector2Int cell)>
        nearWalkPoint;
};

}  // namespace BF
