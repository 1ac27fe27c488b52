/*
 * Shows a way as one sprite renderer per cell and registers the classes for it with hot code. An
 * edit enters through wrSR(), which runs the WRBase logic, and WRSR's overrides make, fill, hide
 * and free the tiles. Both WRSR and the base class work on the owner's one sprites map, so
 * single-cell calls answered by the base see the same tiles. The centre offset is cached per
 * parent grid and checked before a new tile is placed.
 */
#include "tilerender/WayRenderer.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "tilerender/WayRegistration.h"

namespace BF {

WayRenderer::WRSR::WRSR(WayRenderer* owner)
    : WRBase<Tile>(&owner->sprites, owner->asset.get()), renderer(owner) {}

WayRendererBase::Tile WayRenderer::WRSR::Create(int32_t key, int32_t x, int32_t y) {
    // parent is a public field that can be written without set_parent, so a changed grid has to be
    // noticed here, before offset_ is used.
    renderer->CheckOffset();
    engine::SpriteRenderer* sr = renderer->WayRendererBase::Create();
    Tile t(sr);
    sprites->Add(key, t);
    engine::Vector3 p(0, 0, 0);
    // p stays (0, 0, 0) when Position fails, and the tile then lands at offset_ alone. The flag
    // belongs to the renderer, so a whole run of cells without a grid logs one error.
    WayCells::Position(renderer->parent.get(), x, y, p, false, renderer->noGridReported_, what());
    sr->transform()->localPosition(p + renderer->offset_);
    return t;
}

void WayRenderer::WRSR::Set(Tile& t, engine::Sprite* sprite) {
    if (engine::SpriteRenderer* sr = t.get()) sr->sprite(sprite);
}

void WayRenderer::WRSR::Free(Tile value) {
    renderer->WayRendererBase::Free(value.get());
}

// Switches the scene object, as the base's SetEmpty and Recover do, and leaves the sprite
// renderer's own enabled flag alone.
void WayRenderer::WRSR::SetEnable(Tile& value, bool enabled) {
    if (engine::SpriteRenderer* sr = value.get()) sr->sceneObject()->SetActive(enabled);
}

WayRenderer::WRSR& WayRenderer::wrSR() {
    if (!_wrSR) _wrSR = std::make_unique<WRSR>(this);
    // Copied on each call because asset may have been replaced since the last one.
    _wrSR->asset = asset;
    return *_wrSR;
}

void WayRenderer::CheckOffset() {
    if (offsetFor_ == parent) return;
    offsetFor_ = parent;
    offset_ = WayCells::CentreOffset(parent.get());
}

void WayRenderer::set_parent(DiamondGridBase* grid) {
    parent = grid;
    CheckOffset();
}

void WayRenderer::Refresh(const CellKeySet& shows) {
    // Worked out without the comparison in CheckOffset, which cannot see that the same grid has
    // changed its diamond.
    offsetFor_ = parent;
    offset_ = WayCells::CentreOffset(parent.get());
    wrSR().Refresh(shows);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWayRenderer) {
    using BF::WayRenderer;
    using BF::WayRendererBase;
    // RegisterWayRenderer2 names this interface too but does not register it.
    BF::RegisterIWayRenderer(m);
    engine::ComponentClass<WayRendererBase>(m, "BF.WayRendererBase")
        .Base<engine::Behaviour>()
        .Field("parent", &WayRendererBase::parent)
        .Field("material", &WayRendererBase::material)
        .Field("isX", &WayRendererBase::isX)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("isReverse", &WayRendererBase::isReverse)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("distance", &WayRendererBase::distance)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("time", &WayRendererBase::time)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("waittime", &WayRendererBase::waittime)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .StaticMethod("Key", &WayRendererBase::Key)
        // SplitKey's two results as one pair.
        .StaticMethod(
            "SplitKey",
            +[](int32_t key) {
                engine::Vector2Int v;
                WayRendererBase::SplitKey(key, v.x, v.y);
                return v;
            })
        .Method(
            "BeginAnim", +[](WayRendererBase& r,
                             const rt::Ref<rt::Delegate>& onEnd) { r.BeginAnim(BF::DelegateAction(onEnd)); })
        .Method(
            "Has", +[](WayRendererBase& r, int32_t x, int32_t y) { return r.Has(x, y); })
        .Method(
            "SetEmpty", +[](WayRendererBase& r, int32_t x, int32_t y) { r.SetEmpty(x, y); })
        .Method(
            "Recover", +[](WayRendererBase& r, int32_t x, int32_t y) { r.Recover(x, y); })
        .Method(
            "Clear", +[](WayRendererBase& r) { r.Clear(); });
    engine::ComponentClass<WayRenderer>(m, "BF.WayRenderer")
        .Base<WayRendererBase>()
        .Implements<BF::IWayRenderer>()
        .Field("asset", &WayRenderer::asset);
}
