/*
 * Shows copies of one template building on a cell grid and lists them in currents, a map from
 * packed cell key to building handle. Init has to succeed first: it measures the footprint and
 * builds the pool that Create draws from and Free returns to. Edits that add or remove pair these
 * two calls with the matching change in currents, so the map and the copies in use stay in step.
 * Adding edits look for duplicates before they take a copy. The registration at the end exposes
 * the same operations to the runtime.
 */
#include "tilerender/DecorationRenderer.h"

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "tilerender/WRBase.h"
#include "tilerender/WallRenderer.h"
#include "tilerender/WayRegistration.h"

namespace BF {

namespace {
constexpr const char* kWhat = "DecorationRenderer";
}

// The old pool goes before the new template is checked, so a failed second call leaves pools null
// and Ready refuses further edits. sourceX and sourceY are written only after the checks pass and
// keep their old values on failure.
void DecorationRenderer::Init(engine::SceneObject* template_) {
    if (pools) {
        // The copies go back while the pool that gave them out still exists.
        FreeAll();
        pools->Release();
        pools.reset();
    }
    if (!engine::IsAlive(template_)) {
        Log::Error("DecorationRenderer {0}.Init: no template; nothing can be shown", name());
        return;
    }
    DiamondBuilding* db = template_->GetComponent<DiamondBuilding>();
    int32_t w = 0, h = 0;
    if (!db || !detail::FootprintSize(*db, w, h)) {
        Log::Error(
            "DecorationRenderer {0}.Init: the template {1} has no DiamondBuilding with cell data; nothing "
            "can be shown",
            name(), template_->name());
        return;
    }
    // The footprint is the step of the rectangle walks, so zero or less cannot be used.
    if (w <= 0 || h <= 0) {
        Log::Error(
            "DecorationRenderer {0}.Init: the template {1} has a footprint of {2} x {3}; it must be 1 x 1 "
            "or more",
            name(), template_->name(), w, h);
        return;
    }
    sourceX = w;
    sourceY = h;
    // The callback holds a handle instead of this, so a call that comes after the renderer is gone
    // finds null and skips onCreate.
    engine::Handle<DecorationRenderer> self(this);
    pools = std::make_unique<ObjectPools>(engine::Handle<engine::SceneObject>(template_),
                                          [self](engine::SceneObject* go) {
                                              // The pose is reset before onCreate runs, so
                                              // whatever onCreate changes on the copy is not wiped
                                              // here.
                                              engine::Transform* t = go->transform();
                                              t->localPosition(engine::Vector3::zero());
                                              t->localEulerAngles(engine::Vector3::zero());
                                              t->localScale(engine::Vector3::one());
                                              DiamondBuilding* copy = go->GetComponent<DiamondBuilding>();
                                              DecorationRenderer* r = self.get();
                                              if (r && r->onCreate) r->onCreate(copy);
                                          });
}

bool DecorationRenderer::Ready(const char* op) const {
    if (pools) return true;
    Log::Error("DecorationRenderer {0}.{1}: used before Init; nothing changes", name(), op);
    return false;
}

// Callers must have passed Ready, since pools is used without a test. The copy is not listed here:
// the caller adds it to currents, and has to expect null when the pool gives no object.
DiamondBuilding* DecorationRenderer::Create(int32_t x, int32_t y) {
    engine::SceneObject* go = pools->Get(transform());
    if (!go) return nullptr;
    DiamondBuilding* db = go->GetComponent<DiamondBuilding>();
    if (db) db->SetPosition(x, y);
    return db;
}

// Accepts null, which is what the handle of an already destroyed building yields.
void DecorationRenderer::Free(DiamondBuilding* db) {
    if (db && pools) pools->Free(db->sceneObject());
}

void DecorationRenderer::FreeAll() {
    currents.ForEach([&](int32_t, engine::Handle<DiamondBuilding>& db) { Free(db.get()); });
    currents.Clear();
}

// The pool is released as a whole, so the shown copies are not handed back one by one first.
void DecorationRenderer::OnDestroy() {
    if (pools) pools->Release();
    pools.reset();
    currents.Clear();
}

// The range test comes first, so a key is built only from a cell that is in range.
bool DecorationRenderer::Has(int32_t x, int32_t y) const {
    return CellInRange(x, y) && currents.contains(CellKey(x, y));
}

DiamondBuilding* DecorationRenderer::Add(int32_t x, int32_t y) {
    if (!Ready("Add") || !detail::CheckCell(x, y, kWhat)) return nullptr;
    const int32_t key = CellKey(x, y);
    // Tested first: a copy taken for a shown origin would stay active and unlisted.
    if (currents.contains(key)) detail::ThrowDuplicateKey(key);
    DiamondBuilding* db = Create(x, y);
    if (!db) return nullptr;
    currents.Add(key, db);
    return db;
}

// The whole list is checked before the first copy is made. With keys A, B, A the third entry fails
// on seen, and neither A nor B has been created by then.
void DecorationRenderer::Adds(const CellKeys& list) {
    if (!Ready("Adds")) return;
    KeyScratchSet seen;
    for (int32_t key : list)
        if (currents.contains(key) || !seen.insert(key)) detail::ThrowDuplicateKey(key);
    for (int32_t key : list) {
        int32_t x, y;
        SplitCellKey(key, x, y);
        // An origin for which no copy could be had is left out, and the rest of the list still
        // goes on.
        if (DiamondBuilding* db = Create(x, y)) currents.Add(key, db);
    }
}

// Returns true when the origin was listed, even if its building has been destroyed elsewhere: the
// entry goes and Free ignores the null.
bool DecorationRenderer::Remove(int32_t x, int32_t y) {
    if (!Ready("Remove") || !CellInRange(x, y)) return false;
    engine::Handle<DiamondBuilding> db;
    if (!currents.Remove(CellKey(x, y), db)) return false;
    Free(db.get());
    return true;
}

// Keys that are not shown, or that come twice, are passed over because Remove just returns false
// for them.
void DecorationRenderer::Removes(const CellKeys& list) {
    if (!Ready("Removes")) return;
    for (int32_t key : list) {
        int32_t x, y;
        SplitCellKey(key, x, y);
        Remove(x, y);
    }
}

// xSize and ySize count footprints, not cells: x = 4, xSize = 3 and sourceX = 2 give the end 4 + 3
// * 2 = 10 and the origins 4, 6 and 8. The ends are computed in 64 bits because a large count
// times the footprint can exceed int32_t.
template <class F>
void DecorationRenderer::ForRect(int32_t x, int32_t y, int32_t xSize, int32_t ySize, F&& f) const {
    detail::ForKeyRect(x, int64_t(x) + int64_t(xSize) * sourceX, sourceX, y,
                       int64_t(y) + int64_t(ySize) * sourceY, sourceY, kWhat, f);
}

// f may take the visited origin out of currents, as the rectangle Remove does, so the walk must
// allow entries to vanish while it runs.
template <class F>
void DecorationRenderer::ForShown(int32_t x, int32_t y, int32_t xSize, int32_t ySize, F&& f) const {
    detail::ForShownInRect(currents, x, int64_t(x) + int64_t(xSize) * sourceX, sourceX, y,
                           int64_t(y) + int64_t(ySize) * sourceY, sourceY, kWhat, f);
}

void DecorationRenderer::Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    if (!Ready("Remove")) return;
    ForShown(x, y, xSize, ySize, [&](int32_t cx, int32_t cy) { Remove(cx, cy); });
}

// The copy is only switched off and keeps its entry in currents. Has still returns true for the
// origin, and Add there still raises the duplicate-key error until Remove is called.
void DecorationRenderer::SetEmpty(int32_t x, int32_t y) {
    if (!Ready("SetEmpty") || !CellInRange(x, y)) return;
    if (auto* db = currents.find(CellKey(x, y)))
        if (DiamondBuilding* b = db->get()) b->sceneObject()->SetActive(false);
}

void DecorationRenderer::Recover(int32_t x, int32_t y) {
    if (!Ready("Recover") || !CellInRange(x, y)) return;
    if (auto* db = currents.find(CellKey(x, y)))
        if (DiamondBuilding* b = db->get()) b->sceneObject()->SetActive(true);
}

void DecorationRenderer::SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    if (!Ready("SetEmpty")) return;
    ForShown(x, y, xSize, ySize, [&](int32_t cx, int32_t cy) { SetEmpty(cx, cy); });
}

void DecorationRenderer::Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    if (!Ready("Recover")) return;
    ForShown(x, y, xSize, ySize, [&](int32_t cx, int32_t cy) { Recover(cx, cy); });
}

// Keeps the same building and takes nothing from the pool, so its colour and active state are not
// touched here. Both the source and the destination are checked before currents changes.
void DecorationRenderer::Move(int32_t sourceX_, int32_t sourceY_, int32_t dstX, int32_t dstY) {
    if (!Ready("Move")) return;
    if (!detail::CheckCell(dstX, dstY, kWhat)) return;
    // The 0 only fills the variable for a cell out of range; the next test repeats the range
    // check, so it is not looked up.
    const int32_t from = CellInRange(sourceX_, sourceY_) ? CellKey(sourceX_, sourceY_) : 0;
    if (!CellInRange(sourceX_, sourceY_) || !currents.contains(from)) {
        Log::Error("Move sourceX:{0} sourceY:{1} dstX:{2} dstY:{3}", sourceX_, sourceY_, dstX, dstY);
        return;
    }
    const int32_t to = CellKey(dstX, dstY);
    if (to != from && currents.contains(to)) detail::ThrowDuplicateKey(to);
    engine::Handle<DiamondBuilding> db;
    // Taking the entry out before adding it lets a move onto its own origin pass without a
    // duplicate.
    currents.Remove(from, db);
    currents.Add(to, db);
    if (DiamondBuilding* b = db.get()) b->SetPosition(dstX, dstY);
}

// Works on the difference between the two rectangles. In change, false marks an origin to clear
// and true one to fill. With a 1 x 1 footprint, moving 3 x 1 from x = 0 to x = 1 marks 0, 1, 2 as
// false; the new origins 1 and 2 cancel out and 3 becomes true, so only 0 is removed and only 3
// created.
void DecorationRenderer::MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize,
                                  int32_t newX, int32_t newY) {
    if (!Ready("MoveRect")) return;
    CellMap<bool> change;
    ForRect(x, y, xSize, ySize, [&](int32_t cx, int32_t cy) {
        if (!change.contains(CellKey(cx, cy))) change.Add(CellKey(cx, cy), false);
    });
    // A rotation swaps the counts, so 3 x 1 becomes 1 x 3; the footprint step along each axis
    // stays the same.
    ForRect(newX, newY, isRot ? ySize : xSize, isRot ? xSize : ySize, [&](int32_t cx, int32_t cy) {
        const int32_t key = CellKey(cx, cy);
        bool was = false;
        // An origin in both rectangles drops out of change and stays as it is, shown or not.
        if (!change.Remove(key, was)) change.Add(key, true);
    });
    // Every origin to fill must be free before anything changes.
    change.ForEach([&](int32_t key, bool add) {
        if (add && currents.contains(key)) detail::ThrowDuplicateKey(key);
    });
    change.ForEach([&](int32_t key, bool add) {
        int32_t cx, cy;
        SplitCellKey(key, cx, cy);
        if (!add) {
            Remove(cx, cy);
        } else if (DiamondBuilding* db = Create(cx, cy)) {
            currents.Add(key, db);
        }
    });
}

// All copies are returned before new ones are taken, so the pool has them at hand again. The keys
// come as a set and currents is empty by then, so no duplicate check is needed.
void DecorationRenderer::Refresh(const CellKeySet& shows) {
    if (!Ready("Refresh")) return;
    FreeAll();
    currents.reserve(shows.size());
    for (int32_t key : shows) {
        int32_t x, y;
        SplitCellKey(key, x, y);
        if (DiamondBuilding* db = Create(x, y)) currents.Add(key, db);
    }
}

// Colours the copies listed now, including those switched off by SetEmpty. The colour is not
// stored, so copies created later do not receive it from here.
void DecorationRenderer::SetColor(engine::Color color) {
    if (!Ready("SetColor")) return;
    currents.ForEach([&](int32_t, engine::Handle<DiamondBuilding>& db) {
        if (DiamondBuilding* b = db.get()) b->SetColor(color);
    });
}

void DecorationRenderer::DestroySelf() {
    UITools::Destroy(sceneObject());
}

void DecorationRenderer::Show() {
    sceneObject()->SetActive(true);
}

// Switches the renderer's own object; currents, the pool and each copy's own active flag are left
// alone, so a copy emptied by SetEmpty is not recovered by a later Show.
void DecorationRenderer::Hide() {
    sceneObject()->SetActive(false);
}

}  // namespace BF

// Remove, SetEmpty and Recover are each registered twice under one name, told apart by two or four
// integers. Raw building pointers are wrapped in handles before they leave.
DURU_REGISTER_TYPES(RegisterDecorationRenderer) {
    using BF::DecorationRenderer;
    engine::ComponentClass<DecorationRenderer>(m, "BF.DecorationRenderer")
        .Base<engine::Behaviour>()
        .Field("parent", &DecorationRenderer::parent)
        .Field("openCollider", &DecorationRenderer::openCollider)
        .Field("customData", &DecorationRenderer::customData)
        .Field("sourceX", &DecorationRenderer::sourceX)
        .Field("sourceY", &DecorationRenderer::sourceY)
        .Method(
            "Init", +[](DecorationRenderer& r, engine::Handle<engine::SceneObject> t) { r.Init(t.get()); })
        .Method("Has", &DecorationRenderer::Has)
        // The creation hook as a delegate taking the new copy's building (null clears it).
        .Method(
            "set_onCreate",
            +[](DecorationRenderer& r, const rt::Ref<rt::Delegate>& d) {
                if (!d) {
                    r.onCreate = nullptr;
                    return;
                }
                // The lambda holds its own reference to the delegate, which keeps it alive for as
                // long as onCreate is set.
                r.onCreate = [d](BF::DiamondBuilding* db) {
                    d->Call(engine::Handle<BF::DiamondBuilding>(db));
                };
            })
        .Method(
            "Add", +[](DecorationRenderer& r, int32_t x,
                       int32_t y) { return engine::Handle<BF::DiamondBuilding>(r.Add(x, y)); })
        .Method(
            "Adds", +[](DecorationRenderer& r, const rt::ListOf<int32_t>& l) { r.Adds(BF::ToKeys(l)); })
        .Method(
            "Remove", +[](DecorationRenderer& r, int32_t x, int32_t y) { return r.Remove(x, y); })
        .Method(
            "Removes", +[](DecorationRenderer& r, const rt::ListOf<int32_t>& l) { r.Removes(BF::ToKeys(l)); })
        .Method(
            "Remove", +[](DecorationRenderer& r, int32_t x, int32_t y, int32_t xs,
                          int32_t ys) { r.Remove(x, y, xs, ys); })
        .Method(
            "SetEmpty", +[](DecorationRenderer& r, int32_t x, int32_t y) { r.SetEmpty(x, y); })
        .Method(
            "Recover", +[](DecorationRenderer& r, int32_t x, int32_t y) { r.Recover(x, y); })
        .Method(
            "SetEmpty", +[](DecorationRenderer& r, int32_t x, int32_t y, int32_t xs,
                            int32_t ys) { r.SetEmpty(x, y, xs, ys); })
        .Method(
            "Recover", +[](DecorationRenderer& r, int32_t x, int32_t y, int32_t xs,
                           int32_t ys) { r.Recover(x, y, xs, ys); })
        .Method("Move", &DecorationRenderer::Move)
        .Method("MoveRect", &DecorationRenderer::MoveRect)
        .Method(
            "Refresh",
            +[](DecorationRenderer& r, const rt::ListOf<int32_t>& l) { r.Refresh(BF::ToKeySet(l)); })
        .Method("SetColor", &DecorationRenderer::SetColor)
        .Method("DestroySelf", &DecorationRenderer::DestroySelf)
        .Method("Show", &DecorationRenderer::Show)
        .Method("Hide", &DecorationRenderer::Hide);
}
