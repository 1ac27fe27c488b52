/*
 * Fixes how many cell layers each wall grid keeps: one for the grids that carry a WallAsset, two
 * for the one that carries a Wall3DAsset.
 */
#include "tilerender/WallGrids.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"
#include "tilerender/Wall2ObjectZ.h"

namespace BF {

bool WallDiamondScene::CheckGridData() {
    return IDiamondGridBase::CheckData(gridData, 1);
}
bool Wall2DiamondScene::CheckGridData() {
    return IDiamondGridBase::CheckData(gridData, 1);
}

void Wall2DiamondScene::OnCreateSR(Wall2ObjectZ* zo) {
    if (engine::IsAlive(zo)) zo->sceneObject()->layer(sceneObject()->layer());
}

bool Wall3DDiamondScene::CheckGridData() {
    return IDiamondGridBase::CheckData(gridData, 2);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWallGrids) {
    using namespace BF;
    engine::ComponentClass<WallDiamondScene>(m, "BF.WallDiamondScene")
        .Base<DiamondSceneGrid>()
        .Field("asset", &WallDiamondScene::asset);
    // The runtime hands OnCreateSR a handle, so the raw pointer can be null for a piece that is
    // gone; the method checks for that before it touches the piece.
    engine::ComponentClass<Wall2DiamondScene>(m, "BF.Wall2DiamondScene")
        .Base<DiamondSceneGrid>()
        .Field("asset", &Wall2DiamondScene::asset)
        .Method(
            "OnCreateSR",
            +[](Wall2DiamondScene& g, engine::Handle<Wall2ObjectZ> zo) { g.OnCreateSR(zo.get()); });
    engine::ComponentClass<Wall3DDiamondScene>(m, "BF.Wall3DDiamondScene")
        .Base<RectDiamond>()
        .Field("asset", &Wall3DDiamondScene::asset);
}
