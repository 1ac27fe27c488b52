#include "tilerender/WallGrids.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

bool Wall3DDiamondScene::CheckGridData() {
    return IDiamondGridBase::CheckData(gridData, 2);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWallGrids) {
    using namespace BF;
    engine::ComponentClass<Wall3DDiamondScene>(m, "BF.Wall3DDiamondScene")
        .Base<RectDiamond>()
        .Field("asset", &Wall3DDiamondScene::asset);
}
