#include "grids/diamond/OverlayBlock.h"

#include <algorithm>
#include <functional>

#include "engine/objects/SceneObject.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/SceneDiamond.h"

namespace BF {

namespace {

rt::Ref<IDiamondGrid> Footprint(DiamondBuilding* b) {
    IDiamondData* d = b ? b->grid_data() : nullptr;
    return d ? d->GetBase() : nullptr;
}

// The layer's source copy (appent), or null.
const IDiamondGrid* SourceOf(const IDiamondGrid& layer) {
    return layer.appent.Is<rt::Ref<IDiamondGrid>>() ? layer.appent.As<rt::Ref<IDiamondGrid>>().get()
                                                    : nullptr;
}

// One cell, inside the layer's counts and the cells its storage holds.
void WriteInside(IDiamondGrid& layer, int64_t x, int64_t y, bool value) {
    if (x >= 0 && y >= 0 && x < layer.xCount && y < layer.yCount)
        layer.Set(int32_t(x), int32_t(y), 1, 1, value);
}

// The set cells of a footprint, only those its storage holds (its counts
// may have been written by hand).
void ForEachSet(const IDiamondGrid& f, const std::function<void(int64_t x, int64_t y)>& action) {
    f.ForEach([&](int32_t x, int32_t y, bool set) {
        if (set) action(x, y);
    });
}

// The source's cell, or set where there is no source covering it.
bool SourceValue(const IDiamondGrid* src, int64_t x, int64_t y) {
    if (src && x >= 0 && y >= 0 && x < src->xCount && y < src->yCount)
        return src->GetUnsafe(int32_t(x), int32_t(y));
    return true;
}

}  // namespace

OverlayBlock::OverlayBlock(int64_t oid, DiamondBuilding* building, bool isUsedPlace, bool isUsedFind)
    : SDChildBase(oid), self(building) {
    placePart.isUsed.Set(0, isUsedPlace);
    findPart.isUsed.Set(0, isUsedFind);
    if (building) {
        auto* marker = building->GetComponentInParent<DiamondParent>(true);
        bindRoot = marker ? marker->transform() : building->transform();
    }
}

void OverlayBlock::OnSetSceneDiamond() {
    engine::Transform* t = bindRoot.get();
    if (!t) return;
    SceneDiamond* sd = current();
    if (!sd) {
        t->SetParent(nullptr, true);
        return;
    }
    t->SetParent(sd->transform(), true);
    const float z = t->localPosition().z;
    t->localPosition(engine::Vector3(0, 0, z));
    t->localRotation(engine::Quaternion::identity());
    t->localScale(engine::Vector3(1, 1, 1));
}

void OverlayBlock::OnWorldPositionChange() {
    SceneDiamond* sd = current();
    DiamondBuilding* b = self.get();
    if (!sd || !b) return;  // detached: the building stays where it is
    const engine::Vector2Int w = worldPosition();
    b->SetPosition(w.x - sd->position.x, w.y - sd->position.y);
}

void OverlayBlock::OnSetPlace(IDiamondGrid& place) {
    DiamondBuilding* b = self.get();
    rt::Ref<IDiamondGrid> f = Footprint(b);
    if (!f) return;
    const engine::Vector2Int o = b->position;
    // Recorded first: whatever is written can be given back.
    setPlace = Rect{o.x, o.y, f};
    ForEachSet(*f, [&](int64_t j, int64_t i) { WriteInside(place, o.x + j, o.y + i, false); });
}

void OverlayBlock::OnRestorePlace(IDiamondGrid& place) {
    if (!setPlace) return;
    const Rect r = *setPlace;
    setPlace.reset();
    if (!r.grid) return;
    // From the source copy where there is one: a cell that was never free
    // stays taken.
    const IDiamondGrid* src = SourceOf(place);
    ForEachSet(*r.grid, [&](int64_t j, int64_t i) {
        const int64_t x = r.x + j, y = r.y + i;
        WriteInside(place, x, y, SourceValue(src, x, y));
    });
}

void OverlayBlock::OnSetFind(IDiamondGrid& find) {
    DiamondBuilding* b = self.get();
    rt::Ref<IDiamondGrid> f = Footprint(b);
    if (!f) return;
    const int32_t m = find.multiple;
    const int64_t ox = int64_t(b->position.x) * m, oy = int64_t(b->position.y) * m;
    setFind = Rect{int32_t(ox), int32_t(oy), f};
    ForEachSet(*f, [&](int64_t j, int64_t i) {
        for (int32_t dy = 0; dy < m; ++dy)
            for (int32_t dx = 0; dx < m; ++dx)
                WriteInside(find, ox + int64_t(m) * j + dx, oy + int64_t(m) * i + dy, false);
    });
}

void OverlayBlock::OnRestoreFind(IDiamondGrid& find) {
    if (!setFind) return;
    const Rect r = *setFind;
    setFind.reset();
    if (!r.grid) return;
    // The whole block from the source, also under clear footprint cells.
    const IDiamondGrid* src = SourceOf(find);
    const int64_t m = find.multiple;
    // Clipped to the layer first: hand-written footprint counts may claim far more.
    const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
    const int64_t x1 = std::min<int64_t>(r.x + m * std::max(r.grid->xCount, 0), find.xCount);
    const int64_t y1 = std::min<int64_t>(r.y + m * std::max(r.grid->yCount, 0), find.yCount);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) WriteInside(find, x, y, SourceValue(src, x, y));
}

}  // namespace BF
