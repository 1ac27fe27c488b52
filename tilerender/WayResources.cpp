/*
 * Picks the sprite that a cell shows. For ways, MaskOf turns the missing edge neighbours into a
 * bit mask, ToMask finds the tile whose name spells that mask, and TileOf reads it from the cached
 * tiles. For ground, RandomIndex picks a variant from the coordinates and the number of variants,
 * and Set places and sizes it. Both sets cache the elements of their array, refill when the array
 * or its count changes, and log an empty set once until it has been filled again.
 */
#include "tilerender/WayResources.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "runtime/Delegate.h"
#include "runtime/Exception.h"
#include "runtime/Registry.h"

namespace BF {

// The index here is the bit number in a mask and the digit in a tile name, so reordering the
// entries would break the match with the names.
const std::array<engine::Vector2Int, 8> WayResources::neighbours{
    {{-1, 1}, {0, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
const std::array<engine::Vector2Int, 4> WayResources::link_neighbours{{{0, 1}, {-1, 0}, {1, 0}, {0, -1}}};

// The characters after the first '_' are bit numbers: way_136 gives 2 + 8 + 64 = 74. Their order
// and repeats make no difference, so _13 and _31 are the same mask.
bool WayResources::NameToMask(const std::string& name, int32_t& mask) {
    mask = 0;
    const size_t us = name.find('_');
    // Mask 0 is the tile of a cell with all four edge neighbours.
    if (us == std::string::npos) return true;
    for (size_t i = us + 1; i < name.size(); ++i) {
        switch (name[i]) {
            case '1':
                mask |= 1 << 1;
                break;
            case '3':
                mask |= 1 << 3;
                break;
            case '4':
                mask |= 1 << 4;
                break;
            case '6':
                mask |= 1 << 6;
                break;
            default:
                // mask may hold some bits by now, so it counts only when the result is true.
                return false;
        }
    }
    return true;
}

int32_t WayResources::ToMask(int32_t mask) {
    const size_t count = fullSprites.Count();
    if (count == 0) {
        if (!reportedEmpty_)
            Log::Error("WayResources {0}: the set has no tiles; its ways are not drawn", name());
        reportedEmpty_ = true;
        return -1;
    }
    reportedEmpty_ = false;
    if (maskToSprites.size() != count || tilesOf_ != fullSprites.Raw().get()) {
        // Built anew whenever the counts differ (a new set, tiles added or
        // removed, or an earlier build that stopped at a bad tile).
        maskToSprites.clear();
        tiles_.clear();
        tilesOf_ = fullSprites.Raw().get();
        for (size_t i = 0; i < count; ++i) {
            tiles_.push_back(fullSprites[i]);
            engine::Sprite* s = tiles_.back().get();
            const std::string tile = s ? s->name() : std::string();
            int32_t m = 0;
            // Throwing here leaves the map shorter than the set: a bad tile at index 5 of 16
            // leaves 5 entries, so the next call builds again and fails again. The duplicate below
            // works the same way.
            if (!NameToMask(tile, m)) throw rt::Exception(tile);
            if (!maskToSprites.emplace(m, int32_t(i)).second)
                throw rt::ArgumentException("An item with the same key has already been added. Key: " +
                                            std::to_string(m));
        }
    }
    auto it = maskToSprites.find(mask);
    return it == maskToSprites.end() ? 0 : it->second;
}

int32_t WayResources::MaskOf(int32_t x, int32_t y, const std::function<bool(int32_t, int32_t)>& has) {
    int32_t mask = 0;
    for (int32_t p : checkPosition) {
        // Added in 64 bits, so that even the largest x cannot overflow. A neighbour out of range
        // counts as missing without has being asked.
        const int64_t nx = int64_t(x) + neighbours[size_t(p)].x, ny = int64_t(y) + neighbours[size_t(p)].y;
        if (!CellInRange(nx, ny) || !has(int32_t(nx), int32_t(ny))) mask |= 1 << p;
    }
    // With ways only at (0, +1) and (-1, 0), bits 4 and 6 are set: 16 + 64 = 80, the tile named
    // with _46.
    return mask;
}

engine::Sprite* WayResources::GetCurrent(int32_t x, int32_t y,
                                         const std::function<bool(int32_t, int32_t)>& has) {
    return TileOf(MaskOf(x, y, has));
}

engine::Sprite* WayResources::TileOf(int32_t mask) {
    // ToMask has to run first, as it fills the tiles_ that the index refers to.
    const int32_t i = ToMask(mask);
    return i < 0 ? nullptr : tiles_[size_t(i)].get();
}

// Ground variants ----------------------------------------------------------------

int32_t WayRandomAsset::RandomIndex(int32_t x, int32_t y) {
    if (sprites.Count() == 0) {
        if (!reportedEmpty_)
            Log::Error("WayRandomAsset {0}: the set has no variants; its ground is not drawn", name());
        reportedEmpty_ = true;
        return -1;
    }
    reportedEmpty_ = false;
    // y enters with all 32 bits: a negative y fills the high half as well.
    const uint32_t v = (uint32_t(x) << 16) | uint32_t(y);
    // Unsigned, so the remainder is never negative. Cell (1, 2) gives 65538, and with 5 variants
    // index 3.
    return int32_t(v % uint32_t(sprites.Count()));
}

// variants_ keeps the returned object alive until a later call finds another array or count and
// refills it.
WayRandomAsset::SpriteInfo* WayRandomAsset::GetInfo(int32_t x, int32_t y) {
    const int32_t i = RandomIndex(x, y);
    if (i < 0) return nullptr;
    if (variantsOf_ != sprites.Raw().get() || variants_.size() != sprites.Count()) {
        variants_.clear();
        for (size_t k = 0; k < sprites.Count(); ++k) variants_.push_back(sprites[k]);
        variantsOf_ = sprites.Raw().get();
    }
    return variants_[size_t(i)].get();
}

void WayRandomAsset::Set(engine::SpriteRenderer* spriteRenderer, int32_t x, int32_t y,
                         engine::Vector3& position) {
    // Comes before the null test, so an empty set is reported even without a renderer.
    SpriteInfo* info = GetInfo(x, y);
    if (!spriteRenderer) return;
    if (!info) {
        spriteRenderer->sprite(nullptr);
        return;
    }
    spriteRenderer->sprite(info->sprite.get());
    // Adds to the caller's vector, so each call needs a fresh cell position.
    position.x += info->offset.x;
    position.y += info->offset.y;
    // Uses y with the offset already in it: a cell at 3 with offset 0.5 gets z = 0.0035.
    position.z = 0.001f * position.y;
    spriteRenderer->transform()->localPosition(position);
    spriteRenderer->drawMode(engine::SpriteDrawMode::Sliced);
    spriteRenderer->size(info->size);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWayResources) {
    using BF::WayRandomAsset;
    using BF::WayResources;
    engine::DataAssetClass<WayResources>(m, "BF.WayResources")
        .Base<engine::ScriptableObject>()
        .Field("fullSprites", &WayResources::fullSprites)
        .Field("width", &WayResources::width)
        .Field("height", &WayResources::height)
        .Method("ToMask", &WayResources::ToMask)
        .Method(
            "GetCurrent", +[](WayResources& w, int32_t x, int32_t y, const rt::Ref<rt::Delegate>& has) {
                if (!has) throw rt::NullReferenceException();
                // The lambda may capture by reference because GetCurrent calls it only before
                // returning.
                return engine::Handle<engine::Sprite>(
                    w.GetCurrent(x, y, [&](int32_t cx, int32_t cy) { return has->Call(cx, cy).As<bool>(); }));
            });
    using Info = WayRandomAsset::SpriteInfo;
    rt::Class<Info>(m, "BF.WayRandomAsset+SpriteInfo")
        .Serializable()
        .Field("sprite", &Info::sprite)
        .Field("size", &Info::size)
        .Field("offset", &Info::offset);
    engine::DataAssetClass<WayRandomAsset>(m, "BF.WayRandomAsset")
        .Base<engine::ScriptableObject>()
        .Field("sprites", &WayRandomAsset::sprites)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("width", &WayRandomAsset::width)
        .Field("height", &WayRandomAsset::height)
        .Field("perlinScale", &WayRandomAsset::perlinScale)
        .Field("needSorted", &WayRandomAsset::needSorted)
        .Method("RandomIndex", &WayRandomAsset::RandomIndex)
        .Method(
            "GetInfo",
            +[](WayRandomAsset& a, int32_t x, int32_t y) { return rt::Ref<Info>(a.GetInfo(x, y)); })
        // The adjusted position is the result.
        .Method(
            "Set", +[](WayRandomAsset& a, engine::Handle<engine::SpriteRenderer> sr, int32_t x, int32_t y,
                       engine::Vector3 position) {
                a.Set(sr.get(), x, y, position);
                return position;
            });
}
