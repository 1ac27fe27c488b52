/*
 * Drives the load, refresh and pulse cycle of a display whose subclass supplies the tiles.
 * BeginLoad disables the present sprites; LoadEnd passes the template to OnLoadEnd and then
 * refreshes. A refresh runs OnRefresh first, so that the sprites exist before the colour tweens
 * and the sorting order are applied to them. The steps share currents, mainColor and singleIndex,
 * and OnDisable ends both tweens.
 */
#include "tilerender/WayDiamondBase.h"

#include <limits>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"
#include "tilerender/DecorationDiamond.h"

namespace BF {

void WayDiamondBase::BeginLoad() {
    for (auto& h : currents)
        if (engine::SpriteRenderer* sr = h.get()) sr->enabled(false);
}

void WayDiamondBase::LoadEnd(IAsset* asset) {
    OnLoadEnd(asset);
    Refresh(beginColor, endColor, time);
}

void WayDiamondBase::Refresh() {
    if (!assetRequest) return;
    // Activation comes first, because the refresh below does nothing while the object is inactive
    // in the hierarchy.
    sceneObject()->SetActive(true);
    Refresh(beginColor, endColor, time);
    ResetSortingOrder();
}

void WayDiamondBase::Refresh(engine::Color begin, engine::Color end, float seconds) {
    // A load that ends while the object is hidden still stores its result through OnLoadEnd; the
    // sprites then wait for the next refresh.
    if (!sceneObject()->activeInHierarchy()) return;
    OnRefresh();
    BeginColorAnim(begin, end, seconds);
    BeginSingleColorAnim();
    ResetSortingOrder();
}

void WayDiamondBase::ResetSortingOrder() {
    // The search runs once, even when it finds nothing, so a building that becomes a parent later
    // is not picked up.
    if (!dbLooked_) {
        db = GetComponentInParent<DiamondBuilding>(true);
        dbLooked_ = true;
    }
    if (DiamondBuilding* b = db.get()) b->rendererSortingOrder().ResetSortingOrder();
}

void WayDiamondBase::Hide() {
    sceneObject()->SetActive(false);
}

void WayDiamondBase::color(engine::Color value) {
    mainColor = value;
    for (size_t i = 0; i < currents.size(); ++i) {
        // The single sprite has its own tween, and both would otherwise write its colour. With
        // singleIndex -1 nothing is skipped.
        if (int64_t(i) == singleIndex) continue;
        if (engine::SpriteRenderer* sr = currents[i].get()) sr->color = value;
    }
}

void WayDiamondBase::BeginColorAnim(engine::Color begin, engine::Color end, float seconds) {
    sequence.Kill();
    // This also sets mainColor, which the tween's getter reads, so the pulse starts from begin.
    // The callbacks hold a handle and do nothing once this display is destroyed.
    color(begin);
    engine::Handle<WayDiamondBase> self(this);
    sequence = engine::TweenDriver::NewSequence();
    sequence
        .Append(engine::TweenDriver::To([self] { return self ? self->mainColor : engine::Color(); },
                                        [self](engine::Color c) {
                                            if (WayDiamondBase* d = self.get()) d->color(c);
                                        },
                                        end, seconds))
        .SetLoops(std::numeric_limits<double>::infinity(), engine::LoopType::Yoyo);
    sequence.SetTarget(sceneObject());
}

void WayDiamondBase::BeginSingleColorAnim() {
    sequence_single.Kill();
    // Clearing the sequence here means the early returns below leave no killed one behind.
    sequence_single = {};
    if (singleIndex == -1) return;
    if (singleIndex < 0 || size_t(singleIndex) >= currents.size() || !currents[size_t(singleIndex)]) {
        Log::Error(
            "{0}: singleIndex {1} lies outside its {2} sprites (the caller's error); no sprite pulses on its "
            "own",
            name(), singleIndex, currents.size());
        return;
    }
    engine::Handle<engine::SpriteRenderer> sr = currents[size_t(singleIndex)];
    // The tween runs on this copy rather than on the sprite, so its getter does not depend on the
    // sprite staying alive.
    singleColor_ = beginSingleColor;
    sr->color = singleColor_;
    engine::Handle<WayDiamondBase> self(this);
    sequence_single = engine::TweenDriver::NewSequence();
    sequence_single
        .Append(engine::TweenDriver::To([self] { return self ? self->singleColor_ : engine::Color(); },
                                        [self, sr](engine::Color c) {
                                            if (WayDiamondBase* d = self.get()) d->singleColor_ = c;
                                            if (engine::SpriteRenderer* r = sr.get()) r->color = c;
                                        },
                                        endSingleColor, singleColorTime))
        .SetLoops(std::numeric_limits<double>::infinity(), engine::LoopType::Yoyo);
    sequence_single.SetTarget(sceneObject());
}

engine::SpriteRenderer* WayDiamondBase::Create() {
    engine::SceneObject* go = engine::SceneObject::Create("block");
    go->layer(sceneObject()->layer());
    engine::Transform* t = go->transform();
    t->SetParent(transform(), true);
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    t->localScale({1, 1, 1});
    t->localRotation(engine::Quaternion::identity());
    return sr;
}

void WayDiamondBase::CreateSize(int32_t cnt) {
    if (cnt < 0) cnt = 0;
    while (currents.size() < size_t(cnt)) currents.emplace_back(Create());
    // Shrinking takes sprites from the back, so the remaining ones keep their indices and
    // singleIndex still points to the same sprite if it is in range. The whole scene object is
    // destroyed, not just its renderer.
    while (currents.size() > size_t(cnt)) {
        if (engine::SpriteRenderer* sr = currents.back().get()) engine::Object::Destroy(sr->sceneObject());
        currents.pop_back();
    }
}

void WayDiamondBase::OnDisable() {
    // Enabling the object does not restart the pulses by itself; a refresh does.
    sequence.Kill();
    sequence = {};
    sequence_single.Kill();
    sequence_single = {};
}

bool WayDiamondBase::GridSize(int32_t& xCount, int32_t& yCount, const char* what) {
    DiamondGridBase* grid = parent.get();
    IDiamondData* data = grid ? grid->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> base = data ? data->GetBase() : rt::Ref<IDiamondGrid>();
    if (!base) {
        Log::Error("{0} {1}: no parent grid with a cell layer; nothing is shown", what, name());
        return false;
    }
    // Negative counts become 0, so callers can divide and multiply them without checking the sign.
    xCount = std::max(base->xCount, 0);
    yCount = std::max(base->yCount, 0);
    return true;
}

engine::SceneObject* WayDiamondBase::LiveTemplate(IAsset* asset, const char* what) {
    return detail::LiveTemplate(asset, templateHolder_, transform(), what);
}

}  // namespace BF
