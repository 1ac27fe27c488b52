/*
 * Holds the groundwork of the cell renderers: range checks, placement of cells on the grid, a pool
 * of sprite tiles, and the fall that drops tiles into place. Callers enter a tile from Create in
 * the sprites map; Free puts it into Pools, from where a later Create takes it. SetEmpty and
 * Recover only hide and show a tile that stays in the map. BeginAnim works from a copy of the
 * map's entries, since tiles may change while the fall runs.
 */
#include "tilerender/WayRendererBase.h"

#include <map>
#include <memory>

#include "core/log/Log.h"
#include "engine/loop/WaitForSeconds.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/tween/Tween.h"
#include "runtime/Routine.h"
#include "tilerender/DropIn.h"
#include "tilerender/WRBase.h"

namespace BF {

namespace detail {

// Takes 64-bit values so that a caller's sum need not wrap before the test. x = 32768 would keep
// the low half 0x8000, which reads back as -32768.
bool CheckCell(int64_t x, int64_t y, const char* what) {
    if (CellInRange(x, y)) return true;
    Log::Error("{0}: cell ({1}, {2}) lies outside -32768..32767 and is refused (it would alias another cell)",
               what, x, y);
    return false;
}

void ThrowDuplicateKey(int32_t key) {
    throw rt::ArgumentException("An item with the same key has already been added. Key: " +
                                std::to_string(key));
}

// Works on half-open bounds: x1 and y1 are one past the last cell, hence the limit of 32767 + 1.
// With x0 = -32770 and x1 = -32760, x0 moves to -32768, which leaves 8 of 10 columns.
bool ClipRect(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1, const char* what) {
    if (x1 <= x0 || y1 <= y0) return false;
    if (x0 < kCellMin || y0 < kCellMin || x1 > int64_t(kCellMax) + 1 || y1 > int64_t(kCellMax) + 1) {
        Log::Error(
            "{0}: the rectangle ({1}, {2}) to ({3}, {4}) reaches outside -32768..32767; those cells are "
            "refused",
            what, x0, y0, x1 - 1, y1 - 1);
        x0 = std::max<int64_t>(x0, kCellMin);
        y0 = std::max<int64_t>(y0, kCellMin);
        x1 = std::min<int64_t>(x1, int64_t(kCellMax) + 1);
        y1 = std::min<int64_t>(y1, int64_t(kCellMax) + 1);
    }
    // A rectangle wholly outside turns inside out: x0 = 40000 stays while x1 falls to 32768, so
    // false tells the caller that nothing is left.
    return x1 > x0 && y1 > y0;
}

void NoAsset(const char* what) {
    Log::Error("{0}: no tile set (asset); the edited cells show no tile", what);
}

}  // namespace detail

// Cell positions ----------------------------------------------------------------

engine::Vector3 WayCells::CentreOffset(DiamondGridBase* grid) {
    if (!grid) return {};
    const rt::Ref<DiamondInfo> d = grid->Diamond();
    if (!d) return {};
    // With xDir (1, 0.5), yDir (-1, 0.5) and an edge of 2 this gives (0, 1), half the diagonal of
    // the cell.
    return (d->xDir + d->yDir) * d->GetSize(1) * 0.5f;
}

bool WayCells::Position(DiamondGridBase* grid, int32_t x, int32_t y, engine::Vector3& pos, bool layer0,
                        bool& reported, const char* what) {
    if (!grid || !grid->grid_data()) {
        if (!reported)
            Log::Error("{0}: no parent grid with cell data; cells are placed at the renderer's origin", what);
        // Not reset in this function, so both kinds of error share one report per flag.
        reported = true;
        return false;
    }
    try {
        if (layer0)
            pos = grid->toLocalPos(x, y, 0);
        else
            grid->toLocal3DPos(x, y, pos);
    } catch (const std::exception& e) {
        if (!reported) Log::Error("{0}: the parent grid places no cell: {1}", what, std::string(e.what()));
        reported = true;
        return false;
    }
    return true;
}

// Tiles -------------------------------------------------------------------------

engine::SpriteRenderer* WayRendererBase::Create() {
    while (!Pools.empty()) {
        Tile t = Pools.front();
        Pools.pop_front();
        // A handle whose tile is gone yields null; it is dropped and the next one tried.
        if (engine::SpriteRenderer* sr = t.get()) {
            // A reused tile shows nothing until it is set, and draws again
            // (a fall may have hidden it before it was freed).
            sr->sprite(nullptr);
            sr->enabled(true);
            sr->sceneObject()->SetActive(true);
            return sr;
        }
    }
    engine::SceneObject* go = engine::SceneObject::Create("tile");
    go->layer(sceneObject()->layer());
    engine::Transform* t = go->transform();
    t->SetParent(transform(), true);
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    if (engine::Material* m = material.get()) sr->sharedMaterial(m);
    // Set after SetParent, so that the tile follows the renderer's scale and rotation whatever
    // attaching left in these values.
    t->localScale(engine::Vector3(1, 1, 1));
    t->localRotation(engine::Quaternion::identity());
    return sr;
}

// Leaves the map alone, so the caller has to drop the entry. A tile must be freed once only, or
// the pool would hand it to two cells.
void WayRendererBase::Free(engine::SpriteRenderer* sr) {
    if (!engine::IsAlive(sr)) return;
    sr->sceneObject()->SetActive(false);
    Pools.push_back(Tile(sr));
}

bool WayRendererBase::Has(int32_t x, int32_t y) {
    return CellInRange(x, y) && sprites.contains(Key(x, y));
}

// The key stays in the map, so Has still answers true for a hidden cell.
void WayRendererBase::SetEmpty(int32_t x, int32_t y) {
    if (!detail::CheckCell(x, y, name().c_str())) return;
    if (Tile* t = sprites.find(Key(x, y)))
        if (engine::SpriteRenderer* sr = t->get()) sr->sceneObject()->SetActive(false);
}

void WayRendererBase::Recover(int32_t x, int32_t y) {
    if (!detail::CheckCell(x, y, name().c_str())) return;
    if (Tile* t = sprites.find(Key(x, y)))
        if (engine::SpriteRenderer* sr = t->get()) sr->sceneObject()->SetActive(true);
}

void WayRendererBase::Clear() {
    sprites.ForEach([&](int32_t, Tile& t) { Free(t.get()); });
    sprites.Clear();
}

// The build-in fall -------------------------------------------------------------

namespace {

// The entry's tile while it is still the renderer's under the entry's cell:
// a tile freed during the fall may already show another cell.
engine::SpriteRenderer* StillShown(WayRendererBase* owner, const WayRendererBase::Cache& c) {
    if (!owner) return nullptr;
    const WayRendererBase::Tile* cur = owner->sprites.find(WayRendererBase::Key(c.x, c.y));
    return cur && cur->get() == c.sr.get() ? c.sr.get() : nullptr;
}

}  // namespace

void WayRendererBase::BeginAnim(std::function<void()> onEnd) {
    // Sorted keys give the group order. Cells (2, 5), (3, 5) and (2, 6) grouped by y make group 5
    // with two tiles and group 6 with one; isReverse puts 6 first.
    std::map<int32_t, std::vector<Cache>> byKey;
    sprites.ForEach([&](int32_t key, Tile& t) {
        engine::SpriteRenderer* sr = t.get();
        if (!sr) return;
        Cache c;
        SplitKey(key, c.x, c.y);
        c.sr = t;
        c.worldPosition = sr->transform()->position();
        byKey[isX ? c.x : c.y].push_back(std::move(c));
    });
    std::vector<std::vector<Cache>> groups;
    groups.reserve(byKey.size());
    if (isReverse)
        for (auto it = byKey.rbegin(); it != byKey.rend(); ++it) groups.push_back(std::move(it->second));
    else
        for (auto& [k, g] : byKey) groups.push_back(std::move(g));
    StartCoroutine(DropIn(engine::Handle<WayRendererBase>(this), std::move(groups), distance, time, waittime,
                          std::move(onEnd), &StillShown,
                          [](const Cache& c, engine::SpriteRenderer*) { return c.worldPosition; }));
}

}  // namespace BF
