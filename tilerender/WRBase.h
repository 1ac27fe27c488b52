#pragma once
// WRBase<T>: the per-cell edit logic shared by the way renderers, T being
// what a cell shows (a sprite renderer or a pooled sprite record). Every
// edit keeps each shown way's tile matched to its four edge neighbours:
// the changed cells and their neighbours are re-tiled once each, then one
// rebuild is asked (SetDirty).
//
// Edits onto a shown cell (Add, Adds, Move) raise the dictionary's
// duplicate-key error before anything changes; Adds tests its whole list
// first. Cells outside -32768..32767 are refused and logged. Changes and
// SetTemps are shared by every renderer with the same T (edits never nest)
// and are emptied when an edit ends, also when it throws.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/log/Log.h"
#include "core/util/UtilityCompare.h"
#include "engine/objects/Object.h"
#include "tilerender/CellMap.h"
#include "tilerender/WayResources.h"

namespace BF {

namespace detail {
// Logs a cell outside the key range; false then.
bool CheckCell(int64_t x, int64_t y, const char* what);
[[noreturn]] void ThrowDuplicateKey(int32_t key);
// The rectangle clipped to the key range (one error logged when it reaches
// outside); false when nothing is left.
bool ClipRect(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1, const char* what);
void NoAsset(const char* what);
}  // namespace detail

template <class T>
class WRBase {
public:
    engine::Handle<WayResources> asset;
    CellMap<T>* sprites = nullptr;  // the owning renderer's dictionary

    static inline std::vector<int32_t> Changes;
    static inline KeyScratchSet SetTemps;
    // One "no tile set" error per edit.
    static inline bool sNoAssetLogged = false;

    WRBase(CellMap<T>* map, WayResources* set) : asset(set), sprites(map) {}
    virtual ~WRBase() = default;

    // ---- slots
    // A new visual for the key, already added to sprites.
    virtual T Create(int32_t key, int32_t x, int32_t y) = 0;
    virtual void Set(T& t, engine::Sprite* sprite) = 0;
    virtual void Free(T value) = 0;
    virtual void SetEnable(T& value, bool enabled) = 0;
    virtual void SetDirty() {}
    // Names the renderer in logs.
    virtual const char* what() const { return "WayRenderer"; }

    // ---- edits
    void Add(int32_t x, int32_t y) {
        if (!detail::CheckCell(x, y, what())) return;
        const int32_t key = CellKey(x, y);
        if (sprites->contains(key)) detail::ThrowDuplicateKey(key);
        Guard g;
        T t = Create(key, x, y);
        SetTile(t, x, y);
        RefreshNeighbours(x, y);
    }
    template <class L>
    void Adds(const L& lists) {
        Guard g;
        for (int32_t key : lists)
            if (sprites->contains(key) || !SetTemps.insert(key)) detail::ThrowDuplicateKey(key);
        SetTemps.clear();
        for (int32_t key : lists) {
            int32_t x, y;
            SplitCellKey(key, x, y);
            Create(key, x, y);
            Changes.push_back(key);
        }
        RefreshNeighbours(Changes);
    }
    void Remove(int32_t x, int32_t y) {
        if (!detail::CheckCell(x, y, what())) return;
        T t{};
        if (!sprites->Remove(CellKey(x, y), t)) return;
        Guard g;
        Free(t);
        RefreshNeighbours(x, y);
    }
    template <class L>
    void Removes(const L& lists) {
        Guard g;
        for (int32_t key : lists) RemoveKey(key);
        RefreshNeighbours(Changes);
    }
    void Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
        Guard g;
        ForEach(
            x, y, xSize, ySize, [&](int32_t cx, int32_t cy) { RemoveKey(CellKey(cx, cy)); }, what());
        RefreshNeighbours(Changes);
    }
    void Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) {
        if (!detail::CheckCell(sourceX, sourceY, what()) || !detail::CheckCell(dstX, dstY, what())) return;
        const int32_t from = CellKey(sourceX, sourceY), to = CellKey(dstX, dstY);
        if (!sprites->contains(from)) {
            Log::Error("Move sourceX:{0} sourceY:{1} dstX:{2} dstY:{3}", sourceX, sourceY, dstX, dstY);
            return;
        }
        if (to != from && sprites->contains(to)) detail::ThrowDuplicateKey(to);
        Guard g;
        T t{};
        sprites->Remove(from, t);
        Free(t);
        Create(to, dstX, dstY);
        // The destination, the source's neighbours and the destination's, once each.
        Changes.push_back(to);
        Changes.push_back(from);
        RefreshNeighbours(Changes);
    }
    void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                  int32_t newY) {
        Utility::HashSet<int32_t> keep;
        const int64_t x1 = int64_t(x) + xSize, y1 = int64_t(y) + ySize;
        sprites->ForEach([&](int32_t key, const T&) {
            int32_t cx, cy;
            SplitCellKey(key, cx, cy);
            if (cx < x || cx >= x1 || cy < y || cy >= y1) keep.insert(key);
        });
        ForEach(
            newX, newY, isRot ? ySize : xSize, isRot ? xSize : ySize,
            [&](int32_t cx, int32_t cy) { keep.insert(CellKey(cx, cy)); }, what());
        Refresh(keep);
    }
    void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
        SetEnables(x, y, xSize, ySize, false);
    }
    void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) { SetEnables(x, y, xSize, ySize, true); }

    // The shown keys become `showPositions`: unwanted cells are freed first,
    // then missing ones created, then everything around them re-tiled.
    template <class S>
    void Refresh(const S& showPositions) {
        Guard g;
        std::vector<int32_t>& gone = scratch_;
        gone.clear();
        sprites->ForEach([&](int32_t key, const T&) {
            if (!showPositions.contains(key)) gone.push_back(key);
        });
        for (int32_t key : gone) RemoveKey(key);
        gone.clear();
        for (int32_t key : showPositions) {
            if (sprites->contains(key)) continue;
            int32_t x, y;
            SplitCellKey(key, x, y);
            Create(key, x, y);
            Changes.push_back(key);
        }
        RefreshNeighbours(Changes);
    }

    // Each changed key and its four edge neighbours, once each, if shown.
    void RefreshNeighbours(const std::vector<int32_t>& changes) {
        for (int32_t key : changes) {
            int32_t x, y;
            SplitCellKey(key, x, y);
            Visit(key, x, y);
            for (const engine::Vector2Int& d : WayResources::link_neighbours) {
                const int64_t nx = int64_t(x) + d.x, ny = int64_t(y) + d.y;
                if (CellInRange(nx, ny)) Visit(CellKey(int32_t(nx), int32_t(ny)), int32_t(nx), int32_t(ny));
            }
        }
        SetTemps.clear();
        SetDirty();
    }
    // The four edge neighbours of (x, y) that are shown.
    void RefreshNeighbours(int32_t x, int32_t y) {
        for (const engine::Vector2Int& d : WayResources::link_neighbours) {
            const int64_t nx = int64_t(x) + d.x, ny = int64_t(y) + d.y;
            if (!CellInRange(nx, ny)) continue;
            if (T* t = sprites->find(CellKey(int32_t(nx), int32_t(ny))))
                SetTile(*t, int32_t(nx), int32_t(ny));
        }
        SetDirty();
    }

    // func(col, row) for rows y.. and columns x.. of the rectangle, clipped
    // to the key range.
    template <class F>
    static void ForEach(int32_t x, int32_t y, int32_t xSize, int32_t ySize, F&& func,
                        const char* what = "WayRenderer") {
        int64_t x0 = x, y0 = y, x1 = int64_t(x) + xSize, y1 = int64_t(y) + ySize;
        if (!detail::ClipRect(x0, y0, x1, y1, what)) return;
        for (int64_t row = y0; row < y1; ++row)
            for (int64_t col = x0; col < x1; ++col) func(int32_t(col), int32_t(row));
    }

protected:
    // Empties the shared lists however the edit ends.
    struct Guard {
        Guard() = default;
        Guard(const Guard&) = delete;
        ~Guard() {
            Changes.clear();
            SetTemps.clear();
            sNoAssetLogged = false;
        }
    };

    void SetTile(T& t, int32_t x, int32_t y) {
        WayResources* set = asset.get();
        if (!set) {
            if (!sNoAssetLogged) detail::NoAsset(what());
            sNoAssetLogged = true;
            return;
        }
        Set(t, set->GetCurrent(x, y, *sprites));
    }
    void Visit(int32_t key, int32_t x, int32_t y) {
        if (!SetTemps.insert(key)) return;
        if (T* t = sprites->find(key)) SetTile(*t, x, y);
    }
    void RemoveKey(int32_t key) {
        T t{};
        if (!sprites->Remove(key, t)) return;
        Free(t);
        Changes.push_back(key);
    }
    void SetEnables(int32_t x, int32_t y, int32_t xSize, int32_t ySize, bool enabled) {
        ForEach(
            x, y, xSize, ySize,
            [&](int32_t cx, int32_t cy) {
                if (T* t = sprites->find(CellKey(cx, cy))) SetEnable(*t, enabled);
            },
            what());
        SetDirty();
    }

private:
    std::vector<int32_t> scratch_;
};

}  // namespace BF
