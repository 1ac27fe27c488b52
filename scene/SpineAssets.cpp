/*
 * Registers the building asset type under a string name and ties its members to field names, which
 * stay fixed even if the C++ members are renamed.
 */
#include "scene/SpineAssets.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

DURU_REGISTER_TYPES(RegisterSpineAssets) {
    using BF::SpineAssets;
    engine::DataAssetClass<SpineAssets>(m, "BF.SpineAssets")
        .Base<engine::ScriptableObject>()
        .Field("asset", &SpineAssets::asset)
        .Field("shadow", &SpineAssets::shadow)
        .Field("shadow_offset", &SpineAssets::shadow_offset)
        .Field("platform", &SpineAssets::platform)
        .Field("platform_offset", &SpineAssets::platform_offset);
}
