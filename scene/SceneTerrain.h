#pragma once
// The records of the terrain list: a terrain's rectangle of scene cells and
// one terrain (its grid, its search task and its rectangle). Known to the
// path finding as SceneTerrainList::Size and SceneTerrainList::Terrain. The
// router reads the records from its path thread; they are set up on the
// main thread before the thread starts and not changed afterwards.
#include <cstdint>

#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "grids/diamond/IAStartFindTask.h"
#include "grids/diamond/SceneDiamond.h"
#include "runtime/Object.h"

namespace BF {

// A rectangle of scene cells: xMin, yMin inclusive, xMax, yMax exclusive.
struct SceneTerrainSize {
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;

    SceneTerrainSize() = default;
    SceneTerrainSize(int32_t xMin_, int32_t yMin_, int32_t xMax_, int32_t yMax_)
        : xMin(xMin_), yMin(yMin_), xMax(xMax_), yMax(yMax_) {}
    // From the grid's own cell to that cell plus its placement layer's counts.
    explicit SceneTerrainSize(const SceneDiamond& sd);

    bool Contaion(int32_t x, int32_t y) const noexcept {
        return xMin <= x && x < xMax && yMin <= y && y < yMax;
    }
};

class SceneTerrain final : public rt::Instance {
public:
    int32_t id = 0;
    bool active = true;
    engine::Handle<SceneDiamond> terrain;    // its grid component
    rt::Ref<IAStartFindTask> startFindTask;  // its search task
    engine::Handle<engine::SceneObject> renderRoot;
    SceneTerrainSize size;
    int32_t startX = 0, startY = 0;

    bool Contaion(int32_t x, int32_t y) const noexcept { return size.Contaion(x, y); }
    SceneDiamond* TERRAIN() const { return terrain.get(); }
    // Active, and both (x, y) and the cell one past the footprint's far
    // corner, (x + sizex, y + sizey), lie in the rectangle.
    bool Included(int32_t x, int32_t y, int32_t sizex, int32_t sizey) const noexcept {
        return active && Contaion(x, y) && int64_t(x) + sizex <= INT32_MAX &&
               int64_t(y) + sizey <= INT32_MAX && Contaion(x + sizex, y + sizey);
    }
};

}  // namespace BF
