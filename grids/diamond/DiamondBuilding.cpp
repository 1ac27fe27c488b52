/*
 * Gives a placed building its geometry, its place in the virtual-Z sort and its panel depths.
 * Enabling adds it to VirtualZSlot and disabling removes it. SetZ receives a depth and a sorting
 * order, moves the transform, passes the order to the shared RendererSortingOrder and then sets
 * the panels one above it. Containment tests use the world position cached by OnSetPosition, so
 * that must run after each move. The sorting order and the AnyObject are created on first use, and
 * several methods check for them to avoid creating them needlessly.
 */
#include "grids/diamond/DiamondBuilding.h"

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Random.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

DiamondBuilding::DiamondBuilding() = default;
DiamondBuilding::~DiamondBuilding() = default;

RendererSortingOrder& DiamondBuilding::rendererSortingOrder() {
    if (!_rendererSortingOrder)
        _rendererSortingOrder = rt::New<RendererSortingOrder>(engine::Handle<engine::Component>(this));
    return *_rendererSortingOrder;
}

engine::Vector2 DiamondBuilding::localCenter() const {
    IDiamondData* d = grid_data();
    rt::Ref<IDiamondGrid> l = d ? d->GetBase() : nullptr;
    // Without data or a base layer the centre is (0, 0), so center() then returns the building's
    // own world position.
    if (!l) return {};
    const engine::Rect r = const_cast<DiamondBuilding*>(this)->Diamond()->GetSize(l->xCount, l->yCount, 1);
    return engine::Vector2(r.x + r.width * 0.5f, r.y + r.height * 0.5f) - d->posOffset;
}

engine::Vector2 DiamondBuilding::center() const {
    const engine::Vector2 c = localCenter();
    const engine::Vector3 w = transform()->TransformPoint(engine::Vector3(c.x, c.y, 0));
    return engine::Vector2(w.x, w.y);
}

float DiamondBuilding::gridHeight() const {
    IDiamondData* d = grid_data();
    rt::Ref<IDiamondGrid> l = d ? d->GetBase() : nullptr;
    if (!l) return 0;
    return const_cast<DiamondBuilding*>(this)->Diamond()->GetPosition(l->xCount, l->yCount, 1).y;
}

AnyObject& DiamondBuilding::anyObj() {
    if (!anyObj_) anyObj_ = std::make_unique<AnyObject>();
    return *anyObj_;
}

void DiamondBuilding::ReleaseAnyObj() {
    if (anyObj_) anyObj_->ReleaseAny();
}

bool DiamondBuilding::showPlatform() const {
    engine::SceneObject* p = platform.get();
    return p && p->activeSelf();
}

void DiamondBuilding::showPlatform(bool value) {
    if (engine::SceneObject* p = platform.get()) p->SetActive(value);
}

void DiamondBuilding::DestroyPlatform() {
    if (engine::SceneObject* p = platform.get()) engine::Object::DestroyImmediate(p);
    // Clearing the handle makes later platform calls do nothing.
    platform.reset();
}

// For a 4 x 3 rectangle at (0, 0), numbers 0 to 3 are the first row, 4 and 5 are (3, 1) and (3,
// 2), 6 to 8 are (0, 2) to (2, 2), and 9 is (0, 1). Each side leaves out corners already numbered,
// which gives the 10 border cells an equal chance.
engine::Vector2Int DiamondBuilding::EdgeCell(int32_t a, int32_t xMin, int32_t yMin, int32_t xSize,
                                             int32_t ySize) {
    if (a < xSize) return {xMin + a, yMin};
    if (a < xSize + ySize - 1) return {xMin + xSize - 1, yMin + a - xSize + 1};
    if (a < 2 * xSize + ySize - 2) return {xMin + a + 1 - xSize - ySize, yMin + ySize - 1};
    return {xMin, yMin + a - 2 * xSize - ySize + 3};
}

engine::Vector2Int DiamondBuilding::RandomEdge(int32_t xMin, int32_t yMin, int32_t xSize, int32_t ySize) {
    const int32_t a = engine::Random::Range(0, 2 * (xSize + ySize) - 4);
    return EdgeCell(a, xMin, yMin, xSize, ySize);
}

engine::Vector2 DiamondBuilding::GetRandomNearbyWalk() {
    IDiamondData* d = grid_data();
    rt::Ref<IDiamondGrid> l = d ? d->GetBase() : nullptr;
    IDiamondGridBase* p = parent();
    // Falls back to the building's own position after logging, so callers still get a usable
    // point.
    if (!l || l->xCount < 1 || l->yCount < 1 || !p) {
        Log::Error(
            "DiamondBuilding.GetRandomNearbyWalk: needs a footprint of one cell or more and a parent grid");
        const engine::Vector3 w = transform()->position();
        return engine::Vector2(w.x, w.y);
    }
    // Walking cells are half a grid cell wide, so position and size are doubled. A 2 x 3 footprint
    // at (5, 1) becomes 4 x 6 from (10, 2), with 16 border cells. Doubling also keeps both sides
    // at 2 or more, so the border range is not empty.
    const engine::Vector2Int cell = RandomEdge(2 * position.x, 2 * position.y, 2 * l->xCount, 2 * l->yCount);
    const engine::Vector3 w = p->toWorldPos(cell, 1);
    return engine::Vector2(w.x, w.y);
}

void DiamondBuilding::panelDepths(std::shared_ptr<PanelDepths> value) {
    panelDepths_ = std::move(value);
    CalculatePanelDepth();
}

void DiamondBuilding::CalculatePanelDepth() {
    // Returning here also avoids creating a sorting order for a building without panels.
    if (!panelDepths_) return;
    const int32_t depth = rendererSortingOrder().currentSortingOrder + 1;
    for (const auto& pd : *panelDepths_)
        if (pd) pd->SetDepth(depth);
}

// Reports 0 before a sorting order exists instead of creating one, which also keeps the method
// const.
int32_t DiamondBuilding::sortingOrder() const {
    return _rendererSortingOrder ? _rendererSortingOrder->currentSortingOrder : 0;
}

// Depth and order are compared separately with their last values, so an unchanged one costs no
// transform or renderer update.
void DiamondBuilding::SetZ(float value, int32_t order) {
    if (value != currentZ) {
        currentZ = value;
        engine::Transform* t = transform();
        engine::Vector3 p = t->localPosition();
        p.z = value;
        t->localPosition(p);
    }
    RendererSortingOrder& rso = rendererSortingOrder();
    if (order != rso.currentSortingOrder) {
        // Must come before CalculatePanelDepth, which reads currentSortingOrder.
        rso.sortingOrder(order);
        CalculatePanelDepth();
    }
}

// Tests the cached position and the point offset by width3d and height3d; either one inside is
// enough. The reported y includes virualZ, though the test does not: position (10, 4) with virualZ
// 0.5 reports (10, 4.5). On false, worldPosition is left as it was.
bool DiamondBuilding::isContain(const xRect& rect, engine::Vector3& worldPosition) {
    if (rect.isContain(currentPosition) ||
        rect.isContain(currentPosition + engine::Vector2(width3d, height3d))) {
        worldPosition.x = currentPosition.x;
        worldPosition.y = currentPosition.y + virualZ;
        return true;
    }
    return false;
}

void DiamondBuilding::OnSetPosition() {
    const engine::Vector3 w = transform()->position();
    currentPosition = engine::Vector2(w.x, w.y);
}

void DiamondBuilding::OnAddChild() {
    // Runs the order over the renderers again now that a child has joined; nothing is needed if no
    // order was created yet.
    if (_rendererSortingOrder) _rendererSortingOrder->ResetSortingOrder();
    CalculatePanelDepth();
}

void DiamondBuilding::OnEnable() {
    VirtualZSlot::Add(this);
}

void DiamondBuilding::OnDisable() {
    currentZ = 0;
    VirtualZSlot::Remove(this);
    if (_rendererSortingOrder) _rendererSortingOrder->ResetSortingOrder(0);
    DiamondSceneGrid::OnDisable();
}

void DiamondBuilding::OnDestroy() {
    // Set before the base teardown, so code that asks isVZDestroy during it already gets true.
    isVZDestroy_ = true;
    DiamondSceneGrid::OnDestroy();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondBuilding) {
    using BF::DiamondBuilding;
    // showPlatform is overloaded as getter and setter, so the casts pick the right member for each
    // side of the property.
    engine::ComponentClass<DiamondBuilding>(m, "BF.DiamondBuilding")
        .Base<BF::DiamondSceneGrid>()
        .Field("virualZ", &DiamondBuilding::virualZ)
        .Field("platform", &DiamondBuilding::platform)
        .Method("NotifyPosition", &DiamondBuilding::NotifyPosition)
        .Method("SetVirtualSize", &DiamondBuilding::SetVirtualSize)
        .Method("DestroyPlatform", &DiamondBuilding::DestroyPlatform)
        .Method("GetRandomNearbyWalk", &DiamondBuilding::GetRandomNearbyWalk)
        .Method("ReleaseAnyObj", &DiamondBuilding::ReleaseAnyObj)
        .Method("SetZ", &DiamondBuilding::SetZ)
        .Property("center", &DiamondBuilding::center)
        .Property("localCenter", &DiamondBuilding::localCenter)
        .Property("gridHeight", &DiamondBuilding::gridHeight)
        .Property("showPlatform",
                  static_cast<bool (DiamondBuilding::*)() const>(&DiamondBuilding::showPlatform),
                  static_cast<void (DiamondBuilding::*)(bool)>(&DiamondBuilding::showPlatform));
}
