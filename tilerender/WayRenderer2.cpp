/*
 * Keeps a way as sprite records and turns them into batched meshes. Edits through wrSR() change
 * the records and WRSR passes the dirty mark on to the renderer; RefreshNow later rebuilds the
 * batches. The records sit in the map that the base class works on as well.
 */
#include "tilerender/WayRenderer2.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"
#include "tilerender/WayRegistration.h"
#include "tilerender/WayRendererBase.h"

namespace BF {

WayRenderer2::WRSR::WRSR(WayRenderer2* owner)
    : WRBase<Record*>(&owner->sprites, owner->asset.get()), renderer(owner) {}

SpriteSR::Renderer* WayRenderer2::WRSR::Create(int32_t key, int32_t x, int32_t y) {
    renderer->CheckOffset();
    Record* r = Record::Create();
    try {
        sprites->Add(key, r);
    } catch (...) {
        // Until Add succeeds no map entry refers to the record, so it has to be given back here
        // before the error goes on.
        r->Release();
        throw;
    }
    engine::Vector3 p(0, 0, 0);
    WayCells::Position(renderer->parent.get(), x, y, p, false, renderer->noGridReported_, what());
    r->localPosition = p + renderer->offset_;
    return r;
}

WayRenderer2::WRSR& WayRenderer2::wrSR() {
    if (!_wrSR) _wrSR = std::make_unique<WRSR>(this);
    _wrSR->asset = asset;
    return *_wrSR;
}

engine::Vector2 WayRenderer2::SpriteDefaultSize(Record* record) {
    engine::Sprite* s = record ? record->sprite() : nullptr;
    if (!s) return {0, 0};
    const engine::Rect rect = s->rect();
    const float ppu = s->pixelsPerUnit();
    // A 64 by 32 rectangle at 32 pixels per unit draws as 2 by 1.
    return {rect.width / ppu, rect.height / ppu};
}

void WayRenderer2::RefreshNow() {
    CancelRefresh();
    RecoverySpriteSR();
    // Made once and kept; material is read at each call, so one set later still reaches the
    // batches.
    if (!getSpritSR_)
        getSpritSR_ = [this](int32_t index, Record* r) {
            SpriteSR* b = GetOrCreate(index);
            b->Init(r->sprite()->texture(), material.get());
            return b;
        };
    Build(SpriteSR::SortTextureInstance(), getSpritSR_, &SpriteDefaultSize);
}

void WayRenderer2::CheckOffset() {
    if (offsetFor_ == parent) return;
    offsetFor_ = parent;
    offset_ = WayCells::CentreOffset(parent.get());
}

void WayRenderer2::set_parent(DiamondGridBase* grid) {
    parent = grid;
    CheckOffset();
}

void WayRenderer2::Refresh(const CellKeySet& shows) {
    offsetFor_ = parent;
    offset_ = WayCells::CentreOffset(parent.get());
    wrSR().Refresh(shows);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWayRenderer2) {
    using BF::WayRenderer2;
    engine::ComponentClass<WayRenderer2>(m, "BF.WayRenderer2")
        .Base<BF::WSRendererBase>()
        .Implements<BF::IWayRenderer>()
        .Field("asset", &WayRenderer2::asset);
}
