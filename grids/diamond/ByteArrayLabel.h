#pragma once
// ByteArrayLabel: a debug view under a grid that prints a ByteArray's value
// of every cell of the grid's base layer as a text label at the cell.
// Labels come from a pool over one template text made with the component.
#include <memory>

#include "core/containers/ObjectPools.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "grids/diamond/ByteArray.h"
#include "grids/diamond/DiamondChildren.h"

namespace BF {

class ByteArrayLabel : public DiamondChildren {
public:
    engine::Vector3 startPosition;
    rt::Ref<ByteArray> byteArray;
    engine::Handle<engine::Canvas> canvas;
    std::unique_ptr<ObjectPools> pools;  // made on the first UpdateMesh
    engine::Handle<engine::SceneObject> label;

    // Frees every label, then takes one per cell of the parent grid's base
    // layer, rows from y = 0, x ascending: its text the decimal value of
    // byteArray.Get(x, y), its local position startPosition plus the cell's
    // position, its uniform scale 0.01. Without a parent grid, its data or
    // base layer it logs and shows nothing; without a byteArray every value is 0.
    void UpdateMesh();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // Gets or adds the canvas and points it at the main camera.
    void EnsureCanvas();
};

}  // namespace BF
