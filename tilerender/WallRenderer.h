#pragma once
// WallRenderer: walls on a diamond grid as wall blocks. A block stands at an
// origin cell and covers width x height cells of its WallAsset; its
// neighbours are the blocks one block step away. Each block shows up to
// three pooled pieces (pier, segment towards +x, segment towards +y) picked
// from which of its four neighbours exist; every edit re-picks the touched
// blocks and their neighbours once each.
//
// Blocks are kept by cell key in insertion order ("map order"); block
// records come from one pool shared by every wall renderer, piece objects
// from the renderer's own queue. Rectangle edits count sizes in blocks,
// the rectangle resync in cells. An edit that steps by the block size with
// no usable set logs one error and changes nothing. Main thread only.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "core/containers/BestList.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/render/Material.h"
#include "grids/diamond/DiamondGrids.h"
#include "runtime/Object.h"
#include "tilerender/CellMap.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/WallAsset.h"
#include "tilerender/WayResources.h"

namespace BF {

class WallObjectZ;

namespace detail {
// Of start, start + step, ... below end (step 1 or more): the first that lies
// in the key range and how many do; false when some lie outside it.
bool KeySteps(int64_t start, int64_t end, int64_t step, int64_t& first, int64_t& count);
void RectOutsideKeys(const char* what);
// f(x, y) for the rectangle's steps inside the key range, rows first; one
// error when some lie outside.
template <class F>
void ForKeyRect(int64_t x, int64_t xEnd, int64_t w, int64_t y, int64_t yEnd, int64_t h, const char* what,
                F&& f) {
    int64_t x0, nx, y0, ny;
    const bool inX = KeySteps(x, xEnd, w, x0, nx), inY = KeySteps(y, yEnd, h, y0, ny);
    if (!inX || !inY) RectOutsideKeys(what);
    for (int64_t j = 0; j < ny; ++j)
        for (int64_t i = 0; i < nx; ++i) f(int32_t(x0 + i * w), int32_t(y0 + j * h));
}
// As ForKeyRect, but only for the shown keys of `map`: when the rectangle
// holds more steps than the map holds keys, the map is walked instead.
template <class M, class F>
void ForShownInRect(const M& map, int64_t x, int64_t xEnd, int64_t w, int64_t y, int64_t yEnd, int64_t h,
                    const char* what, F&& f) {
    int64_t x0, nx, y0, ny;
    const bool inX = KeySteps(x, xEnd, w, x0, nx), inY = KeySteps(y, yEnd, h, y0, ny);
    if (!inX || !inY) RectOutsideKeys(what);
    if (nx == 0 || ny == 0) return;
    if (nx * ny <= int64_t(map.size())) {
        for (int64_t j = 0; j < ny; ++j)
            for (int64_t i = 0; i < nx; ++i) f(int32_t(x0 + i * w), int32_t(y0 + j * h));
        return;
    }
    std::vector<std::pair<int32_t, int32_t>> hit;
    map.ForEach([&](int32_t key, const auto&) {
        int32_t cx, cy;
        SplitCellKey(key, cx, cy);
        const int64_t dx = cx - x0, dy = cy - y0;
        if (dx >= 0 && dy >= 0 && dx % w == 0 && dy % h == 0 && dx / w < nx && dy / h < ny)
            hit.push_back({cx, cy});
    });
    // Rows first, as the plain walk.
    std::sort(hit.begin(), hit.end(), [](auto& a, auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    for (auto [cx, cy] : hit) f(cx, cy);
}
}  // namespace detail

class WallRenderer : public engine::Behaviour {
public:
    // A block: its origin, local start position and up to three pieces
    // (0 pier, 1 x segment, 2 y segment). Pooled across renderers.
    class AssetType final : public rt::Instance {
    public:
        using Ref = rt::Ref<AssetType>;
        static inline BestList<Ref> Pools;
        static inline engine::Vector3 Temp;

        std::array<WallAsset::SpriteRef, 3> assets;
        std::array<engine::Handle<WallObjectZ>, 3> srs;
        engine::Vector2 sortPos;  // kept for callers
        engine::Vector2 startPosition;
        int32_t x = 0, y = 0;

        // A record from the pool (or a new one) at (x, y).
        static Ref Get(int32_t x, int32_t y);
        static Ref Get(engine::Vector2Int vi) { return Get(vi.x, vi.y); }
        // Empties every index (pieces go to `free`) and returns the record to the pool.
        static void Free(const Ref& at, const std::function<void(WallObjectZ*)>& free);

        int32_t X() const noexcept { return x; }
        int32_t Y() const noexcept { return y; }
        int32_t key() const noexcept { return CellKey(x, y); }
        void Reset(int32_t nx, int32_t ny) {
            x = nx;
            y = ny;
        }
        // Places every present piece at startPosition plus its offset.
        void UpdatePosition();
        // Local z from z, growing by step for each present piece.
        void SetZ(float z, float step);
        void Hide();
        void Show();
        void Hide(int32_t index);
        void Show(int32_t index);
        // By y, then by x, ascending.
        static int32_t Compare(const AssetType& a, const AssetType& b);
    };

    // Cell key -> block, in insertion order.
    class Dictionary {
    public:
        CellMap<AssetType::Ref> positionToAssets;

        template <class F>
        void ForEach(F&& func) {
            positionToAssets.ForEach([&](int32_t, AssetType::Ref& at) { func(at.get()); });
        }
        AssetType* TryGetValue(int32_t key) {
            AssetType::Ref* at = positionToAssets.find(key);
            return at ? at->get() : nullptr;
        }
        AssetType* TryGetValue(int32_t x, int32_t y) {
            return CellInRange(x, y) ? TryGetValue(CellKey(x, y)) : nullptr;
        }
        bool TryGetValue(int32_t key, AssetType*& at) { return (at = TryGetValue(key)) != nullptr; }
        bool TryGetValue(int32_t x, int32_t y, AssetType*& at) { return (at = TryGetValue(x, y)) != nullptr; }
        AssetType::Ref TryGetAndRemove(int32_t key) {
            AssetType::Ref at;
            positionToAssets.Remove(key, at);
            return at;
        }
        AssetType::Ref TryGetAndRemove(int32_t x, int32_t y) {
            return CellInRange(x, y) ? TryGetAndRemove(CellKey(x, y)) : AssetType::Ref();
        }
        bool Has(int32_t key) const { return positionToAssets.contains(key); }
        bool Has(int32_t x, int32_t y) const { return CellInRange(x, y) && Has(CellKey(x, y)); }
        // Under the record's key; a stored key raises the duplicate-key error.
        void Add(const AssetType::Ref& at) { positionToAssets.Add(at->key(), at); }
        size_t Count() const { return positionToAssets.size(); }
        // Depth by (y, x): block i at start + i * interval, pieces interval * 0.1 apart.
        void Sort(float start, float interval);
        void Release(const std::function<void(WallObjectZ*)>& free);
    };

    // Descending order of ints.
    struct IntIComparer {
        static int32_t Compare(int32_t x, int32_t y) noexcept { return y < x ? -1 : (y > x ? 1 : 0); }
        bool operator()(int32_t a, int32_t b) const noexcept { return a > b; }
    };

    engine::Handle<DiamondGridBase> parent;
    engine::Handle<WallAsset> asset;
    engine::Handle<engine::Material> material;   // shared material of new pieces
    std::function<void(WallObjectZ*)> onCreate;  // once per newly built piece
    rt::Object customData;
    std::deque<engine::Handle<WallObjectZ>> Pools;
    Dictionary currents;
    bool openCollider = true;
    bool isX = false;
    bool isReverse = true;
    float distance = 1.0f;
    float time = 0.1f;
    float waittime = 0.1f;

    void Init() {}
    AssetType* Get(int32_t x, int32_t y) { return currents.TryGetValue(x, y); }
    bool Has(int32_t x, int32_t y) const { return currents.Has(x, y); }
    void RecycleAll();
    // A copy of the map (records shared).
    CellMap<AssetType::Ref> CloneAlls() const { return currents.positionToAssets; }
    void SetValue(AssetType& at, WallAsset::Sprite* sprite, int32_t index);

    // Full resync to a set of block origins.
    void Refresh(const CellKeySet& showPosition);
    // Full resync to the origins stepping through the rectangle (sizes in cells).
    void Refresh(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    // The new block, or null when none was added (a shown origin is logged).
    AssetType* Add(int32_t x, int32_t y);
    void Adds(const CellKeys& lists);
    void Remove(int32_t x, int32_t y);
    void Removes(const CellKeys& lists);
    void Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    void Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY);
    void SetEmpty(int32_t x, int32_t y);
    void Recover(int32_t x, int32_t y);
    void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
    void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX, int32_t newY);
    void RefreshPosition(float startZ, float intervalZ) { currents.Sort(startZ, intervalZ); }
    // False with (x, y) on an origin; else true with the covering origin or (-1, -1).
    bool CheckPosition(int32_t x, int32_t y, int32_t& nx, int32_t& ny);
    void BeginAnim(std::function<void()> onEnd);

protected:
    bool GetPosition(int32_t x, int32_t y, engine::Vector2& position);
    WallObjectZ* Create(int32_t x, int32_t y);
    void Free(WallObjectZ* sr);

private:
    // The block steps of a usable set; false (logged) otherwise.
    bool Steps(int32_t& w, int32_t& h, const char* op);
    // A record at (x, y) stored in the map; null (logged, record pooled again) for a shown origin.
    AssetType* AddRecord(int32_t x, int32_t y);
    void Repick(AssetType& at, int32_t w, int32_t h);
    void Repick(int32_t key, int32_t w, int32_t h);
    // Adds the four neighbour keys of (x, y) to the touched list.
    void TouchNeighbours(int32_t x, int32_t y, int32_t w, int32_t h);
    void Touch(int64_t x, int64_t y);
    void RepickTouched(int32_t w, int32_t h);
    void RemoveBlock(int32_t x, int32_t y, int32_t w, int32_t h, bool touch);
    template <class F>
    void ForBlocks(int32_t x, int32_t y, int32_t cols, int32_t rows, int32_t w, int32_t h, F&& f);

    struct ResyncPool;
    std::vector<int32_t> touched_;
    KeyScratchSet touchedSet_;
    bool noGridReported_ = false;
};

}  // namespace BF
