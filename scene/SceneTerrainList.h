#pragma once
// The terrains of a scene: one record each, with its rectangle in scene
// cells. The router reads the records from its path thread; they are set up
// on the main thread before the thread starts and not changed afterwards.
#include <cstdint>

#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "grids/diamond/IAStartFindTask.h"
#include "grids/diamond/SceneDiamond.h"
#include "runtime/Object.h"

namespace BF {

class SceneTerrainList {
public:
    // A rectangle of scene cells: xMin, yMin inclusive, xMax, yMax exclusive.
    struct Size {
        int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        bool Contaion(int32_t x, int32_t y) const noexcept {
            return xMin <= x && x < xMax && yMin <= y && y < yMax;
        }
    };

    // One terrain of the scene.
    class Terrain final : public rt::Instance {
    public:
        int32_t id = 0;
        bool active = true;
        engine::Handle<SceneDiamond> terrain;    // its grid component
        rt::Ref<IAStartFindTask> startFindTask;  // its search task
        engine::Handle<engine::SceneObject> renderRoot;
        Size size;
        int32_t startX = 0, startY = 0;

        bool Contaion(int32_t x, int32_t y) const noexcept { return size.Contaion(x, y); }
    };
};

}  // namespace BF
