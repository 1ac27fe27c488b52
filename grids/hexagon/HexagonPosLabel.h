#pragma once
// Coordinate labels of a hexagon grid: one pooled UI text "x, y" on every
// cell centre, under an object with a UI canvas pointed at the main camera.
#include <cstdint>
#include <memory>

#include "core/containers/ObjectPools.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/ui/canvas/Canvas.h"
#include "grids/hexagon/IHexmapInfo.h"

namespace BF {

class HexagonPosLabel : public engine::Behaviour {
public:
    rt::Ref<IHexmapInfo> hexmap;
    engine::Vector2 startPosition;
    engine::Handle<engine::Canvas> canvas;
    int32_t xCount = 0;
    int32_t yCount = 0;
    std::unique_ptr<ObjectPools> pools;
    // The label template (an object with a UI text), set in the scene.
    engine::Handle<engine::SceneObject> label;
    bool showNegative = false;

    // Returns every label to the pool and places one per cell (from -count
    // with showNegative, else from 0, to count - 1), scale 0.01.
    void UpdateMesh();
};

}  // namespace BF
