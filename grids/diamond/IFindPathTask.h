#pragma once
// The scene's router as the grids and the terrain list see it. The router
// itself lives with the path finding above them; the scene's building parent
// answers it (IBuildParent::findPathTask), and the occupancy sets reach the
// terrain under a point through it.
#include "engine/math/Vector.h"
#include "grids/diamond/IAStartFindTask.h"
#include "runtime/Object.h"

namespace BF {

class IFindPathTask : public rt::Instance {
public:
    // The search task of the first terrain whose rectangle holds the point,
    // or none. Any thread.
    virtual rt::Ref<IAStartFindTask> FindTerrainTask(engine::Vector2 position) = 0;

protected:
    IFindPathTask() = default;
};

}  // namespace BF
