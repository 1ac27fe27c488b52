/*
 * Offers the IWayRenderer calls over records instead of scene objects. Edits by list, rectangle or
 * move go to the nested WRSR, while single-cell hiding, queries, clearing and the animation go to
 * WSRendererBase; both use the same map. A change only schedules a refresh, and RefreshNow turns
 * the records into batches.
 */
#pragma once
// WayRenderer2: ways as pooled sprite records batched into quad meshes,
// sorted by texture (one batch per texture), rebuilt once per frame in late
// group 0. Cell positions and the current-asset rule are WayRenderer's.
#include <memory>

#include "tilerender/IWayRenderer.h"
#include "tilerender/SpriteRenderers.h"
#include "tilerender/WRBase.h"

namespace BF {

class WayRenderer2 : public WSRendererBase, public IWayRenderer {
public:
    // Its raw pointer to the owner stays valid because the owner holds this object in _wrSR.
    class WRSR final : public WRBase<Record*> {
    public:
        explicit WRSR(WayRenderer2* owner);
        WayRenderer2* renderer;

        Record* Create(int32_t key, int32_t x, int32_t y) override;
        void Set(Record*& t, engine::Sprite* sprite) override { t->sprite(sprite); }
        // The pointer must not be used after this, as a pooled record may go on to serve another
        // cell.
        void Free(Record* value) override { value->Release(); }
        void SetEnable(Record*& value, bool enabled) override { value->enabled(enabled); }
        void SetDirty() override { renderer->SetDirty(); }
        const char* what() const override { return "WayRenderer2"; }
    };

    engine::Handle<WayResources> asset;

    // The drawn size of a record: its sprite's rectangle / pixels per unit.
    static engine::Vector2 SpriteDefaultSize(Record* record);

    // Does not rebuild at once: edited records reach the screen with the next RefreshNow.
    void SetDirty() override { ScheduleRefresh(); }
    void RefreshNow() override;

    // ---- IWayRenderer
    WayResources* get_asset() override { return asset.get(); }
    void set_parent(DiamondGridBase* grid) override;
    // The base has to be named: a plain BeginAnim would find this override again and recurse
    // without end. The same holds for SetEmpty, Recover, Has and Clear below.
    void BeginAnim(std::function<void()> onEnd) override { WSRendererBase::BeginAnim(std::move(onEnd)); }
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
    void SetEmpty(int32_t x, int32_t y) override { WSRendererBase::SetEmpty(x, y); }
    void SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override {
        wrSR().SetEmpty(x, y, xSize, ySize);
    }
    void Recover(int32_t x, int32_t y) override { WSRendererBase::Recover(x, y); }
    void Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) override {
        wrSR().Recover(x, y, xSize, ySize);
    }
    void MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                  int32_t newY) override {
        wrSR().MoveRect(isRot, x, y, xSize, ySize, newX, newY);
    }
    void Refresh(const CellKeySet& shows) override;
    bool Has(int32_t x, int32_t y) override { return WSRendererBase::Has(x, y); }
    engine::Material* get_material() override { return material.get(); }
    void Clear() override { WSRendererBase::Clear(); }

    WRSR& wrSR();
    engine::Vector3 offset() const { return offset_; }

private:
    void CheckOffset();
    engine::Vector3 offset_;
    // The grid that offset_ was worked out for; a difference from parent tells CheckOffset to work
    // it out anew.
    engine::Handle<DiamondGridBase> offsetFor_;
    std::unique_ptr<WRSR> _wrSR;
    // Empty until the first RefreshNow, which stores a callable that captures this.
    SpriteSRHelper::GetSR getSpritSR_;
};

}  // namespace BF
