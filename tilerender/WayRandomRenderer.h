#pragma once
// Random ground tiles: every shown block origin shows one variant of a
// WayRandomAsset picked from its coordinates; a block covers sizeX × sizeY
// cells and only its origin is stored. Rectangle operations count in
// blocks; with a block size of 0 or less they visit nothing.
//   WayRandomRenderer   one pooled sprite renderer per block, sliced
//   WayRandomRenderer2  one pooled record per block, batched once a frame,
//                       sorted by height on the screen with needSorted
//   WayRandomShow       a WayRandomRenderer showing a list set on it
// Edits onto a shown origin raise the duplicate-key error before anything
// changes; origins outside -32768..32767 are refused and logged.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/Collections.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/SpriteRenderers.h"
#include "tilerender/WayRendererBase.h"

namespace BF {

struct WayBlocks {
    // func(column, row) for the block origins of a rectangle counted in
    // blocks: rows y, y + sizeY, ... below y + ySize × sizeY, columns
    // likewise; origins outside the key range are left out (logged once).
    template <class F>
    static void ForEach(int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t sizeX, int32_t sizeY,
                        F&& func, const char* what = "WayRandomRenderer") {
        int64_t x0 = x, y0 = y, x1, y1;
        if (!Span(x0, xSize, sizeX, x1) || !Span(y0, ySize, sizeY, y1)) return;
        if (!Clip(x0, x1, sizeX, what) || !Clip(y0, y1, sizeY, what)) return;
        for (int64_t row = y0; row < y1; row += sizeY)
            for (int64_t col = x0; col < x1; col += sizeX) func(int32_t(col), int32_t(row));
    }
    // Whether (cx, cy) is a block origin of that rectangle.
    static bool IsOrigin(int32_t cx, int32_t cy, int32_t x, int32_t y, int32_t xSize, int32_t ySize,
                         int32_t sizeX, int32_t sizeY);
    // The covering-block search over origins in dictionary order.
    template <class M>
    static bool CheckPosition(const M& map, int32_t x, int32_t y, int32_t sizeX, int32_t sizeY, int32_t& rx,
                              int32_t& ry) {
        if (CellInRange(x, y) && map.contains(CellKey(x, y))) {
            rx = x;
            ry = y;
            return false;
        }
        bool found = false;
        map.ForEach([&](int32_t key, const auto&) {
            if (found) return;
            int32_t ox, oy;
            SplitCellKey(key, ox, oy);
            if (ox <= x && int64_t(x) < int64_t(ox) + sizeX && oy <= y && int64_t(y) < int64_t(oy) + sizeY) {
                rx = ox;
                ry = oy;
                found = true;
            }
        });
        if (!found) rx = ry = -1;
        return true;
    }
    // The keys kept by MoveRect: shown origins outside the old rectangle's
    // blocks, then the new rectangle's origins.
    template <class M>
    static CellKeySet MoveRectKeys(const M& map, bool isRot, int32_t x, int32_t y, int32_t xSize,
                                   int32_t ySize, int32_t newX, int32_t newY, int32_t sizeX, int32_t sizeY,
                                   const char* what) {
        CellKeySet keep;
        map.ForEach([&](int32_t key, const auto&) {
            int32_t cx, cy;
            SplitCellKey(key, cx, cy);
            if (!IsOrigin(cx, cy, x, y, xSize, ySize, sizeX, sizeY)) keep.insert(key);
        });
        ForEach(
            newX, newY, isRot ? ySize : xSize, isRot ? xSize : ySize, sizeX, sizeY,
            [&](int32_t cx, int32_t cy) { keep.insert(CellKey(cx, cy)); }, what);
        return keep;
    }

private:
    static bool Span(int64_t start, int32_t count, int32_t step, int64_t& end) {
        if (step <= 0 || count <= 0) return false;
        end = start + int64_t(count) * step;
        return true;
    }
    static bool Clip(int64_t& start, int64_t& end, int32_t step, const char* what);
};

class WayRandomRenderer : public WayRendererBase, public IWRandomRenderer {
public:
    engine::Handle<WayRandomAsset> asset;
    int32_t sizeX = 0;
    int32_t sizeY = 0;
    static inline engine::Vector3 Temp;

    // The variant of (x, y) on the tile, at layer 0's cell position.
    void SetPosition(int32_t x, int32_t y, engine::SpriteRenderer* sr);

    // ---- IWRandomRenderer
    engine::SceneObject* get_gameObject() override { return sceneObject(); }
    engine::Transform* get_transform() override { return transform(); }
    WayRandomAsset* get_asset() override { return asset.get(); }
    void set_asset(WayRandomAsset* a) override { asset = a; }
    void BeginAnim(std::function<void()> onEnd) override { WayRendererBase::BeginAnim(std::move(onEnd)); }
    void set_parent(DiamondGridBase* grid) override { parent = grid; }
    void Clear() override { WayRendererBase::Clear(); }
    void Add(int32_t x, int32_t y) override;
    void Adds(const CellKeys& lists) override;
    void Remove(int32_t x, int32_t y) override;
    void Removes(const CellKeys& lists) override;
    void Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override;
    void Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) override;
    void SetEmpty(int32_t x, int32_t y) override { WayRendererBase::SetEmpty(x, y); }
    void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override;
    void Recover(int32_t x, int32_t y) override { WayRendererBase::Recover(x, y); }
    void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override;
    void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                  int32_t newY) override;
    void Refresh(const CellKeySet& shows) override;
    bool CheckPosition(int32_t x, int32_t y, int32_t& rx, int32_t& ry) override {
        return WayBlocks::CheckPosition(sprites, x, y, sizeX, sizeY, rx, ry);
    }
    bool Has(int32_t x, int32_t y) override { return WayRendererBase::Has(x, y); }
    engine::Material* get_material() override { return material.get(); }
    int32_t get_sizeX() override { return sizeX; }
    int32_t get_sizeY() override { return sizeY; }

private:
    void AddTile(int32_t key, int32_t x, int32_t y);
    bool noAssetReported_ = false;
};

class WayRandomShow : public WayRandomRenderer {
public:
    rt::ListOf<engine::Vector2Int> showPositions;
    // Shows exactly the cells of showPositions.
    void Refresh();
    using WayRandomRenderer::Refresh;
};

class WayRandomRenderer2 : public WSRendererBase, public IWRandomRenderer {
public:
    engine::Handle<WayRandomAsset> asset;
    int32_t sizeX = 0;
    int32_t sizeY = 0;

    // A record for the origin, added to sprites (a plain add), showing the
    // origin's variant (kept in its custom link).
    Record* Create(int32_t x, int32_t y) { return Create(CellKey(x, y), x, y); }
    Record* Create(int32_t key, int32_t x, int32_t y);

    void SetDirty() override { ScheduleRefresh(); }
    void RefreshNow() override;

    // ---- IWRandomRenderer
    engine::SceneObject* get_gameObject() override { return sceneObject(); }
    engine::Transform* get_transform() override { return transform(); }
    WayRandomAsset* get_asset() override { return asset.get(); }
    void set_asset(WayRandomAsset* a) override { asset = a; }
    void BeginAnim(std::function<void()> onEnd) override { WSRendererBase::BeginAnim(std::move(onEnd)); }
    void set_parent(DiamondGridBase* grid) override { parent = grid; }
    void Clear() override;
    void Add(int32_t x, int32_t y) override;
    void Adds(const CellKeys& lists) override;
    void Remove(int32_t x, int32_t y) override;
    void Removes(const CellKeys& lists) override;
    void Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override;
    void Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) override;
    void SetEmpty(int32_t x, int32_t y) override { WSRendererBase::SetEmpty(x, y); }
    void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override;
    void Recover(int32_t x, int32_t y) override { WSRendererBase::Recover(x, y); }
    void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override;
    void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                  int32_t newY) override;
    void Refresh(const CellKeySet& shows) override;
    bool CheckPosition(int32_t x, int32_t y, int32_t& rx, int32_t& ry) override {
        return WayBlocks::CheckPosition(sprites, x, y, sizeX, sizeY, rx, ry);
    }
    bool Has(int32_t x, int32_t y) override { return WSRendererBase::Has(x, y); }
    engine::Material* get_material() override { return material.get(); }
    int32_t get_sizeX() override { return sizeX; }
    int32_t get_sizeY() override { return sizeY; }

private:
    bool RemoveKey(int32_t key);
    // Variants linked from records stay alive while they are linked.
    std::unordered_map<const WayRandomAsset::SpriteInfo*, rt::Ref<WayRandomAsset::SpriteInfo>> kept_;
    SpriteSRHelper::GetSR getSpriteSR_;
    SpriteSRHelper::GetSize getSpriteSize_;
    bool noAssetReported_ = false;
};

}  // namespace BF
