/*
 * Writes a building's blocked cells into the placement and walking layers of its scene diamond and
 * takes them back later. In these layers false marks a blocked cell and true a free one. Each
 * stamp records its rectangle in setPlace or setFind, and the matching restore works from that
 * record, not from the building's present position. A restore first copies the cells back from the
 * layer's source and then has overlapping neighbours stamp again, so the order of those two steps
 * matters.
 */
#include "scene/SceneChild.h"

#include <algorithm>

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/SceneDiamond.h"
#include "runtime/Builder.h"

namespace BF {

namespace {

// Null when the building, its grid data or the base grid is missing; the stamping methods then
// leave the layer alone and record nothing.
rt::Ref<IDiamondGrid> Footprint(DiamondBuilding* b) {
    IDiamondData* d = b ? b->grid_data() : nullptr;
    return d ? d->GetBase() : nullptr;
}

// The pointer is borrowed from the reference held in the layer's appent, so use it only while the
// layer keeps that reference.
const IDiamondGrid* SourceOf(const IDiamondGrid& layer) {
    return layer.appent.Is<rt::Ref<IDiamondGrid>>() ? layer.appent.As<rt::Ref<IDiamondGrid>>().get()
                                                    : nullptr;
}

// The part of r inside a layer of w x h cells; empty when they do not meet.
SceneChild::RectInt Clip(const SceneChild::RectInt& r, int32_t w, int32_t h) {
    // The sums run in 64 bits because x + w may pass the int32 range. In a 10 x 10 layer, {-2, 1,
    // 5, 3} becomes {0, 1, 3, 3}: two columns are cut off on the left.
    const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(r.x) + std::max(r.w, 0), w);
    const int64_t y1 = std::min<int64_t>(int64_t(r.y) + std::max(r.h, 0), h);
    if (x1 <= x0 || y1 <= y0) return {};
    return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

// Blocks the cells by writing false; the part outside the layer is dropped.
void Clear(IDiamondGrid& layer, const SceneChild::RectInt& r) {
    const SceneChild::RectInt c = Clip(r, layer.xCount, layer.yCount);
    if (c.w > 0) layer.Set(c.x, c.y, c.w, c.h, false);
}

// The rectangle's cells back from the layer's source copy; set where the
// source does not reach (a layer without a source was all free).
void CopyBack(IDiamondGrid& layer, const SceneChild::RectInt& r) {
    const SceneChild::RectInt c = Clip(r, layer.xCount, layer.yCount);
    if (c.w <= 0) return;
    const IDiamondGrid* src = SourceOf(layer);
    const SceneChild::RectInt s = src ? Clip(c, src->xCount, src->yCount) : SceneChild::RectInt{};
    // Free everything first, then lay the source over it. In the other order the fill would wipe
    // out the blocked cells just copied.
    layer.Set(c.x, c.y, c.w, c.h, true);
    if (s.w > 0) layer.Set(s.x, s.y, s.w, s.h, *src);
}

}  // namespace

// Edges that only touch do not overlap: {0, 0, 2, 2} and {2, 0, 2, 2} share no cell. An empty
// rectangle overlaps nothing.
bool SceneChild::RectInt::Overlaps(const RectInt& o) const noexcept {
    return w > 0 && h > 0 && o.w > 0 && o.h > 0 && int64_t(x) < int64_t(o.x) + o.w &&
           int64_t(o.x) < int64_t(x) + w && int64_t(y) < int64_t(o.y) + o.h && int64_t(o.y) < int64_t(y) + h;
}

SceneChild::SceneChild(int64_t oid, DiamondBuilding* building, bool isUsedPlace, bool isUsedFind,
                       bool isUsedFind2, int32_t addFind)
    : SDChildBase(oid), self(building), addFind_(addFind) {
    placePart.isUsed.Set(0, isUsedPlace);
    findPart.isUsed.Set(0, isUsedFind);
    findPart2.isUsed.Set(0, isUsedFind2);
    // A null building leaves bindRoot empty, and the hooks below then return early.
    if (building) {
        auto* marker = building->GetComponentInParent<DiamondParent>(true);
        bindRoot = marker ? marker->transform() : building->transform();
    }
}

void SceneChild::OnSetSceneDiamond() {
    engine::Transform* t = bindRoot.get();
    if (!t) return;
    SceneDiamond* sd = current();
    t->SetParent(sd ? sd->transform() : nullptr, true);
    // Read after the re-parenting, so this is the depth relative to the new parent; only x and y
    // are zeroed.
    const float z = t->localPosition().z;
    t->localPosition(engine::Vector3(0, 0, z));
    t->localRotation(engine::Quaternion::identity());
    t->localScale(engine::Vector3(1, 1, 1));
}

void SceneChild::OnWorldPositionChange() {
    SceneDiamond* sd = current();
    DiamondBuilding* b = self.get();
    if (!sd || !b) return;
    const engine::Vector2Int w = worldPosition();
    // The building stores its cell relative to the diamond: world cell (12, 7) on a diamond at
    // (10, 5) gives (2, 2).
    b->SetPosition(w.x - sd->position.x, w.y - sd->position.y);
}

void SceneChild::OnSetPlace(IDiamondGrid& place) {
    DiamondBuilding* b = self.get();
    rt::Ref<IDiamondGrid> f = Footprint(b);
    if (!f) return;
    const RectInt r{b->position.x, b->position.y, f->xCount, f->yCount};
    setPlace = r;  // recorded first: whatever is written can be given back
    Clear(place, r);
}

void SceneChild::OnRestorePlace(IDiamondGrid& place) {
    if (!setPlace) return;
    const RectInt r = *setPlace;
    // Dropped before the neighbours stamp again, so this child no longer counts as holding a
    // rectangle.
    setPlace.reset();
    CopyBack(place, r);
    // A neighbour's rectangle over the same cells stamps again.
    if (SceneDiamond* sd = current()) {
        sd->ForEachChild([&](ISDChild& c) {
            auto* other = dynamic_cast<SceneChild*>(&c);
            if (other && other != this && other->placePart.isSet && other->setPlace &&
                other->setPlace->Overlaps(r))
                other->ResetPlaceNow();
        });
    }
}

void SceneChild::OnSetFind(IDiamondGrid& find) {
    DiamondBuilding* b = self.get();
    rt::Ref<IDiamondGrid> f = Footprint(b);
    if (!f) return;
    const int64_t m = find.multiple;
    // The margin counts on both sides. A 3 x 2 footprint with margin -1 gives 4 x 2 cells; at
    // position x 5 and multiple 2 they start at 10 + 1 = 11.
    const int64_t w = 2 * int64_t(f->xCount) + 2 * int64_t(addFind_);
    const int64_t h = 2 * int64_t(f->yCount) + 2 * int64_t(addFind_);
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) {
        // A size of exactly 0 is a normal result, as for a 1 x 1 footprint with margin -1, and is
        // not logged.
        if (w < 0 || h < 0)
            Log::Error("SceneChild {0}: walking rectangle {1}x{2} (margin {3}) is negative, find stamp off",
                       oid(), w, h, addFind_);
        // Nothing to stamp: the find stamp switches itself off until a
        // caller sets bit 0 again.
        findPart.isUsed.Set(0, false);
        return;
    }
    const int64_t px = int64_t(b->position.x) * m - addFind_, py = int64_t(b->position.y) * m - addFind_;
    const RectInt r{int32_t(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX)),
                    int32_t(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX)), int32_t(w), int32_t(h)};
    setFind = r;
    Clear(find, r);
}

// Mirrors OnRestorePlace on the walking layer, with setFind and the neighbours' find stamps.
void SceneChild::OnRestoreFind(IDiamondGrid& find) {
    if (!setFind) return;
    const RectInt r = *setFind;
    setFind.reset();
    CopyBack(find, r);
    if (SceneDiamond* sd = current()) {
        sd->ForEachChild([&](ISDChild& c) {
            auto* other = dynamic_cast<SceneChild*>(&c);
            if (other && other != this && other->findPart.isSet && other->setFind &&
                other->setFind->Overlaps(r))
                other->ResetFindNow();
        });
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSceneChild) {
    using BF::SceneChild;
    using Rect = SceneChild::RectInt;
    rt::Class<Rect>(m, "BF.SceneChild+RectInt")
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("w", &Rect::w)
        .Field("h", &Rect::h);
    rt::Class<SceneChild>(m, "BF.SceneChild")
        .Base<BF::SDChildBase>()
        .Field("self", &SceneChild::self)
        .Field("bindRoot", &SceneChild::bindRoot)
        .Property("AddFind", &SceneChild::AddFind)
        .StaticMethod(
            "New", +[](int64_t oid, engine::Handle<BF::DiamondBuilding> building, bool isUsedPlace,
                       bool isUsedFind, bool isUsedFind2, int32_t addFind) {
                // The handle is resolved here, so a building that is already gone reaches the
                // constructor as null.
                return rt::New<SceneChild>(oid, building.get(), isUsedPlace, isUsedFind, isUsedFind2,
                                           addFind);
            });
}
