#pragma once
// WayBlockDiamond: a block display of random ground blocks of sizeX x sizeY
// cells over the grid rectangle; cells past the last whole block stay empty.
#include "engine/math/Vector.h"
#include "tilerender/WayDiamondBase.h"
#include "tilerender/WayResources.h"

namespace BF {

class WayBlockDiamond : public WayDiamondBase {
public:
    engine::Handle<WayRandomAsset> asset;
    static inline engine::Vector3 Temp;

    int32_t width() const { return asset ? asset->width : 0; }
    int32_t height() const { return asset ? asset->height : 0; }
    int32_t blockSizeX() const noexcept { return sizeX; }
    int32_t blockSizeY() const noexcept { return sizeY; }

protected:
    void OnLoadEnd(IAsset* loaded) override;
    void OnRefresh() override;

private:
    int32_t sizeX = 0, sizeY = 0;
};

}  // namespace BF
