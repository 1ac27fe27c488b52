#pragma once
// The designer sets of the tile renderers:
//   WayResources    way tiles named by the edge neighbours they miss; a cell
//                   shows the tile of its 4-bit neighbour mask
//   WayRandomAsset  ground variants; a block origin shows the variant its
//                   coordinates pick
// Cells are keyed (y << 16) | (x & 0xFFFF); coordinates lie in
// -32768..32767 (a cell outside would alias another).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/CombineKey.h"
#include "engine/content/ScriptableObject.h"
#include "engine/math/Vector.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "runtime/Collections.h"
#include "tilerender/SpriteSR.h"

namespace BF {

inline constexpr int32_t kCellMin = -32768;
inline constexpr int32_t kCellMax = 32767;
inline constexpr bool CellInRange(int64_t x, int64_t y) noexcept {
    return x >= kCellMin && x <= kCellMax && y >= kCellMin && y <= kCellMax;
}
inline constexpr int32_t CellKey(int32_t x, int32_t y) noexcept {
    return CombineKey::CombineInt(x, y);
}
inline constexpr void SplitCellKey(int32_t key, int32_t& x, int32_t& y) noexcept {
    int16_t sx, sy;
    CombineKey::SplitShort(key, sx, sy);
    x = sx;
    y = sy;
}

class WayResources : public engine::ScriptableObject {
public:
    // The tiles; element 0 is also the fallback.
    rt::ArrayOf<engine::Handle<engine::Sprite>> fullSprites;
    int32_t width = 1;
    int32_t height = 1;

    // Cell offsets, positions 0..7: (-1,+1) (0,+1) (+1,+1) (-1,0) (+1,0) (-1,-1) (0,-1) (+1,-1).
    static const std::array<engine::Vector2Int, 8> neighbours;
    // The four edge neighbours: (0,+1) (-1,0) (+1,0) (0,-1).
    static const std::array<engine::Vector2Int, 4> link_neighbours;
    // The positions of `neighbours` a tile depends on.
    static constexpr std::array<int32_t, 4> checkPosition{1, 3, 4, 6};

    // The index in fullSprites of the tile for `mask`; 0 when no tile has it.
    // A tile name with a character other than 1, 3, 4, 6 after its first '_'
    // raises an error whose message is the whole name; two tiles of one mask
    // raise the duplicate-key error. Either keeps failing until the set is
    // fixed. A set without tiles answers -1 (logged once).
    int32_t ToMask(int32_t mask);
    // The mask of cell (x, y): bit p set where neighbours[p] holds no way.
    static int32_t MaskOf(int32_t x, int32_t y, const std::function<bool(int32_t, int32_t)>& has);
    // The tile of cell (x, y); none for a set without tiles.
    engine::Sprite* GetCurrent(int32_t x, int32_t y, const std::function<bool(int32_t, int32_t)>& has);
    // `shown` maps cell keys to what a renderer shows; a cell holds a way
    // when its key is there. Cells outside the key range hold none.
    template <class M>
    requires requires(const M& m) { m.contains(int32_t(0)); }
    engine::Sprite* GetCurrent(int32_t x, int32_t y, const M& shown) {
        int32_t mask = 0;
        for (int32_t p : checkPosition) {
            const int64_t nx = int64_t(x) + neighbours[size_t(p)].x,
                          ny = int64_t(y) + neighbours[size_t(p)].y;
            if (!CellInRange(nx, ny) || !shown.contains(CellKey(int32_t(nx), int32_t(ny)))) mask |= 1 << p;
        }
        return TileOf(mask);
    }
    // The mask a tile name stands for; false when a character after the
    // first '_' is not one of 1, 3, 4, 6.
    static bool NameToMask(const std::string& name, int32_t& mask);

private:
    engine::Sprite* TileOf(int32_t mask);
    std::unordered_map<int32_t, int32_t> maskToSprites;
    // The tiles as the last map build read them (and the array it read), so
    // a lookup does not unbox; a new array or another count builds anew.
    std::vector<engine::Handle<engine::Sprite>> tiles_;
    const rt::Array* tilesOf_ = nullptr;
    bool reportedEmpty_ = false;
};

class WayRandomAsset : public engine::ScriptableObject {
public:
    // Also a batched block's link to its variant (a record's custom).
    class SpriteInfo final : public rt::Instance, public SRCustom {
    public:
        engine::Handle<engine::Sprite> sprite;
        engine::Vector2 size;    // drawn width and height, local units
        engine::Vector2 offset;  // added to the cell position
    };

    rt::ArrayOf<rt::Ref<SpriteInfo>> sprites;  // the variants
    int32_t width = 2;
    int32_t height = 2;
    float perlinScale = 0.5f;  // stored only
    bool needSorted = false;   // batched blocks sorted by height on the screen

    // (unsigned 32-bit (x << 16) | y) mod the number of variants; -1 (logged
    // once) without variants.
    int32_t RandomIndex(int32_t x, int32_t y);
    // The variant of (x, y); none without variants.
    SpriteInfo* GetInfo(int32_t x, int32_t y);
    // Shows the variant of (x, y) on the renderer, sliced at its size, at
    // position + offset with z = 0.001 × y; `position` holds the result.
    // Without variants the renderer shows nothing and stays where it is.
    void Set(engine::SpriteRenderer* spriteRenderer, int32_t x, int32_t y, engine::Vector3& position);

private:
    // The variants as last read from `sprites` (and the array read), held
    // so a handed-out variant outlives a replaced array.
    std::vector<rt::Ref<SpriteInfo>> variants_;
    const rt::Array* variantsOf_ = nullptr;
    bool reportedEmpty_ = false;
};

}  // namespace BF
