/*
 * Turns the base cell layer of a grid into a set of cell keys and has the ground renderer on the
 * same object rebuild itself from it. UpdateMesh finds the renderer, the grid and the layer in
 * turn, and stops with an error before changing the renderer if one is missing. The two detail
 * helpers also serve the random ground variant, whose types are registered here too.
 */
#include "tilerender/DiamondWayRender.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "grids/diamond/IDiamondGrid.h"
#include "runtime/Registry.h"
#include "tilerender/DiamondRandomWayRender.h"
#include "tilerender/WayDiamondScene.h"
#include "tilerender/WayRandomDiamondScene.h"

namespace BF {

namespace detail {

// The counts are capped at kCellMax + 1, so the highest coordinate turned into a key is kCellMax.
// Cells beyond that are left out without a message, and an empty layer gives an empty set.
CellKeySet SetCells(const IDiamondGrid& layer) {
    CellKeySet keys;
    const int32_t xs = std::min<int32_t>(layer.xCount, kCellMax + 1),
                  ys = std::min<int32_t>(layer.yCount, kCellMax + 1);
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x)
            if (layer.Get(x, y)) keys.insert(CellKey(x, y));
    return keys;
}

// A null grid, a grid without data and data without a base layer all end in the same error and a
// null result.
IDiamondGrid* BaseLayer(IDiamondGridBase* grid, const char* what) {
    IDiamondData* data = grid ? grid->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> base = data ? data->GetBase() : rt::Ref<IDiamondGrid>();
    if (!base) {
        Log::Error("{0}: the grid {1} has no cell layer; nothing changes", what,
                   grid ? grid->name() : "null");
        return nullptr;
    }
    return base.get();  // held by the grid data
}

}  // namespace detail

void DiamondWayRender::UpdateMesh() {
    // The handle is kept between calls and looked up again once it no longer points to a live
    // renderer.
    if (!wayRenderer) wayRenderer = GetComponent<WayRenderer>();
    WayRenderer* r = wayRenderer.get();
    if (!r) {
        Log::Error("DiamondWayRender {0}.UpdateMesh cannot run: no WayRenderer on its object", name());
        return;
    }
    auto* grid = dynamic_cast<WayDiamondScene*>(parent());
    if (!grid) {
        Log::Error("DiamondWayRender {0}.UpdateMesh cannot run: its grid is not a WayDiamondScene", name());
        return;
    }
    IDiamondGrid* layer = detail::BaseLayer(grid, "DiamondWayRender");
    if (!layer) return;
    // Grid and asset are set first, so that Refresh already works with those of the current grid.
    r->set_parent(grid);
    r->asset = grid->asset;
    r->Refresh(detail::SetCells(*layer));
}

// wayRenderer is filled by UpdateMesh, so before that has found a renderer this does nothing.
void DiamondWayRender::Clear() {
    if (WayRenderer* r = wayRenderer.get()) r->sceneObject()->SetActive(false);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWayGridAdapters) {
    using namespace BF;
    engine::ComponentClass<WayDiamondScene>(m, "BF.WayDiamondScene")
        .Base<DiamondSceneGrid>()
        .Field("asset", &WayDiamondScene::asset);
    engine::ComponentClass<WayRandomDiamondScene>(m, "BF.WayRandomDiamondScene")
        .Base<DiamondSceneGrid>()
        .Field("asset", &WayRandomDiamondScene::asset);
    engine::ComponentClass<DiamondWayRender>(m, "BF.DiamondWayRender")
        .Base<DiamondChildren>()
        .Method("UpdateMesh", &DiamondWayRender::UpdateMesh)
        .Method("Clear", &DiamondWayRender::Clear);
    engine::ComponentClass<DiamondRandomWayRender>(m, "BF.DiamondRandomWayRender")
        .Base<DiamondChildren>()
        .Method("UpdateMesh", &DiamondRandomWayRender::UpdateMesh)
        .Method("Clear", &DiamondRandomWayRender::Clear);
}
