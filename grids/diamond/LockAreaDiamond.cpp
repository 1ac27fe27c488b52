/*
 * Registers the locked-area building as a component on top of DiamondBuilding, exposing its two
 * handles as fields by name.
 */
#include "grids/diamond/LockAreaDiamond.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

DURU_REGISTER_TYPES(RegisterLockAreaDiamond) {
    engine::ComponentClass<BF::LockAreaDiamond>(m, "BF.LockAreaDiamond")
        .Base<BF::DiamondBuilding>()
        .Field("asset", &BF::LockAreaDiamond::asset)
        .Field("lockAreaRenderer", &BF::LockAreaDiamond::lockAreaRenderer);
}
