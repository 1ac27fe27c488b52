#pragma once
// A tile-map cell map: one engine tile map whose painted cells are shown one
// by one as pooled cell objects (BloodMapCell), switched at once or animated.
// On a dynamic map only the cells of the dynamic set near the player exist.
//
// Cells are made only inside `bounds` (x and y; a map whose bounds are empty
// or inverted shows nothing) where the tile map has a sprite. A cell freed
// while its fade runs has left the shown cells; a later show makes a new one.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/tilemap/Tilemap.h"
#include "grids/terrain/BloodMapCell.h"
#include "runtime/Object.h"

namespace BF {

enum class BloodTileAniType : int32_t { None = 0, FadeInOut = 1 };

class BloodTileMap : public rt::Instance {
public:
    // Half the window around the player: 8 columns and 7 rows each way.
    static constexpr int32_t kWindowX = 8;
    static constexpr int32_t kWindowY = 7;

    std::string tilemapKey;  // containing "decoration": a decoration layer
    engine::Handle<engine::Tilemap> tilemap;
    engine::BoundsInt bounds;
    bool isDynamic = false;

    // Key, tile map and its cell bounds in one go.
    void Init(std::string key, engine::Tilemap* map);

    engine::Tile* GetTile(engine::Vector2Int pos) const;
    BloodMapCell* GetCell(engine::Vector2Int pos) const;
    void ShowTile(engine::Vector2Int pos, BloodTileAniType aniType);
    // Hides, then pos leaves the dynamic set (whether or not it was shown).
    void HideTile(engine::Vector2Int pos, BloodTileAniType aniType);
    void ShowOrHideTile(engine::Vector2Int pos, bool isShow, BloodTileAniType aniType);
    // Switches the tile map's own renderer off, so only the cells show.
    void HidenTileMapRender();
    // Null: nothing. Dynamic: the set becomes the dynamic set, nothing shown
    // yet. Otherwise every cell of the set is shown at once.
    void InitDynamicGrid(const std::vector<engine::Vector2Int>* dynamicSet);
    // Dynamic maps only: shows the dynamic-set cells of the 17 × 15 window
    // around playerPoint that lie outside the open rectangle
    // minX < x < maxX, minY < y < maxY; hides the shown cells outside the
    // window, putting them back into the dynamic set.
    void DynamicDistributeGrid(engine::Vector2Int playerPoint, int32_t minX, int32_t maxX, int32_t minY,
                               int32_t maxY);
    // Every shown cell back to the pool; pooled cells detached.
    void OnFree();

    int32_t ShownCount() const noexcept { return int32_t(_cellDic.size()); }
    bool InDynamicSet(engine::Vector2Int pos) const { return _dynamicSet.count(Key(pos)) != 0; }
    bool IsDecoration() const { return tilemapKey.find("decoration") != std::string::npos; }

private:
    static uint64_t Key(engine::Vector2Int p) noexcept {
        return (uint64_t(uint32_t(p.x)) << 32) | uint32_t(p.y);
    }
    static engine::Vector2Int PosOf(uint64_t k) noexcept {
        return {int32_t(uint32_t(k >> 32)), int32_t(uint32_t(k))};
    }
    bool InBounds(engine::Vector2Int pos) const noexcept;
    BloodMapCell* MakeCell(engine::Vector2Int pos);
    void Free(uint64_t key, BloodMapCell* cell);

    // The shown cells by key: open addressing over a kept array (linear
    // probes, at most half full, removal by shifting the run back), so a
    // window that moves takes no heap memory once the table has its size.
    class CellTable {
    public:
        struct Entry {
            uint64_t key = 0;
            engine::Handle<BloodMapCell> cell;
            bool used = false;
        };
        size_t size() const noexcept { return count_; }
        Entry* find(uint64_t key) noexcept;
        const Entry* find(uint64_t key) const noexcept { return const_cast<CellTable*>(this)->find(key); }
        // The entry of key, added (with no cell) when missing.
        Entry& operator[](uint64_t key);
        void erase(Entry* e) noexcept;
        void clear() noexcept;
        template <class F>
        void ForEach(F&& f) const {
            for (const Entry& e : slots_)
                if (e.used) f(e.key, e.cell);
        }

    private:
        size_t Home(uint64_t key) const noexcept;
        void Grow();
        std::vector<Entry> slots_;
        size_t count_ = 0;
    };
    CellTable _cellDic;
    std::unordered_set<uint64_t> _dynamicSet;
    std::vector<uint64_t> _cellList;  // scratch
};

}  // namespace BF
