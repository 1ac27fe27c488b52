#pragma once
// A large picture shown as a grid of TextureRenderer tiles: its size in
// pixels, the world rectangle it covers, one colour for every tile, and one
// depth that sets every tile's render queue to depth × 5 + 1900 (applied at
// the tile's next Refresh). Tiles gone from the scene are skipped.
#include <cstdint>
#include <vector>

#include "core/geometry/xRect.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "runtime/Collections.h"
#include "scene/TextureRenderer.h"

namespace BF {

class BigTextureSplit : public engine::Behaviour, public engine::IStoredFieldCallbacks {
public:
    int32_t defaultDepth = 0;
    std::vector<engine::Handle<TextureRenderer>> childs;
    // The stored form of `childs` (field "childs").
    rt::ArrayOf<engine::Handle<TextureRenderer>> storedChilds;
    void OnBeforeStore() override;
    void OnAfterRestore() override;

    // From each tile's local position × 100 and its width and height: the
    // extent from the lowest corner to the highest; (0, 0) without tiles.
    // Tiles at positions that are no numbers are left out (logged).
    engine::Vector2Int Size() const;
    // Lowest tile position to the highest position + size × 0.01; the zero
    // rectangle without tiles.
    xRect sceneRect() const;
    // The first tile's material colour (white without one); writing colours
    // every tile's material.
    engine::Color color() const;
    void color(engine::Color c);
    int32_t renderQueue() const noexcept { return defaultDepth; }
    // A depth whose queue falls outside 1..5000 (the engine's range) is
    // refused with a logged error, tiles and depth unchanged.
    void renderQueue(int32_t depth);
};

}  // namespace BF
