#pragma once
// The path-finding task of one terrain, as the grids see it. The task itself
// lives with the path finding, which the grids do not see: it fills the
// factory slot when it starts, and the scene grid makes its task through
// the slot. With the slot empty, Create logs one error and makes nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "grids/diamond/DiamondInfo.h"
#include "grids/diamond/IDiamondGrid.h"
#include "runtime/Object.h"

namespace BF {

// The multi-terrain owner of the scene grids (the terrain list).
class IBuildParent;
class SceneDiamond;
struct SceneDiamondPort;

class IAStartFindTask : public rt::Instance {
public:
    // Layers of the task's copy that need refreshing before the next search.
    enum DirtyType : int32_t { AStar = 1, Wall = 2, Model = 4 };

    // Path-search thread, before each search: refreshes the model grid from
    // the moving-object occupancy when it changed.
    virtual void CheckModelGrid() = 0;
    // The walkable point nearest to the cell under start; start itself off the grid.
    virtual engine::Vector2 FindNearWalkPoint(engine::Vector2 start) = 0;
    virtual bool isCanWalker(engine::Vector2 point) = 0;
    virtual engine::Vector2 RandomWalker() = 0;
    // Releases the occupancy set and forgets it.
    virtual void Release() = 0;
    virtual void SetDataDirty(int32_t flags) = 0;
    // True with the walking cell under point when it lies on the grid; else
    // cell = (0, 0) and false.
    virtual bool ToPathFindPoint(engine::Vector2 point, engine::Vector2Int& cell) = 0;

protected:
    IAStartFindTask() = default;
};

// What the scene grid hands to the task's constructor.
struct AStartFindTaskArgs {
    IBuildParent* parent = nullptr;  // the owner, or none
    SceneDiamond* sceneDiamond = nullptr;
    rt::Ref<IDiamondGrid> walkGrid;  // the task's own copy of the walking layer
    engine::Vector2 sourcePosition;  // world point of cell (0, 0)
    rt::Ref<DiamondInfo> diamond;
    const std::vector<SceneDiamondPort>* ports = nullptr;
    // The waypoint graph component; the factory takes its working object
    // (IMP) from it. May be none.
    engine::Handle<engine::Behaviour> pnodes;
};

class AStartFindTaskFactory {
public:
    using Maker = std::function<rt::Ref<IAStartFindTask>(const AStartFindTaskArgs&)>;
    // Filled by the path finding when it starts.
    static inline Maker create;

    // The slot's task; null (one error logged) while the slot is empty or
    // when the maker throws (logged).
    static rt::Ref<IAStartFindTask> Create(const AStartFindTaskArgs& args);
};

}  // namespace BF
