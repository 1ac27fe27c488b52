/*
 * Turns edits on wall cells into pooled sprite pieces. Edits drop and add packed cell keys in
 * currents, and RefreshAll then marks linkers over the whole map and picks each live piece's
 * sprite and position from those marks, because one changed cell can alter its neighbours. Pieces
 * that leave the map go back to Pools through Free, and Create draws on Pools before it builds
 * anything. RefreshPosition and BeginAnim work on the pieces as the last edit left them, the first
 * for depth and the second for the drop-in. The registration at the end exposes the calls to the
 * runtime by name.
 */
#include "tilerender/WallRenderer2.h"

#include <algorithm>
#include <exception>
#include <map>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/WaitForSeconds.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/tween/Tween.h"
#include "runtime/Registry.h"
#include "runtime/Routine.h"
#include "tilerender/DropIn.h"
#include "tilerender/WRBase.h"
#include "tilerender/WallLinkers.h"
#include "tilerender/WayRegistration.h"

namespace BF {

// Pieces -------------------------------------------------------------------------

Wall2ObjectZ* WallRenderer2::Create(int32_t x, int32_t y) {
    // Handles whose piece was destroyed while pooled come out null and are discarded until a live
    // one turns up. A reused piece skips the layer, material and onCreate steps below, so later
    // changes to those reach newly built pieces only.
    while (!Pools.empty()) {
        Piece p = Pools.front();
        Pools.pop_front();
        if (Wall2ObjectZ* w = p.get()) {
            w->sceneObject()->SetActive(true);
            w->X = x;
            w->Y = y;
            return w;
        }
    }
    engine::SceneObject* go = engine::SceneObject::Create("wall");
    go->layer(sceneObject()->layer());
    auto* r = go->AddComponent<engine::SpriteRenderer>();
    auto* w = go->AddComponent<Wall2ObjectZ>();
    if (engine::Material* m = material.get()) r->sharedMaterial(m);
    engine::Transform* t = go->transform();
    t->SetParent(transform(), true);
    // Scale and rotation are set after parenting, so they hold relative to the new parent whatever
    // the parenting did to them.
    t->localScale({1, 1, 1});
    t->localRotation(engine::Quaternion::identity());
    if (openCollider) w->openCollider(true);
    w->X = x;
    w->Y = y;
    if (onCreate) {
        // An exception stops here so that Make still stores the piece. Otherwise the new object
        // would be in neither currents nor Pools, and the edit would break off halfway.
        try {
            onCreate(w);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
    return w;
}

void WallRenderer2::Free(Wall2ObjectZ* sr) {
    // A null or destroyed piece is not pooled. The map is left alone here, so the caller has to
    // take the key out of currents itself.
    if (!engine::IsAlive(sr)) return;
    sr->sceneObject()->SetActive(false);
    Pools.push_back(Piece(sr));
}

void WallRenderer2::RecycleAll() {
    // Freeing touches only Pools, so the map does not change during the walk; the keys go in one
    // step afterwards.
    currents.ForEach([&](int32_t, Piece& p) { Free(p.get()); });
    currents.Clear();
}

void WallRenderer2::GetPosition(int32_t x, int32_t y, engine::Vector2& pos) {
    DiamondGridBase* grid = parent.get();
    if (grid && grid->grid_data()) {
        grid->toLocal2DPos(x, y, pos);
        return;
    }
    // RefreshAll asks for a position once per live piece, so this flag keeps a missing grid from
    // logging once per cell.
    if (!noGridReported_)
        Log::Error("WallRenderer2 {0}: no parent grid with cell data; walls are placed at its origin",
                   sceneObject()->name());
    noGridReported_ = true;
    pos = {0, 0};
}

// The result says whether the cell is in the map, not whether its piece is alive: a piece
// destroyed from outside gives true with woz null. Callers that use the piece must test the
// pointer as well.
bool WallRenderer2::TryGetValue(int32_t x, int32_t y, Wall2ObjectZ*& woz) {
    Piece* p = detail::WallCellAt(currents, x, y);
    woz = p ? p->get() : nullptr;
    return p != nullptr;
}

bool WallRenderer2::IsLinker(int32_t x, int32_t y) {
    Wall2ObjectZ* w = nullptr;
    return TryGetValue(x, y, w) && w && w->isLinker();
}

// Takes one cell out without recomputing the others, so callers can free many cells and run
// RefreshAll once. The result tells whether the cell was shown.
bool WallRenderer2::Free(int32_t x, int32_t y) {
    if (!CellInRange(x, y)) return false;
    Piece p;
    if (!currents.Remove(CellKey(x, y), p)) return false;
    Free(p.get());
    return true;
}

void WallRenderer2::Make(int32_t key) {
    int32_t x, y;
    SplitCellKey(key, x, y);
    currents.Add(key, Piece(Create(x, y)));
}

// Callers advance their loops by these values, so a step of 0 would never end. On false w and h
// may be unset or unusable and must not be read.
bool WallRenderer2::Steps(int32_t& w, int32_t& h, const char* op) {
    WallAsset* a = asset.get();
    if (!a) {
        Log::Error("WallRenderer2 {0}.{1}: no wall set (asset) to step by; nothing changes",
                   sceneObject()->name(), op);
        return false;
    }
    w = a->width;
    h = a->height;
    if (w > 0 && h > 0) return true;
    Log::Error(
        "WallRenderer2 {0}.{1}: the wall set {2} steps by {3} x {4}; both must be above 0, nothing changes",
        sceneObject()->name(), op, a->name(), w, h);
    return false;
}

// The recomputation ---------------------------------------------------------------

void WallRenderer2::RefreshAll() {
    if (currents.empty()) return;
    static uint8_t lost = 0;  // the mark of a piece destroyed from outside
    std::vector<int32_t> keys;
    // Linkers are marked over the whole map before any sprite is chosen, because the choice below
    // asks neighbouring pieces whether they are linkers. A destroyed piece has no mark to refer
    // to, so it borrows lost, which is zeroed at each access to keep a mark written for one such
    // piece from showing up on another.
    AssignLinkers(
        currents, [](Piece& p) -> uint8_t& { return p ? p->linkerType : (lost = 0, lost); }, keys);
    // Without an asset the walk still runs: value stays null, and each live piece is still given
    // its position.
    WallAsset* a = asset.get();
    if (!a)
        Log::Error("WallRenderer2 {0}: no wall set (asset); {1} cells show nothing", sceneObject()->name(),
                   currents.size());
    currents.ForEach([&](int32_t, Piece& p) {
        Wall2ObjectZ* w = p.get();
        if (!w) return;
        WallAsset::Sprite* value = nullptr;
        if (a) {
            const int32_t x = w->X, y = w->Y;
            Wall2ObjectZ* n = nullptr;
            // The first match wins. If cells x = 0..4 of a lone run have X linkers at 1 and 3,
            // those two get xWall, cell 2 has linkers on both sides and gets xSmallPier, cell 0
            // has nothing at x = -1 and gets bigPier2, and cell 4 finds cell 3 and gets bigPier1.
            // A pier between linkers on both axes takes xSmallPier, as x is tested before y.
            if (w->isLinkerX())
                value = WallAsset::Usable(a->xWall);
            else if (w->isLinkerY())
                value = WallAsset::Usable(a->yWall);
            else if (IsLinker(x - 1, y) && IsLinker(x + 1, y))
                value = WallAsset::Usable(a->xSmallPier);
            else if (IsLinker(x, y + 1) && IsLinker(x, y - 1))
                value = WallAsset::Usable(a->ySmallPier);
            else if (TryGetValue(x - 1, y, n))
                value = WallAsset::Usable(a->bigPier1);
            else
                value = WallAsset::Usable(a->bigPier2);
        }
        engine::Vector2 pos;
        GetPosition(w->X, w->Y, pos);
        w->SetSprite(value, openCollider, pos);
    });
}

// Edits -------------------------------------------------------------------------

void WallRenderer2::Refresh(const CellKeySet& showPosition) {
    // Recycling first puts the old pieces into Pools, where Make finds them again, so a redraw
    // builds new objects only when the live ones run out.
    RecycleAll();
    currents.reserve(showPosition.size());
    for (int32_t key : showPosition) Make(key);
    RefreshAll();
}

void WallRenderer2::Refresh(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    int32_t w, h;
    // The steps are checked before RecycleAll, so an unusable asset leaves the present walls
    // standing.
    if (!Steps(w, h, "Refresh")) return;
    RecycleAll();
    // The far edges are computed in 64 bits, so a large origin plus size cannot overflow.
    int64_t x0 = x, y0 = y, x1 = int64_t(x) + xSize, y1 = int64_t(y) + ySize;
    // With x = 0, xSize = 5 and a width of 2, walls are made at 0, 2 and 4. When ClipRect returns
    // false nothing is made, and the renderer ends up empty because the old walls are already
    // recycled.
    if (detail::ClipRect(x0, y0, x1, y1, "WallRenderer2.Refresh"))
        for (int64_t j = y0; j < y1; j += h)
            for (int64_t i = x0; i < x1; i += w) Make(CellKey(int32_t(i), int32_t(j)));
    RefreshAll();
}

void WallRenderer2::Add(int32_t x, int32_t y) {
    if (!detail::CheckCell(x, y, "WallRenderer2.Add")) return;
    const int32_t key = CellKey(x, y);
    if (currents.contains(key)) detail::ThrowDuplicateKey(key);
    Make(key);
    RefreshAll();
}

void WallRenderer2::Adds(const CellKeys& lists) {
    // Every key is tested before anything is made.
    KeyScratchSet seen;
    // The map cannot reveal a key repeated within the list, since none of the list has been made
    // yet; seen catches those.
    for (int32_t key : lists)
        if (currents.contains(key) || !seen.insert(key)) detail::ThrowDuplicateKey(key);
    for (int32_t key : lists) Make(key);
    RefreshAll();
}

void WallRenderer2::Remove(int32_t x, int32_t y) {
    // A cell that was not shown changes nothing, so the full recomputation is skipped.
    if (Free(x, y)) RefreshAll();
}

void WallRenderer2::Removes(const CellKeys& lists) {
    // Keys that are not shown are passed over, and the recomputation runs once for the whole list.
    for (int32_t key : lists) {
        Piece p;
        if (currents.Remove(key, p)) Free(p.get());
    }
    RefreshAll();
}

void WallRenderer2::Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    int64_t x0 = x, y0 = y, x1 = int64_t(x) + xSize, y1 = int64_t(y) + ySize;
    if (detail::ClipRect(x0, y0, x1, y1, "WallRenderer2.Remove"))
        for (int64_t j = y0; j < y1; ++j)
            for (int64_t i = x0; i < x1; ++i) Free(int32_t(i), int32_t(j));
    RefreshAll();
}

void WallRenderer2::Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) {
    if (!detail::CheckCell(dstX, dstY, "WallRenderer2.Move")) return;
    const int32_t dst = CellKey(dstX, dstY);
    // Moving a wall onto its own cell is allowed, because Free empties the cell before Add fills
    // it again.
    const bool same = CellInRange(sourceX, sourceY) && CellKey(sourceX, sourceY) == dst;
    if (!same && currents.contains(dst)) detail::ThrowDuplicateKey(dst);
    // The result is ignored: with no wall at the source, Add still makes one at the destination.
    // The freed piece joins the back of Pools, so the destination may get a different object, and
    // outside pointers to the old one should not be kept.
    Free(sourceX, sourceY);
    Add(dstX, dstY);
}

void WallRenderer2::MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                             int32_t newY) {
    int32_t w, h;
    if (!Steps(w, h, "MoveRect")) return;
    // Only shown cells at block origins are collected: x = 0, xSize = 3 and w = 2 look at 0, 2 and
    // 4. Nothing is removed yet, because the destination check below may still throw.
    KeyScratchSet sources;
    std::vector<int32_t> freed;
    for (int64_t j = 0; j < ySize; ++j)
        for (int64_t i = 0; i < xSize; ++i) {
            const int64_t cx = x + i * w, cy = y + j * h;
            if (!CellInRange(cx, cy)) continue;
            const int32_t key = CellKey(int32_t(cx), int32_t(cy));
            if (currents.contains(key) && sources.insert(key)) freed.push_back(key);
        }
    // Turning swaps the extents. With 2 x 2 blocks, xSize = 3 and ySize = 1, the unturned target
    // is 6 cells wide and 2 high; turned it is 2 wide and 6 high, so a row of three blocks becomes
    // a column of three.
    const int64_t rows = isRot ? int64_t(xSize) * w : int64_t(ySize) * h;
    const int64_t cols = isRot ? int64_t(ySize) * h : int64_t(xSize) * w;
    int64_t x0 = newX, y0 = newY, x1 = newX + cols, y1 = newY + rows;
    std::vector<int32_t> made;
    if (detail::ClipRect(x0, y0, x1, y1, "WallRenderer2.MoveRect"))
        for (int64_t cy = y0; cy < y1; cy += h)
            for (int64_t cx = x0; cx < x1; cx += w) {
                const int32_t key = CellKey(int32_t(cx), int32_t(cy));
                // A destination cell that stays shown would be added twice.
                if (currents.contains(key) && !sources.contains(key)) detail::ThrowDuplicateKey(key);
                // The target rectangle is filled whole, whether or not each source block was
                // shown.
                made.push_back(key);
            }
    // The map changes only from here on, after the last duplicate check. Sources leave before
    // destinations are made so that the two may overlap: blocks at 0, 2 and 4 moved to 2 need keys
    // 2 and 4 free again.
    for (int32_t key : freed) {
        Piece p;
        if (currents.Remove(key, p)) Free(p.get());
    }
    for (int32_t key : made) Make(key);
    RefreshAll();
}

Wall2ObjectZ* WallRenderer2::Get(int32_t x, int32_t y) {
    // Null means either no wall at the cell or a piece destroyed from outside; Has tells the two
    // apart.
    Wall2ObjectZ* w = nullptr;
    TryGetValue(x, y, w);
    return w;
}

bool WallRenderer2::Has(int32_t x, int32_t y) {
    return CellInRange(x, y) && currents.contains(CellKey(x, y));
}

void WallRenderer2::SetEmpty(int32_t x, int32_t y) {
    if (Wall2ObjectZ* w = Get(x, y)) w->sceneObject()->SetActive(false);
}

void WallRenderer2::Recover(int32_t x, int32_t y) {
    if (Wall2ObjectZ* w = Get(x, y)) w->sceneObject()->SetActive(true);
}

void WallRenderer2::SetActiveRect(int32_t x, int32_t y, int32_t xSize, int32_t ySize, bool active) {
    int64_t x0 = x, y0 = y, x1 = int64_t(x) + xSize, y1 = int64_t(y) + ySize;
    if (!detail::ClipRect(x0, y0, x1, y1, active ? "WallRenderer2.Recover" : "WallRenderer2.SetEmpty"))
        return;
    // No recomputation follows, because hidden cells stay in currents and the linker layout does
    // not change.
    for (int64_t j = y0; j < y1; ++j)
        for (int64_t i = x0; i < x1; ++i)
            if (Wall2ObjectZ* w = Get(int32_t(i), int32_t(j))) w->sceneObject()->SetActive(active);
}

void WallRenderer2::SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    SetActiveRect(x, y, xSize, ySize, false);
}

void WallRenderer2::Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    SetActiveRect(x, y, xSize, ySize, true);
}

bool WallRenderer2::CheckPosition(int32_t x, int32_t y, int32_t& nx, int32_t& ny) {
    nx = x;
    ny = y;
    return false;
}

// Depth -------------------------------------------------------------------------

void WallRenderer2::RefreshPosition(float startZ, float intervalZ) {
    // The scratch list is static and shared by all renderers, so this must not run nested or on
    // several threads. Clearing it again at the end keeps raw pointers from outliving the call.
    sWozs.clear();
    currents.ForEach([&](int32_t, Piece& p) {
        if (Wall2ObjectZ* w = p.get()) sWozs.push_back(w);
    });
    // The stable sort keeps pieces of equal y in the order the map was walked. With startZ = 0 and
    // intervalZ = 0.5, sort values 3, 1 and 2 get z 1, 0 and 0.5.
    std::stable_sort(sWozs.begin(), sWozs.end(), [](const Wall2ObjectZ* a, const Wall2ObjectZ* b) {
        return a->worldPositionSort.y < b->worldPositionSort.y;
    });
    float z = startZ;
    for (Wall2ObjectZ* w : sWozs) {
        w->SetZ(z, 0);
        z += intervalZ;
    }
    sWozs.clear();
}

// The build-in fall ---------------------------------------------------------------

namespace {

// The cached piece while it still shows the cell it was cached for.
engine::SpriteRenderer* StillShown(WallRenderer2* owner, const WallRenderer2::Cache& c) {
    if (!owner) return nullptr;
    // A live handle is not enough, because pooling may have given the object to another cell since
    // it was cached. The cell is looked up again and must still hold the same sprite.
    Wall2ObjectZ* w = owner->Get(c.x, c.y);
    return w && w->sr.get() == c.sr.get() ? c.sr.get() : nullptr;
}

}  // namespace

void WallRenderer2::BeginAnim(std::function<void()> onEnd) {
    // The ordered map sorts the groups by row or column. Rows 0, 1 and 2 are handed on as 2, 1, 0
    // with isReverse, and in ascending order without it.
    std::map<int32_t, std::vector<Cache>> byKey;
    currents.ForEach([&](int32_t key, Piece& p) {
        Wall2ObjectZ* w = p.get();
        engine::SpriteRenderer* sr = w ? w->sr.get() : nullptr;
        if (!sr) return;
        Cache c;
        SplitCellKey(key, c.x, c.y);
        c.sr = sr;
        // The position is recorded now and handed back unchanged by the last callback below, so
        // RefreshPosition belongs before this call for its depths to be included.
        c.worldPosition = sr->transform()->position();
        byKey[isX ? c.x : c.y].push_back(std::move(c));
    });
    std::vector<std::vector<Cache>> groups;
    groups.reserve(byKey.size());
    if (isReverse)
        for (auto it = byKey.rbegin(); it != byKey.rend(); ++it) groups.push_back(std::move(it->second));
    else
        for (auto& [k, g] : byKey) groups.push_back(std::move(g));
    // The coroutine gets a handle to this renderer rather than a raw pointer, which is why
    // StillShown has to accept a null owner.
    StartCoroutine(DropIn(engine::Handle<WallRenderer2>(this), std::move(groups), distance, time, waittime,
                          std::move(onEnd), &StillShown,
                          [](const Cache& c, engine::SpriteRenderer*) { return c.worldPosition; }));
}

}  // namespace BF

// Overloaded methods are bound through lambdas that pick the overload, and two entries with the
// same name differ in their number of arguments. Runtime lists are converted to native keys on the
// way in, and Get wraps its raw pointer in a handle.
DURU_REGISTER_TYPES(RegisterWallRenderer2) {
    using BF::WallRenderer2;
    using R = WallRenderer2;
    using Keys = const rt::ListOf<int32_t>&;
    engine::ComponentClass<R>(m, "BF.WallRenderer2")
        .Base<engine::Behaviour>()
        .Field("parent", &R::parent)
        .Field("asset", &R::asset)
        .Field("material", &R::material)
        .Field("customData", &R::customData)
        .Field("openCollider", &R::openCollider)
        .Field("isX", &R::isX)
        .Field("isReverse", &R::isReverse)
        .Field("distance", &R::distance)
        .Field("time", &R::time)
        .Field("waittime", &R::waittime)
        .Method("Init", &R::Init)
        .Method("RecycleAll", &R::RecycleAll)
        .Method(
            "Refresh", +[](R& r, Keys l) { r.Refresh(BF::ToKeySet(l)); })
        .Method(
            "Refresh", +[](R& r, int32_t x, int32_t y, int32_t w, int32_t h) { r.Refresh(x, y, w, h); })
        .Method(
            "Add", +[](R& r, int32_t x, int32_t y) { r.Add(x, y); })
        .Method(
            "Adds", +[](R& r, Keys l) { r.Adds(BF::ToKeys(l)); })
        .Method(
            "Remove", +[](R& r, int32_t x, int32_t y) { r.Remove(x, y); })
        .Method(
            "Removes", +[](R& r, Keys l) { r.Removes(BF::ToKeys(l)); })
        .Method(
            "Remove", +[](R& r, int32_t x, int32_t y, int32_t w, int32_t h) { r.Remove(x, y, w, h); })
        .Method(
            "Move", +[](R& r, int32_t sx, int32_t sy, int32_t dx, int32_t dy) { r.Move(sx, sy, dx, dy); })
        .Method(
            "Get", +[](R& r, int32_t x, int32_t y) { return engine::Handle<BF::Wall2ObjectZ>(r.Get(x, y)); })
        .Method(
            "Has", +[](R& r, int32_t x, int32_t y) { return r.Has(x, y); })
        .Method(
            "SetEmpty", +[](R& r, int32_t x, int32_t y) { r.SetEmpty(x, y); })
        .Method(
            "SetEmpty", +[](R& r, int32_t x, int32_t y, int32_t w, int32_t h) { r.SetEmpty(x, y, w, h); })
        .Method(
            "Recover", +[](R& r, int32_t x, int32_t y) { r.Recover(x, y); })
        .Method(
            "Recover", +[](R& r, int32_t x, int32_t y, int32_t w, int32_t h) { r.Recover(x, y, w, h); })
        .Method(
            "MoveRect", +[](R& r, bool rot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t nx,
                            int32_t ny) { r.MoveRect(rot, x, y, w, h, nx, ny); })
        .Method("RefreshPosition", &R::RefreshPosition)
        // The result with the cell: {result ? 1 : 0, nx, ny}.
        .Method(
            "CheckPosition",
            +[](R& r, int32_t x, int32_t y) {
                int32_t nx = 0, ny = 0;
                const bool result = r.CheckPosition(x, y, nx, ny);
                auto out = rt::ArrayOf<int32_t>::New(3);
                // For cell 3, 4 the array is {0, 3, 4}, as CheckPosition returns false and passes
                // the cell through.
                out.Set(0, result ? 1 : 0);
                out.Set(1, nx);
                out.Set(2, ny);
                return out;
            })
        .Method(
            "BeginAnim",
            +[](R& r, const rt::Ref<rt::Delegate>& onEnd) { r.BeginAnim(BF::DelegateAction(onEnd)); });
}
