/*
 * Makes a template's clone pool on first request and ends it on Destroy or with the asset. Users
 * may keep a raw pool pointer, and comparing it with the entry's _pool tells them whether that
 * pool is still current.
 */
#include "tilerender/Wall3DAsset.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

ObjectPools* Wall3DAsset::Asset::pool() {
    if (!_pool) {
        // Nothing is stored without a template, so a later call can still succeed once one is
        // assigned.
        if (!prefab) return nullptr;
        _pool = std::make_unique<ObjectPools>(prefab);
    }
    return _pool.get();
}

void Wall3DAsset::Asset::Destroy() {
    if (!_pool) return;
    // Moving the pool out first leaves _pool null while Release runs.
    std::unique_ptr<ObjectPools> p = std::move(_pool);
    p->Release();
}

Wall3DAsset::~Wall3DAsset() {
    // An entry held elsewhere can outlive the asset, but it no longer has its old pool.
    for (rt::Ref<Asset>* e : {&pier, &smallPier, &xWall, &yWall}) {
        if (*e) (*e)->Destroy();
        *e = nullptr;
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWall3DAsset) {
    using BF::Wall3DAsset;
    using Entry = Wall3DAsset::Asset;
    rt::Class<Entry>(m, "BF.Wall3DAsset+Asset")
        .Serializable()
        .Field("prefab", &Entry::prefab)
        .Method("Destroy", &Entry::Destroy);
    engine::DataAssetClass<Wall3DAsset>(m, "BF.Wall3DAsset")
        .Base<engine::ScriptableObject>()
        .Field("pier", &Wall3DAsset::pier)
        .Field("smallPier", &Wall3DAsset::smallPier)
        .Field("xWall", &Wall3DAsset::xWall)
        .Field("yWall", &Wall3DAsset::yWall);
}
