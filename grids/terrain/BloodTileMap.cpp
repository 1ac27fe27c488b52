#include "grids/terrain/BloodTileMap.h"

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/CoordinateUtils.h"

namespace BF {

void BloodTileMap::Init(std::string key, engine::Tilemap* map) {
    tilemapKey = std::move(key);
    tilemap = map;
    bounds = map ? map->cellBounds() : engine::BoundsInt();
}

engine::Tile* BloodTileMap::GetTile(engine::Vector2Int pos) const {
    const auto* m = tilemap.get();
    return m ? m->GetTile({pos.x, pos.y, 0}) : nullptr;
}

BloodMapCell* BloodTileMap::GetCell(engine::Vector2Int pos) const {
    auto it = _cellDic.find(Key(pos));
    return it == _cellDic.end() ? nullptr : it->second.get();
}

void BloodTileMap::ShowTile(engine::Vector2Int pos, BloodTileAniType aniType) {
    ShowOrHideTile(pos, true, aniType);
}

void BloodTileMap::HideTile(engine::Vector2Int pos, BloodTileAniType aniType) {
    ShowOrHideTile(pos, false, aniType);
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
    if (!InBounds(pos)) return nullptr;
    engine::Sprite* s = m->GetSprite({pos.x, pos.y, 0});
    if (!s) return nullptr;
    BloodMapCell* cell = BloodCellPool::GetMapCell();
    if (!cell) return nullptr;
    cell->sceneObject()->SetActive(false);
    cell->InitCell(s, m->transform());
    const int32_t type = IsDecoration() ? 0 : 1;
    cell->SetPosition(CoordinateUtils::GridToLocal({pos.x, pos.y, 0}, m, bounds, type), pos);
    _cellDic[Key(pos)] = cell;
    return cell;
}

void BloodTileMap::Free(uint64_t key, BloodMapCell* cell) {
    auto it = _cellDic.find(key);
    // A fade that ends after its cell was freed finds another cell or none.
    if (it == _cellDic.end() || it->second.get() != cell) return;
    _cellDic.erase(it);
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
    if (auto it = _cellDic.find(key); it != _cellDic.end()) {
        cell = it->second.get();
        if (!cell) _cellDic.erase(it);  // destroyed from outside
    }
    if (!cell) {
        if (!isShow) return;
        cell = MakeCell(pos);
        if (!cell) return;
    }
    if (cell->IsVisible() == isShow) return;
    if (aniType == BloodTileAniType::FadeInOut) {
        if (isShow) {
            cell->Show();
        } else {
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
            const bool inside = minX < x && x < maxX && minY < y && y < maxY;
            if (inside) continue;
            const engine::Vector2Int p{int32_t(x), int32_t(y)};
            if (_dynamicSet.count(Key(p))) ShowOrHideTile(p, true, BloodTileAniType::None);
        }
    }
    _cellList.clear();
    for (const auto& [key, cell] : _cellDic) {
        const engine::Vector2Int p = PosOf(key);
        if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) _cellList.push_back(key);
    }
    for (uint64_t key : _cellList) {
        _dynamicSet.insert(key);
        ShowOrHideTile(PosOf(key), false, BloodTileAniType::None);
    }
}

void BloodTileMap::OnFree() {
    _cellList.clear();
    for (const auto& [key, cell] : _cellDic) _cellList.push_back(key);
    for (uint64_t key : _cellList) {
        auto it = _cellDic.find(key);
        if (it == _cellDic.end()) continue;
        BloodMapCell* cell = it->second.get();
        _cellDic.erase(it);
        if (cell) BloodCellPool::OnFree(cell);
    }
    BloodCellPool::RemoveParent();
    _cellDic.clear();
}

}  // namespace BF
