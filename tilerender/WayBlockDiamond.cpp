/*
 * Covers the parent grid with ground blocks in two phases. OnLoadEnd takes the tile set and block
 * size from the loaded template, and OnRefresh fits the sprite count to the whole blocks and lets
 * the asset set each sprite. A failed load clears all three values, so the next refresh removes
 * the sprites.
 */
#include "tilerender/WayBlockDiamond.h"

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "tilerender/IWayRenderer.h"

namespace BF {

void WayBlockDiamond::OnLoadEnd(IAsset* loaded) {
    asset = nullptr;
    sizeX = sizeY = 0;
    engine::SceneObject* live = LiveTemplate(loaded, "WayBlockDiamond");
    IWRandomRenderer* r = FindInterface<IWRandomRenderer>(live);
    if (live && !r)
        Log::Error("WayBlockDiamond {0}: the template {1} has no ground renderer; nothing is shown", name(),
                   live->name());
    if (!r) return;
    asset = r->get_asset();
    sizeX = r->get_sizeX();
    sizeY = r->get_sizeY();
}

void WayBlockDiamond::OnRefresh() {
    int32_t xCount = 0, yCount = 0;
    if (!GridSize(xCount, yCount, "WayBlockDiamond") || !asset) {
        CreateSize(0);
        return;
    }
    // A 10 x 7 grid with 3 x 2 blocks gives 3 x 3 = 9 sprites. A size of 0 yields no blocks
    // instead of a division by zero.
    const int32_t blocksX = sizeX > 0 ? xCount / sizeX : 0, blocksY = sizeY > 0 ? yCount / sizeY : 0;
    CreateSize(int32_t(int64_t(blocksX) * blocksY));
    DiamondGridBase* grid = parent.get();
    size_t j = 0;
    for (int64_t y = 0; y < int64_t(blocksY) * sizeY; y += sizeY)
        for (int64_t x = 0; x < int64_t(blocksX) * sizeX; x += sizeX, ++j) {
            engine::SpriteRenderer* sr = currents[j].get();
            if (!sr) continue;
            // BeginLoad switched the kept sprites off.
            sr->enabled(true);
            Temp = grid->toLocalPos(int32_t(x), int32_t(y), 0);
            asset->Set(sr, int32_t(x), int32_t(y), Temp);
        }
}

}  // namespace BF
