#pragma once
// WayRenderer: ways drawn as one engine sprite renderer per cell. Tiles sit
// at the grid's cell position plus the cell-centre offset; the offset
// follows the parent grid (worked out when the parent is set or changes,
// and again on every Refresh), so an edit before the first Refresh lands
// centred. Edits re-tile with the renderer's current `asset`.
#include <memory>

#include "tilerender/IWayRenderer.h"
#include "tilerender/WRBase.h"
#include "tilerender/WayRendererBase.h"

namespace BF {

class WayRenderer : public WayRendererBase, public IWayRenderer {
public:
    class WRSR final : public WRBase<Tile> {
    public:
        explicit WRSR(WayRenderer* owner);
        WayRenderer* renderer;

        Tile Create(int32_t key, int32_t x, int32_t y) override;
        void Set(Tile& t, engine::Sprite* sprite) override;
        void Free(Tile value) override;
        void SetEnable(Tile& value, bool enabled) override;
    };

    engine::Handle<WayResources> asset;

    // ---- IWayRenderer
    WayResources* get_asset() override { return asset.get(); }
    void set_parent(DiamondGridBase* grid) override;
    void BeginAnim(std::function<void()> onEnd) override { WayRendererBase::BeginAnim(std::move(onEnd)); }
    engine::Transform* get_transform() override { return transform(); }
    engine::SceneObject* get_gameObject() override { return sceneObject(); }
    void Add(int32_t x, int32_t y) override { wrSR().Add(x, y); }
    void Adds(const CellKeys& lists) override { wrSR().Adds(lists); }
    void Remove(int32_t x, int32_t y) override { wrSR().Remove(x, y); }
    void Removes(const CellKeys& lists) override { wrSR().Removes(lists); }
    void Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override {
        wrSR().Remove(x, y, xSize, ySize);
    }
    void Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) override {
        wrSR().Move(sourceX, sourceY, dstX, dstY);
    }
    void SetEmpty(int32_t x, int32_t y) override { WayRendererBase::SetEmpty(x, y); }
    void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override {
        wrSR().SetEmpty(x, y, xSize, ySize);
    }
    void Recover(int32_t x, int32_t y) override { WayRendererBase::Recover(x, y); }
    void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override {
        wrSR().Recover(x, y, xSize, ySize);
    }
    void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                  int32_t newY) override {
        wrSR().MoveRect(isRot, x, y, xSize, ySize, newX, newY);
    }
    void Refresh(const CellKeySet& shows) override;
    bool Has(int32_t x, int32_t y) override { return WayRendererBase::Has(x, y); }
    engine::Material* get_material() override { return material.get(); }
    void Clear() override { WayRendererBase::Clear(); }

    // The edit logic, made on first use; it re-tiles with the current asset.
    WRSR& wrSR();
    engine::Vector3 offset() const { return offset_; }

private:
    void CheckOffset();
    engine::Vector3 offset_;
    engine::Handle<DiamondGridBase> offsetFor_;
    std::unique_ptr<WRSR> _wrSR;
};

}  // namespace BF
