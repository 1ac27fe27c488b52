/*
 * Fills a diamond grid with xSize by ySize copies of one building template and lets their colour
 * swing between two values. Show stores the layout and starts a load; LoadEnd reads the template's
 * footprint and offset; Refresh then throws the old copies away, builds new ones, orders them by
 * depth and restarts the colour loops. One copy, chosen by singleIndex, can run a colour loop of
 * its own, and the common loop leaves it out. Copies are held through handles, which are checked
 * before use because a copy may be destroyed elsewhere.
 */
#include "tilerender/DecorationDiamond.h"

#include <algorithm>
#include <limits>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "tilerender/DecorationRenderer.h"
#include "tilerender/SSTexture2.h"
#include "tilerender/WayRegistration.h"

namespace BF {

namespace detail {

// Answers an object that can be copied, or null after logging why not. An asset that is a scene
// object already is returned as it is and `holder` stays empty; a Template is first copied under a
// new inactive holder. The holder of the previous load is destroyed in either case, so pointers
// into it end here.
engine::SceneObject* LiveTemplate(IAsset* asset, engine::Handle<engine::SceneObject>& holder,
                                  engine::Transform* under, const char* what) {
    if (engine::SceneObject* old = holder.get()) engine::Object::DestroyImmediate(old);
    holder.reset();
    engine::Object* a = asset ? asset->asset() : nullptr;
    if (!a) {
        Log::Error("{0}: the template did not load; nothing is shown", what);
        return nullptr;
    }
    if (auto* go = dynamic_cast<engine::SceneObject*>(a)) return go;
    auto* tpl = dynamic_cast<engine::Template*>(a);
    if (!tpl) {
        Log::Error("{0}: the asset {1} is not an object template; nothing is shown", what, a->name());
        return nullptr;
    }
    // Made under an inactive holder, so the copy wakes only in its own copies.
    engine::SceneObject* h = engine::SceneObject::Create("_template_");
    h->SetActive(false);
    h->transform()->SetParent(under, false);
    holder = h;
    engine::SceneObject* live = engine::Instantiate(tpl, h->transform());
    if (!live) Log::Error("{0}: the template {1} could not be copied; nothing is shown", what, tpl->name());
    return live;
}

}  // namespace detail

namespace {

// Finds the object LiveTemplate answered. A live holder decides alone: if the copy into it failed
// it has no child, and the result is null without a look at the asset. Without a holder the asset
// itself must be a scene object.
engine::SceneObject* SourceOf(const engine::Handle<engine::SceneObject>& holder, IAsset* asset) {
    if (engine::SceneObject* h = holder.get()) {
        auto children = h->transform()->children();
        return children.empty() ? nullptr : children.front()->sceneObject();
    }
    return asset ? dynamic_cast<engine::SceneObject*>(asset->asset()) : nullptr;
}

}  // namespace

void DecorationDiamond::Show(const std::string& path, int32_t x, int32_t y, std::function<void()> onEnd) {
    xSize = x;
    ySize = y;
    // The load may end after this component is gone, so the callback holds a handle; `onEnd` still
    // runs in that case.
    engine::Handle<DecorationDiamond> self(this);
    // A load that ends here has laid out already (LoadEnd): once is enough.
    refreshedByLoad_ = false;
    // The flag is cleared before Load, so a LoadEnd that runs inside this very call is noticed
    // too. If LoadEnd did not run, the callback refreshes itself, so the new xSize and ySize take
    // effect.
    Load(path, [self, onEnd] {
        if (DecorationDiamond* d = self.get()) {
            if (!d->refreshedByLoad_) d->Refresh();
            d->refreshedByLoad_ = false;
        }
        if (onEnd) onEnd();
    });
}

void DecorationDiamond::Refresh(int32_t x, int32_t y) {
    if (!srRoot) {
        SpriteSRRoot* r = sceneObject()->AddComponent<SpriteSRRoot>();
        // This reference is given back in OnDestroy.
        r->AddRef();
        r->defaultMaterial = SSTexture2::DefaultMaterial();
        srRoot = r;
    }
    xSize = x;
    ySize = y;
    Refresh();
}

void DecorationDiamond::LoadEnd(IAsset* asset) {
    // Cleared first, so that after a failed load Refresh finds a zero size and builds nothing from
    // the old footprint.
    SourceSize = {};
    startOffset = {};
    engine::SceneObject* live = detail::LiveTemplate(asset, source_, transform(), "DecorationDiamond");
    DiamondBuilding* db = live ? live->GetComponent<DiamondBuilding>() : nullptr;
    int32_t w = 0, h = 0;
    // The null test must stay in front, as FootprintSize takes the building by reference; it also
    // fills w and h for the next branch.
    if (live && (!db || !detail::FootprintSize(*db, w, h))) {
        Log::Error(
            "DecorationDiamond {0}: the template {1} has no DiamondBuilding with cell data; nothing is shown",
            name(), live->name());
    } else if (live && (w <= 0 || h <= 0)) {
        Log::Error("DecorationDiamond {0}: the template {1} has a footprint of {2} x {3}; nothing is shown",
                   name(), live->name(), w, h);
    } else if (live) {
        SourceSize = {w, h};
        startOffset = db->grid_data()->posOffset;
    }
    Refresh();
    refreshedByLoad_ = true;
}

// Makes one copy under this transform, or null when there is no source or the copy has no
// DiamondBuilding; such a copy is destroyed at once. The hook runs before Refresh has placed or
// recorded the copy, so it sees local position zero, and a position it sets is overwritten.
DiamondBuilding* DecorationDiamond::Create() {
    engine::SceneObject* live = SourceOf(source_, assetRequest);
    if (!live) return nullptr;
    auto* go = dynamic_cast<engine::SceneObject*>(engine::InstantiateObject(live, transform(), false));
    if (!go) return nullptr;
    go->SetActive(true);
    engine::Transform* t = go->transform();
    t->localPosition(engine::Vector3::zero());
    t->localEulerAngles(engine::Vector3::zero());
    t->localScale(engine::Vector3::one());
    DiamondBuilding* db = go->GetComponent<DiamondBuilding>();
    if (!db) {
        engine::Object::DestroyImmediate(go);
        return nullptr;
    }
    db->enabled(false);
    if (onCreate) {
        try {
            onCreate(db);
        } catch (const std::exception& e) {
            // A failing hook costs only its own work: the copy is kept and the layout goes on.
            Log::Exception(e);
        }
    }
    return db;
}

void DecorationDiamond::DestroyCopies() {
    for (Data& d : datas)
        if (DiamondBuilding* db = d.db.get()) engine::Object::DestroyImmediate(db->sceneObject());
    diamondBuildingMap.clear();
    datas.clear();
}

void DecorationDiamond::Refresh() {
    // Keys hold a column in 16 bits and a row above it: larger layouts would
    // share keys and lose copies from the map.
    constexpr int32_t kMaxSide = 1 << 16;
    // Checked before anything is destroyed, so a refused layout leaves the present copies in
    // place. At the limit of 65536 the last index is 65535, which still fits in 16 bits.
    if (xSize > kMaxSide || ySize > kMaxSide) {
        Log::Error(
            "DecorationDiamond {0}: a layout of {1} x {2} copies; each side must be {3} or less; nothing "
            "changes",
            name(), xSize, ySize, kMaxSide);
        return;
    }
    sceneObject()->SetActive(true);
    DestroyCopies();
    // The old copies are gone by now, so a missing template leaves the layout empty. A side of
    // zero or less passes this test but makes the loops below run zero times.
    if (SourceSize.x <= 0 || SourceSize.y <= 0 || !SourceOf(source_, assetRequest)) return;
    IDiamondGridBase* grid = parent.get();
    const rt::Ref<DiamondInfo> geometry = grid ? grid->Diamond() : DiamondInfo::Get(0);
    for (int32_t i = 0; i < ySize; ++i)
        for (int32_t j = 0; j < xSize; ++j) {
            DiamondBuilding* db = Create();
            if (!db) continue;
            // Steps are whole footprints: with a SourceSize of 2 x 3, the copy in column 1, row 2
            // stands at cell (2, 6).
            const engine::Vector3 p = geometry->GetPosition(j * SourceSize.x, i * SourceSize.y, 1);
            datas.push_back({db, p});
            diamondBuildingMap[Key(j, i)] = db;
        }
    // Higher copies come first, and equal heights keep their creation order. The sort has to
    // precede the next loop, which turns the index into depth: three copies get z 0, -0.1 and
    // -0.2, so the lowest on screen has the smallest z. The map is unaffected, as it finds copies
    // by cell and not by index.
    std::stable_sort(datas.begin(), datas.end(),
                     [](const Data& a, const Data& b) { return a.position.y > b.position.y; });
    for (size_t k = 0; k < datas.size(); ++k) {
        const engine::Vector3& p = datas[k].position;
        if (DiamondBuilding* db = datas[k].db.get())
            db->transform()->localPosition({p.x - startOffset.x, p.y - startOffset.y, float(k) * -0.1f});
    }
    // The copies are new, so both loops start again; the single one in particular still holds a
    // handle to a destroyed copy. This call restarts from the fields, not from values last passed
    // to BeginColorAnim by a caller.
    BeginColorAnim(beginColor, endColor, time);
    BeginSingleColorAnim();
    rendererSortingOrder().ResetSortingOrder(8000);
    OnSetPosition();
}

// The value is stored even with no copies, because the tween reads mainColor back as its starting
// point. The copy at singleIndex is skipped, or the two loops would overwrite each other's colour.
void DecorationDiamond::currentColor(engine::Color value) {
    mainColor = value;
    for (auto& [key, h] : diamondBuildingMap)
        if (DiamondBuilding* db = h.get(); db && key != singleIndex) db->SetColor(value);
}

void DecorationDiamond::BeginColorAnim(engine::Color begin, engine::Color end, float seconds) {
    sequence.Kill();
    // Must precede the tween, whose getter reads the colour set here. The loop then runs to `end`
    // in `seconds`, back in the same time, and so on until killed.
    currentColor(begin);
    engine::Handle<DecorationDiamond> self(this);
    sequence = engine::TweenDriver::NewSequence();
    sequence
        .Append(engine::TweenDriver::To([self] { return self ? self->mainColor : engine::Color(); },
                                        [self](engine::Color c) {
                                            if (DecorationDiamond* d = self.get()) d->currentColor(c);
                                        },
                                        end, seconds))
        .SetLoops(std::numeric_limits<double>::infinity(), engine::LoopType::Yoyo);
    sequence.SetTarget(sceneObject());
}

void DecorationDiamond::BeginSingleColorAnim() {
    sequence_single.Kill();
    sequence_single = {};
    if (singleIndex == -1) return;
    auto it = diamondBuildingMap.find(singleIndex);
    // With no copy at that cell nothing starts, but singleIndex is kept, so a later Refresh that
    // fills the cell starts the loop.
    if (it == diamondBuildingMap.end() || !it->second) return;
    engine::Handle<DiamondBuilding> copy = it->second;
    singleColor_ = beginSingleColor;
    copy->SetColor(singleColor_);
    engine::Handle<DecorationDiamond> self(this);
    sequence_single = engine::TweenDriver::NewSequence();
    sequence_single
        .Append(engine::TweenDriver::To([self] { return self ? self->singleColor_ : engine::Color(); },
                                        [self, copy](engine::Color c) {
                                            if (DecorationDiamond* d = self.get()) d->singleColor_ = c;
                                            if (DiamondBuilding* db = copy.get()) db->SetColor(c);
                                        },
                                        endSingleColor, singleColorTime))
        .SetLoops(std::numeric_limits<double>::infinity(), engine::LoopType::Yoyo);
    sequence_single.SetTarget(sceneObject());
}

void DecorationDiamond::SetSingleColor(int32_t x, int32_t y) {
    // A -1 in either coordinate clears the choice, so (-1, 3) does as well. The copy chosen before
    // keeps its last colour until the next currentColor call, which no longer skips it.
    if (x != -1 && y != -1) {
        singleIndex = Key(x, y);
        BeginSingleColorAnim();
        return;
    }
    singleIndex = -1;
    sequence_single.Kill();
    sequence_single = {};
}

// Created on first use, with a handle to this component.
RendererSortingOrder& DecorationDiamond::rendererSortingOrder() {
    if (!_rendererSortingOrder)
        _rendererSortingOrder = rt::New<RendererSortingOrder>(engine::Handle<engine::Component>(this));
    return *_rendererSortingOrder;
}

// Passes a move on to the copies. Refresh calls it last, once they have their final local
// positions.
void DecorationDiamond::OnSetPosition() {
    for (Data& d : datas)
        if (DiamondBuilding* db = d.db.get()) db->OnSetPosition();
}

// Stops both loops but keeps singleIndex and the copies; Refresh starts the loops again.
void DecorationDiamond::OnDisable() {
    sequence.Kill();
    sequence = {};
    sequence_single.Kill();
    sequence_single = {};
}

void DecorationDiamond::OnDestroy() {
    if (SpriteSRRoot* r = srRoot.get()) r->SubRef();
    srRoot.reset();
    MonoLoadAsset::OnDestroy();
}

}  // namespace BF

// Refresh is registered twice, with and without a size, and Show takes a delegate that is wrapped
// into the callback the C++ method expects.
DURU_REGISTER_TYPES(RegisterDecorationDiamond) {
    using BF::DecorationDiamond;
    engine::ComponentClass<DecorationDiamond>(m, "BF.DecorationDiamond")
        // The loading base is not registered by name; hot code reaches its
        // members through this class.
        .Base<engine::Behaviour>()
        .Field("assetPath", &DecorationDiamond::assetPath)
        .Field("srRoot", &DecorationDiamond::srRoot)
        .Field("parent", &DecorationDiamond::parent)
        .Field("xSize", &DecorationDiamond::xSize)
        .Field("ySize", &DecorationDiamond::ySize)
        .Field("beginColor", &DecorationDiamond::beginColor)
        .Field("endColor", &DecorationDiamond::endColor)
        .Field("time", &DecorationDiamond::time)
        .Field("singleIndex", &DecorationDiamond::singleIndex)
        .Field("beginSingleColor", &DecorationDiamond::beginSingleColor)
        .Field("endSingleColor", &DecorationDiamond::endSingleColor)
        .Field("singleColorTime", &DecorationDiamond::singleColorTime)
        .Method(
            "Show",
            +[](DecorationDiamond& d, const std::string& path, int32_t x, int32_t y,
                const rt::Ref<rt::Delegate>& onEnd) { d.Show(path, x, y, BF::DelegateAction(onEnd)); })
        .Method(
            "Refresh", +[](DecorationDiamond& d, int32_t x, int32_t y) { d.Refresh(x, y); })
        .Method(
            "Refresh", +[](DecorationDiamond& d) { d.Refresh(); })
        .Method("BeginColorAnim", &DecorationDiamond::BeginColorAnim)
        .Method("BeginSingleColorAnim", &DecorationDiamond::BeginSingleColorAnim)
        .Method("SetSingleColor", &DecorationDiamond::SetSingleColor)
        // The creation hook as a delegate taking the new copy's building (null clears it).
        .Method(
            "set_onCreate",
            +[](DecorationDiamond& r, const rt::Ref<rt::Delegate>& d) {
                // A null delegate must empty the hook, since Create tests only onCreate itself and
                // the wrapper below would call through null.
                if (!d) {
                    r.onCreate = nullptr;
                    return;
                }
                r.onCreate = [d](BF::DiamondBuilding* db) {
                    d->Call(engine::Handle<BF::DiamondBuilding>(db));
                };
            })
        .Method("get_SourceSizeX", &DecorationDiamond::SourceSizeX)
        .Method("get_SourceSizeY", &DecorationDiamond::SourceSizeY)
        .Method("OnSetPosition", &DecorationDiamond::OnSetPosition);
}
