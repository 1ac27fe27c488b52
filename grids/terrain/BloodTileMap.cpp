/*
 * Shows the sprites of a tile map as separate pooled objects, one per position. Requests pass
 * through ShowOrHideTile, which looks the cell up in _cellDic, has MakeCell create a missing one,
 * and then switches it at once or starts its fade. A hidden cell leaves the table through Free and
 * goes back to BloodCellPool. On dynamic maps _dynamicSet holds the positions allowed to appear,
 * and DynamicDistributeGrid shows or hides them as the player moves.
 */
#include "grids/terrain/BloodTileMap.h"

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/CoordinateUtils.h"

namespace BF {

void BloodTileMap::Init(std::string key, engine::Tilemap* map) {
    tilemapKey = std::move(key);
    tilemap = map;
    // A snapshot: if the tile map's extent changes later, the bounds stay as they are until set
    // again.
    bounds = map ? map->cellBounds() : engine::BoundsInt();
}

engine::Tile* BloodTileMap::GetTile(engine::Vector2Int pos) const {
    const auto* m = tilemap.get();
    return m ? m->GetTile({pos.x, pos.y, 0}) : nullptr;
}

// ---- shown-cell table

size_t BloodTileMap::CellTable::Home(uint64_t key) const noexcept {
    // Multiplying and folding spreads neighbouring positions over the table. The mask below needs
    // a power-of-two slot count, which Grow keeps by starting at 64 and doubling.
    uint64_t h = key * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
    return size_t(h) & (slots_.size() - 1);
}

BloodTileMap::CellTable::Entry* BloodTileMap::CellTable::find(uint64_t key) noexcept {
    // Also covers a table without slots, where the mask would wrap around. Otherwise the probe
    // ends, because at least half of the slots are free.
    if (count_ == 0) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(key);; i = (i + 1) & mask) {
        Entry& e = slots_[i];
        if (!e.used) return nullptr;
        if (e.key == key) return &e;
    }
}

// Every entry is placed again because its home depends on the slot count. Pointers to entries are
// invalid afterwards.
void BloodTileMap::CellTable::Grow() {
    std::vector<Entry> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Entry{});
    const size_t mask = slots_.size() - 1;
    for (Entry& e : old) {
        if (!e.used) continue;
        size_t i = Home(e.key);
        while (slots_[i].used) i = (i + 1) & mask;
        slots_[i] = std::move(e);
    }
}

BloodTileMap::CellTable::Entry& BloodTileMap::CellTable::operator[](uint64_t key) {
    if (Entry* e = find(key)) return *e;
    // Keeps the table at most half full: with 64 slots the 32nd entry still fits (64 > 64 fails),
    // the 33rd (66 > 64) doubles it to 128.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    size_t i = Home(key);
    while (slots_[i].used) i = (i + 1) & mask;
    Entry& e = slots_[i];
    e.key = key;
    e.cell = nullptr;
    e.used = true;
    ++count_;
    return e;
}

// Moves other entries, so any Entry pointer held across this call may refer to a different cell or
// a free slot.
void BloodTileMap::CellTable::erase(Entry* e) noexcept {
    const size_t mask = slots_.size() - 1;
    size_t hole = size_t(e - slots_.data());
    slots_[hole].used = false;
    slots_[hole].cell = nullptr;
    --count_;
    // Entries after the hole whose home lies at or before it move back, so
    // every probe run stays unbroken.
    for (size_t i = (hole + 1) & mask; slots_[i].used; i = (i + 1) & mask) {
        // Say slot 5 is freed, slot 6 holds a key with home 6 and slot 7 one with home 5. The
        // first stays; the second moves to 5, since a lookup starting there would stop at the gap.
        // The second half of the test handles runs that wrap past the last slot.
        const size_t home = Home(slots_[i].key);
        const bool movable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
        if (!movable) continue;
        slots_[hole] = std::move(slots_[i]);
        slots_[i].used = false;
        slots_[i].cell = nullptr;
        hole = i;
    }
}

void BloodTileMap::CellTable::clear() noexcept {
    for (Entry& e : slots_) e = Entry{};
    count_ = 0;
}

// ---- the map

BloodMapCell* BloodTileMap::GetCell(engine::Vector2Int pos) const {
    // A cell that is fading out is still found; it leaves the table when the fade ends.
    const CellTable::Entry* e = _cellDic.find(Key(pos));
    return e ? e->cell.get() : nullptr;
}

void BloodTileMap::ShowTile(engine::Vector2Int pos, BloodTileAniType aniType) {
    ShowOrHideTile(pos, true, aniType);
}

void BloodTileMap::HideTile(engine::Vector2Int pos, BloodTileAniType aniType) {
    ShowOrHideTile(pos, false, aniType);
    // Dropped from the set too, or DynamicDistributeGrid could show the tile again.
    _dynamicSet.erase(Key(pos));
}

bool BloodTileMap::InBounds(engine::Vector2Int pos) const noexcept {
    return bounds.size.x > 0 && bounds.size.y > 0 && pos.x >= bounds.xMin() && pos.x < bounds.xMax() &&
           pos.y >= bounds.yMin() && pos.y < bounds.yMax();
}

BloodMapCell* BloodTileMap::MakeCell(engine::Vector2Int pos) {
    engine::Tilemap* m = tilemap.get();
    if (!m) {
        Log::Error("BloodTileMap '{0}': no tile map; cell ({1}, {2}) not shown", tilemapKey, pos.x, pos.y);
        return nullptr;
    }
    // This and the sprite test come before the pool is asked, so a position with nothing to show
    // takes no cell out of it.
    if (!InBounds(pos)) return nullptr;
    engine::Sprite* s = m->GetSprite({pos.x, pos.y, 0});
    if (!s) return nullptr;
    BloodMapCell* cell = BloodCellPool::GetMapCell();
    if (!cell) return nullptr;
    // ShowOrHideTile compares the active state with the request; a cell left active would look
    // shown already and skip its animation.
    cell->sceneObject()->SetActive(false);
    cell->InitCell(s, m->transform());
    const int32_t type = IsDecoration() ? 0 : 1;
    cell->SetPosition(CoordinateUtils::GridToLocal({pos.x, pos.y, 0}, m, bounds, type), pos);
    _cellDic[Key(pos)].cell = cell;
    return cell;
}

void BloodTileMap::Free(uint64_t key, BloodMapCell* cell) {
    CellTable::Entry* e = _cellDic.find(key);
    // A fade that ends after its cell was freed finds another cell or none.
    if (!e || e->cell.get() != cell) return;
    _cellDic.erase(e);
    BloodCellPool::OnFree(cell);
}

void BloodTileMap::ShowOrHideTile(engine::Vector2Int pos, bool isShow, BloodTileAniType aniType) {
    if (aniType != BloodTileAniType::None && aniType != BloodTileAniType::FadeInOut) {
        Log::Error("BloodTileMap '{0}': unknown animation type {1}; cell ({2}, {3}) left as it is",
                   tilemapKey, int32_t(aniType), pos.x, pos.y);
        return;
    }
    const uint64_t key = Key(pos);
    BloodMapCell* cell = nullptr;
    if (CellTable::Entry* e = _cellDic.find(key)) {
        cell = e->cell.get();
        // With the dead entry gone, a show request builds a new cell and a hide request has
        // nothing left to do.
        if (!cell) _cellDic.erase(e);  // destroyed from outside
    }
    if (!cell) {
        if (!isShow) return;
        cell = MakeCell(pos);
        if (!cell) return;
    }
    // The active state counts, not the alpha, so a cell in mid-fade is still visible here.
    if (cell->IsVisible() == isShow) return;
    if (aniType == BloodTileAniType::FadeInOut) {
        if (isShow) {
            cell->Show();
        } else {
            // The reference keeps this map alive until the fade ends. The key is captured instead
            // of the entry, which may have moved by then.
            rt::Ref<BloodTileMap> self(this);
            cell->Hide([self, key](BloodMapCell* c) { self->Free(key, c); });
        }
        return;
    }
    cell->sceneObject()->SetActive(isShow);
    if (!isShow) Free(key, cell);
}

void BloodTileMap::HidenTileMapRender() {
    if (auto* m = tilemap.get())
        if (auto* r = m->sceneObject()->GetComponent<engine::TilemapRenderer>()) r->enabled(false);
}

void BloodTileMap::InitDynamicGrid(const std::vector<engine::Vector2Int>* dynamicSet) {
    if (!dynamicSet) return;
    // A dynamic map only records the positions; they appear when DynamicDistributeGrid finds them
    // near the player.
    if (isDynamic) {
        for (const auto& p : *dynamicSet) _dynamicSet.insert(Key(p));
        return;
    }
    for (const auto& p : *dynamicSet) ShowOrHideTile(p, true, BloodTileAniType::None);
}

void BloodTileMap::DynamicDistributeGrid(engine::Vector2Int playerPoint, int32_t minX, int32_t maxX,
                                         int32_t minY, int32_t maxY) {
    if (!isDynamic) return;
    // Worked out in 64 bits: a player near the int range keeps a window that
    // is cut at the range's ends.
    const int64_t x0 = int64_t(playerPoint.x) - kWindowX, x1 = int64_t(playerPoint.x) + kWindowX;
    const int64_t y0 = int64_t(playerPoint.y) - kWindowY, y1 = int64_t(playerPoint.y) + kWindowY;
    auto inInt = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    for (int64_t x = x0; x <= x1; ++x) {
        if (!inInt(x)) continue;
        for (int64_t y = y0; y <= y1; ++y) {
            if (!inInt(y)) continue;
            // Both limits are exclusive: with minX 2 and maxX 6, x counts as inside from 3 to 5.
            // Positions inside are skipped, so the caller must not rely on this call to show them.
            const bool inside = minX < x && x < maxX && minY < y && y < maxY;
            if (inside) continue;
            const engine::Vector2Int p{int32_t(x), int32_t(y)};
            if (_dynamicSet.count(Key(p))) ShowOrHideTile(p, true, BloodTileAniType::None);
        }
    }
    _cellList.clear();
    // Keys are gathered first because hiding erases entries and shifts others, which would upset a
    // walk in progress.
    _cellDic.ForEach([&](uint64_t key, const engine::Handle<BloodMapCell>&) {
        const engine::Vector2Int p = PosOf(key);
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) _cellList.push_back(key);
    });
    for (uint64_t key : _cellList) {
        // Remembered so that the tile returns when the player does; this also takes in cells first
        // shown through ShowTile.
        _dynamicSet.insert(key);
        ShowOrHideTile(PosOf(key), false, BloodTileAniType::None);
    }
}

void BloodTileMap::OnFree() {
    _cellList.clear();
    _cellDic.ForEach([&](uint64_t key, const engine::Handle<BloodMapCell>&) { _cellList.push_back(key); });
    for (uint64_t key : _cellList) {
        // Looked up afresh for each key, as the previous erase may have moved the entry.
        CellTable::Entry* e = _cellDic.find(key);
        if (!e) continue;
        BloodMapCell* cell = e->cell.get();
        _cellDic.erase(e);
        if (cell) BloodCellPool::OnFree(cell);
    }
    // Runs after the cells are queued, so they are detached from this tile map as well; it affects
    // all queued cells, including those from other maps.
    BloodCellPool::RemoveParent();
    _cellDic.clear();
}

}  // namespace BF
