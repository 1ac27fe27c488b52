#pragma once
// WayDiamondR: a block display of way tiles. The whole grid rectangle is one
// way area: each cell shows the tile its neighbours inside the rectangle
// pick, so border cells show border tiles.
#include "engine/math/Vector.h"
#include "tilerender/WayDiamondBase.h"
#include "tilerender/WayResources.h"

namespace BF {

class WayDiamondR : public WayDiamondBase {
public:
    engine::Handle<WayResources> asset;

    int32_t width() const { return asset ? asset->width : 0; }
    int32_t height() const { return asset ? asset->height : 0; }

protected:
    void OnLoadEnd(IAsset* loaded) override;
    void OnRefresh() override;

private:
    engine::Vector3 offset;
};

}  // namespace BF
