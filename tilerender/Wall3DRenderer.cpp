/*
 * Rebuilds a renderer's 3D walls from a set of cell keys. Refresh hands the old clones back, makes
 * one record per key, then RefreshAll marks the segment cells and gives each record a clone of the
 * matching template. The marks must be complete before any template is chosen, because a pier
 * looks at its neighbours' marks. Clones belong to the asset's pools, so each record remembers
 * both the pool and the entry it came from.
 */
#include "tilerender/Wall3DRenderer.h"

#include <unordered_map>

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"
#include "tilerender/WayRegistration.h"

namespace BF {

// Data ---------------------------------------------------------------------------

void Wall3DRenderer::Data::ReturnInstance() {
    // The pool is only used while it is still its entry's (an asset that
    // ended destroyed its clones already).
    if (pool && entry_ && entry_->_pool.get() == pool && obj) pool->Free(obj);
    obj = nullptr;
    pool = nullptr;
    entry_ = nullptr;
}

std::unique_ptr<Wall3DRenderer::Data> Wall3DRenderer::Data::Create() {
    return Buff<Data>::Get();
}

// X and Y keep their old values here; Refresh overwrites them when the record is used again.
void Wall3DRenderer::Data::Recycle(std::unique_ptr<Data>& data) {
    if (!data) return;
    if (data->pool) data->ReturnInstance();
    data->isPier = false;
    data->linkerType = kLinkerNone;
    Buff<Data>::Free(data);
}

void Wall3DRenderer::Data::Set(engine::Transform* parent, Wall3DAsset::Asset* entry,
                               engine::Vector2 position) {
    ObjectPools* p = entry ? entry->pool() : nullptr;
    engine::SceneObject* go = p ? p->Get() : nullptr;
    // Without an instance the record keeps a null pool, so recycling it later returns nothing.
    if (!go) return;
    pool = p;
    entry_ = rt::Ref<Wall3DAsset::Asset>(entry);
    obj = go;
    engine::Transform* t = go->transform();
    UITools::SetLayer(t, parent->sceneObject()->layer());
    t->SetParent(parent, true);
    // The local values are written after the reparenting because they are relative to the new
    // parent.
    t->localScale({1, 1, 1});
    t->localRotation(engine::Quaternion::identity());
    t->localPosition({position.x, position.y, 0});
}

// Wall3DRenderer -----------------------------------------------------------------

void Wall3DRenderer::RecycleAll() {
    // A pool whose every instance in use is shown here is emptied at once:
    // returning one instance at a time searches the pool's in-use list.
    std::unordered_map<ObjectPools*, int32_t> shown;
    // Counts this renderer's clones per pool, leaving out pools their entry no longer owns.
    currents.ForEach([&](int32_t, std::unique_ptr<Data>& d) {
        if (d->pool && d->entry_ && d->entry_->_pool.get() == d->pool) ++shown[d->pool];
    });
    // Other users may share a pool. With 10 clones in use and 6 shown here, FreeAll would take 4
    // that belong elsewhere, so those 6 go back one by one; with 6 in use, all go at once.
    for (auto& [p, n] : shown)
        if (p->useds.Count() == n) {
            p->FreeAll();
            // Real counts start at 1, so -1 can mark an emptied pool.
            n = -1;
        }
    currents.ForEach([&](int32_t, std::unique_ptr<Data>& d) {
        auto it = d->pool ? shown.find(d->pool) : shown.end();
        if (it != shown.end() && it->second == -1) {
            // With the pool cleared, Recycle below skips ReturnInstance and the clone is not freed
            // twice.
            d->pool = nullptr;  // already back
            d->obj = nullptr;
            d->entry_ = nullptr;
        }
        Data::Recycle(d);
    });
    currents.Clear();
}

void Wall3DRenderer::Refresh(const CellKeySet& showPosition) {
    RecycleAll();
    currents.reserve(showPosition.size());
    for (int32_t key : showPosition) {
        if (currents.contains(key)) continue;  // a set holds each key once
        std::unique_ptr<Data> d = Data::Create();
        SplitCellKey(key, d->X, d->Y);
        currents.Add(key, std::move(d));
    }
    RefreshAll();
}

Wall3DRenderer::Data* Wall3DRenderer::Get(int32_t x, int32_t y) {
    Data* d = nullptr;
    return TryGetValue(x, y, d) ? d : nullptr;
}

// data is written in both cases, null when the cell is not shown.
bool Wall3DRenderer::TryGetValue(int32_t x, int32_t y, Data*& data) {
    auto* v = detail::WallCellAt(currents, x, y);
    data = v ? v->get() : nullptr;
    return data != nullptr;
}

// A cell that is not shown counts as no segment.
bool Wall3DRenderer::IsLinker(int32_t x, int32_t y) {
    Data* d = nullptr;
    return TryGetValue(x, y, d) && d->isLinker();
}

void Wall3DRenderer::GetPosition(int32_t x, int32_t y, engine::Vector2& pos) {
    IDiamondGridBase* grid = parent.get();
    if (grid && grid->grid_data()) {
        grid->toLocal2DPos(x, y, pos);
        return;
    }
    // Logged once in the renderer's life, since the flag is not reset.
    if (!noGridReported_)
        Log::Error("Wall3DRenderer {0}: no parent grid with cell data; walls are placed at its origin",
                   sceneObject()->name());
    noGridReported_ = true;
    pos = {0, 0};
}

void Wall3DRenderer::RefreshAll() {
    if (currents.empty()) return;
    // Marks every cell before the loop below reads any neighbour. sDatas is shared by all
    // renderers, so it is emptied right after use.
    AssignLinkers(
        currents, [](std::unique_ptr<Data>& d) -> uint8_t& { return d->linkerType; }, sDatas);
    sDatas.clear();
    Wall3DAsset* set = asset.get();
    if (!set) {
        Log::Error("Wall3DRenderer {0}: no wall set (asset); {1} cells show nothing", sceneObject()->name(),
                   currents.size());
        return;
    }
    bool missing[4] = {};
    const char* names[4] = {"pier", "smallPier", "xWall", "yWall"};
    engine::Transform* self = transform();
    currents.ForEach([&](int32_t, std::unique_ptr<Data>& d) {
        int which;
        if (d->isLinkerX())
            which = 2;
        else if (d->isLinkerY())
            which = 3;
        else if ((IsLinker(d->X - 1, d->Y) && IsLinker(d->X + 1, d->Y)) ||
                 (IsLinker(d->X, d->Y + 1) && IsLinker(d->X, d->Y - 1)))
            which = 1;
        else
            which = 0;
        const rt::Ref<Wall3DAsset::Asset>& e = which == 0   ? set->pier
                                               : which == 1 ? set->smallPier
                                               : which == 2 ? set->xWall
                                                            : set->yWall;
        // Only noted here, so a missing template gives one error per refresh however many cells
        // need it.
        if (!e || !e->prefab) {
            missing[which] = true;
            return;
        }
        engine::Vector2 pos;
        GetPosition(d->X, d->Y, pos);
        d->Set(self, e.get(), pos);
    });
    for (int i = 0; i < 4; ++i)
        if (missing[i])
            Log::Error(
                "Wall3DRenderer {0}: the wall set {1} has no template for '{2}'; those cells show nothing",
                sceneObject()->name(), set->name(), names[i]);
}

// The pools can outlive this component, so its clones are handed back; otherwise they would stay
// counted as in use.
void Wall3DRenderer::OnDestroy() {
    RecycleAll();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWall3DRenderer) {
    using BF::Wall3DRenderer;
    // Refresh takes a list from the runtime and turns it into a key set first, so repeated keys
    // give one piece.
    engine::ComponentClass<Wall3DRenderer>(m, "BF.Wall3DRenderer")
        .Base<engine::Behaviour>()
        .Field("parent", &Wall3DRenderer::parent)
        .Field("asset", &Wall3DRenderer::asset)
        .Method("RecycleAll", &Wall3DRenderer::RecycleAll)
        .Method(
            "Refresh",
            +[](Wall3DRenderer& r, const rt::ListOf<int32_t>& keys) { r.Refresh(BF::ToKeySet(keys)); });
}
