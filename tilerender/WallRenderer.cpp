/*
 * Turns edits on block origins into pooled wall pieces. An edit first changes the records in
 * `currents`, then Repick reads the neighbours from that map and SetValue takes, reuses or frees
 * pieces to match, so records must be in place before any pick. Batch edits gather affected cells
 * in a touched list shared by the renderer's methods, while a full resync picks every block. Depth
 * is a separate pass over the map, and BeginAnim hands the standing pieces to a drop-in coroutine.
 * The registration at the end exposes all this to scripts.
 */
#include "tilerender/WallRenderer.h"

#include <algorithm>
#include <map>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/WaitForSeconds.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/tween/Tween.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "runtime/Routine.h"
#include "tilerender/DropIn.h"
#include "tilerender/WRBase.h"
#include "tilerender/WallObjectZ.h"
#include "tilerender/WayRegistration.h"

namespace BF {

namespace detail {

// Works out the in-range steps by arithmetic instead of walking them. With start -32770, end
// -32760 and step 4 there are n = 3 steps; lo = 5 / 4 = 1 skips the first, hi = 2, so first =
// -32766, count = 2 and the result is false.
bool KeySteps(int64_t start, int64_t end, int64_t step, int64_t& first, int64_t& count) {
    first = start;
    count = 0;
    // An empty rectangle counts as fully inside, so callers log no error for it.
    if (end <= start || step <= 0) return true;
    const int64_t n = (end - start + step - 1) / step;
    const int64_t lo = start < kCellMin ? (kCellMin - start + step - 1) / step : 0;
    // A start past the maximum needs the explicit -1: integer division rounds towards zero, so
    // (kCellMax - start) / step could give 0 and let one outside step through.
    const int64_t hi = kCellMax - start >= 0 ? std::min(n - 1, (kCellMax - start) / step) : -1;
    // When the whole rectangle lies below the range, lo passes hi; the clamp turns that into no
    // steps.
    count = std::max<int64_t>(0, hi - lo + 1);
    first = start + lo * step;
    return count == n;
}

void RectOutsideKeys(const char* what) {
    Log::Error("{0}: the rectangle reaches outside the cells -32768..32767; those cells are refused", what);
}

}  // namespace detail

// Block records ------------------------------------------------------------------

WallRenderer::AssetType::Ref WallRenderer::AssetType::Get(int32_t x, int32_t y) {
    // A pooled record comes back with its three indexes already emptied by Free, but still carries
    // its old startPosition until AddRecord writes a new one.
    Ref at;
    if (Pools.Count() > 0)
        at = Pools.Pop();
    else
        at = rt::New<AssetType>();
    at->x = x;
    at->y = y;
    return at;
}

// The record is reusable as soon as it is pooled, even if someone still holds a Ref to it, which
// is why StillShown checks identity. With no `free` the piece handles are just dropped.
void WallRenderer::AssetType::Free(const Ref& at, const std::function<void(WallObjectZ*)>& free) {
    if (!at) return;
    for (size_t i = 0; i < 3; ++i) {
        at->assets[i] = nullptr;
        // The handle is cleared before the callback runs, so the record no longer names a piece
        // that is already on its way to another block.
        WallObjectZ* piece = at->srs[i].get();
        at->srs[i].reset();
        if (piece && free) free(piece);
    }
    Pools.Add(at);
}

// Passes the bare start position, because SetPosition adds the offset of each piece's sprite
// itself.
void WallRenderer::AssetType::UpdatePosition() {
    for (auto& s : srs)
        if (WallObjectZ* piece = s.get()) piece->SetPosition(startPosition);
}

// Writes the root transforms directly, so the sprite offset that SetPosition would add has to be
// added here. An absent piece uses up no step.
void WallRenderer::AssetType::SetZ(float z, float step) {
    for (size_t i = 0; i < 3; ++i) {
        WallObjectZ* piece = srs[i].get();
        if (!piece) continue;
        const WallAsset::Sprite* s = assets[i].get();
        // Temp is one static shared by all records, so its value holds only until the next piece.
        Temp = {startPosition.x + (s ? s->offset.x : 0.0f), startPosition.y + (s ? s->offset.y : 0.0f), z};
        if (engine::Transform* t = piece->root.get()) t->localPosition(Temp);
        z += step;
    }
}

void WallRenderer::AssetType::Hide() {
    for (int32_t i = 0; i < 3; ++i) Hide(i);
}

void WallRenderer::AssetType::Show() {
    for (int32_t i = 0; i < 3; ++i) Show(i);
}

// Only switches the object off: the record keeps the handle, so Show can bring the same piece
// back. Nothing goes to the pool.
void WallRenderer::AssetType::Hide(int32_t index) {
    if (index < 0 || index > 2) return;
    if (WallObjectZ* piece = srs[size_t(index)].get()) piece->sceneObject()->SetActive(false);
}

void WallRenderer::AssetType::Show(int32_t index) {
    if (index < 0 || index > 2) return;
    if (WallObjectZ* piece = srs[size_t(index)].get()) piece->sceneObject()->SetActive(true);
}

int32_t WallRenderer::AssetType::Compare(const AssetType& a, const AssetType& b) {
    if (a.y != b.y) return a.y < b.y ? -1 : 1;
    if (a.x != b.x) return a.x < b.x ? -1 : 1;
    return 0;
}

// With start 0 and interval -1, the first block's pieces get z 0, -0.1 and -0.2 and the next block
// starts at -1. Three pieces span at most a fifth of the interval, so blocks never interleave.
void WallRenderer::Dictionary::Sort(float start, float interval) {
    // Sorts a list of pointers, leaving the map in insertion order.
    std::vector<AssetType*> list;
    list.reserve(Count());
    ForEach([&](AssetType* at) { list.push_back(at); });
    std::sort(list.begin(), list.end(),
              [](const AssetType* a, const AssetType* b) { return AssetType::Compare(*a, *b) < 0; });
    const float step = interval * 0.1f;
    float z = start;
    for (AssetType* at : list) {
        at->SetZ(z, step);
        z += interval;
    }
}

// The map is cleared only after the walk, so `free` must not add or remove blocks.
void WallRenderer::Dictionary::Release(const std::function<void(WallObjectZ*)>& free) {
    positionToAssets.ForEach([&](int32_t, AssetType::Ref& at) { AssetType::Free(at, free); });
    positionToAssets.Clear();
}

// Pieces -------------------------------------------------------------------------

bool WallRenderer::GetPosition(int32_t x, int32_t y, engine::Vector2& position) {
    // Without a usable grid the position is zero and the result false; AddRecord ignores the
    // result, so the block is still created.
    DiamondGridBase* grid = parent.get();
    if (!grid || !grid->grid_data()) {
        // The flag is never cleared, so a renderer logs this once and not for each block of a
        // large edit.
        if (!noGridReported_)
            Log::Error(
                "WallRenderer {0}: no parent grid with cell data; blocks are placed at the renderer's origin",
                name());
        noGridReported_ = true;
        position = {};
        return false;
    }
    grid->toLocal2DPos(x, y, position);
    return true;
}

// Takes the longest-waiting pooled piece, else builds one. Material, the initial click box and
// onCreate apply only to a newly built piece, so changing those settings later does not pass
// through here for reused ones.
WallObjectZ* WallRenderer::Create(int32_t x, int32_t y) {
    while (!Pools.empty()) {
        WallObjectZ* piece = Pools.front().get();
        Pools.pop_front();
        // The pool holds handles, not ownership; a piece destroyed while waiting is dropped and
        // the next one tried.
        if (!piece) continue;
        // A piece freed by this resync may still be active (see Refresh).
        if (!piece->sceneObject()->activeSelf()) piece->sceneObject()->SetActive(true);
        piece->X = x;
        piece->Y = y;
        return piece;
    }
    engine::SceneObject* go = engine::SceneObject::Create("wall");
    go->layer(sceneObject()->layer());
    auto* sr = go->AddComponent<engine::SpriteRenderer>();
    auto* piece = go->AddComponent<WallObjectZ>();
    if (engine::Material* m = material.get()) sr->sharedMaterial(m);
    engine::Transform* t = go->transform();
    t->SetParent(transform(), true);
    // Scale and rotation are relative to the parent, so they are set after SetParent.
    t->localScale({1, 1, 1});
    t->localRotation(engine::Quaternion::identity());
    if (openCollider) piece->openCollider(true);
    piece->X = x;
    piece->Y = y;
    if (onCreate) {
        // A throwing hook is logged and the piece still returned; otherwise the edit would break
        // off with blocks left unpicked.
        try {
            onCreate(piece);
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
    return piece;
}

// Switches the piece off at once, unlike ResyncPool, which puts that off until the resync ends.
void WallRenderer::Free(WallObjectZ* sr) {
    if (!engine::IsAlive(sr)) return;
    sr->sceneObject()->SetActive(false);
    Pools.emplace_back(sr);
}

void WallRenderer::RecycleAll() {
    currents.Release([this](WallObjectZ* piece) { Free(piece); });
}

// A full resync frees every piece and takes most of them straight back: the
// freed pieces stay active meanwhile, and those left in the pool afterwards
// are switched off, so a piece kept through a resync never leaves the depth
// sort or its click box.
struct WallRenderer::ResyncPool {
    // Empties the map into the pool without deactivating anything. Create leaves an already active
    // piece as it is.
    explicit ResyncPool(WallRenderer& r) : renderer(r) {
        r.currents.Release([&r](WallObjectZ* piece) {
            if (engine::IsAlive(piece)) r.Pools.emplace_back(piece);
        });
    }
    // Runs when Refresh returns, after the last Repick, and also if an exception leaves it early,
    // so no unused piece stays visible.
    ~ResyncPool() {
        for (auto& h : renderer.Pools)
            if (WallObjectZ* piece = h.get(); piece && piece->sceneObject()->activeSelf())
                piece->sceneObject()->SetActive(false);
    }
    ResyncPool(const ResyncPool&) = delete;
    ResyncPool& operator=(const ResyncPool&) = delete;
    WallRenderer& renderer;
};

// Brings one index of a block in line with the wanted sprite: a standing piece is kept and only
// given the new sprite, a missing one is created, and a null sprite sends the piece to the pool.
void WallRenderer::SetValue(AssetType& at, WallAsset::Sprite* sprite, int32_t index) {
    if (index < 0 || index > 2) {
        Log::Error("WallRenderer.SetValue: piece index {0} outside 0..2; nothing changes", index);
        return;
    }
    const size_t i = size_t(index);
    if (sprite) {
        WallObjectZ* piece = at.srs[i].get();
        if (!piece) {
            piece = Create(at.x, at.y);
            at.srs[i] = piece;
        }
        at.assets[i] = WallAsset::SpriteRef(sprite);
        piece->SetSprite(&at, sprite, openCollider);
    } else if (WallObjectZ* piece = at.srs[i].get()) {
        at.assets[i] = nullptr;
        Free(piece);
        at.srs[i].reset();
    } else {
        // There is no live piece to free here, but the handle may still refer to a destroyed one,
        // so it is cleared too.
        at.assets[i] = nullptr;
        at.srs[i].reset();
    }
}

// Piece choice -------------------------------------------------------------------

bool WallRenderer::Steps(int32_t& w, int32_t& h, const char* op) {
    // Every edit that steps by the block size calls this before touching the map, so a failure
    // leaves the shown walls as they were. On false, w and h are not set.
    const WallAsset* set = asset.get();
    if (!set) {
        Log::Error("WallRenderer {0}.{1}: no wall set (asset); nothing changes", name(), op);
        return false;
    }
    if (!set->CheckSteps("WallRenderer")) return false;
    w = set->width;
    h = set->height;
    return true;
}

// Needs a set that Steps has just accepted, as `asset` is not checked again. For a 2 x 2 set, a
// block at (4, 0) with neighbours at (2, 0) and (6, 0) gets the x segment, no y segment and
// xSmallPier.
void WallRenderer::Repick(AssetType& at, int32_t w, int32_t h) {
    const WallAsset* set = asset.get();
    const int64_t x = at.x, y = at.y;
    auto has = [&](int64_t cx, int64_t cy) {
        // The range is checked before narrowing, since a cell outside it has no key of its own.
        return CellInRange(cx, cy) && currents.Has(CellKey(int32_t(cx), int32_t(cy)));
    };
    const bool right = has(x + w, y), left = has(x - w, y), up = has(x, y + h), down = has(x, y - h);
    // Each block draws only towards +x and +y; the join to a left or lower neighbour is drawn by
    // that neighbour, so no join is drawn twice.
    SetValue(at, right ? WallAsset::Usable(set->xWall) : nullptr, 1);
    SetValue(at, up ? WallAsset::Usable(set->yWall) : nullptr, 2);
    const WallAsset::SpriteRef* pier;
    // The order matters: a crossing with all four neighbours satisfies the first two tests and
    // takes xSmallPier. bigPier2 is only for a block whose sole neighbour is on the left; corners,
    // lone blocks and other ends fall to bigPier1.
    if (left && right)
        pier = &set->xSmallPier;
    else if (up && down)
        pier = &set->ySmallPier;
    else if (left && !right && !up && !down)
        pier = &set->bigPier2;
    else
        pier = &set->bigPier1;
    SetValue(at, WallAsset::Usable(*pier), 0);
    // Comes after all three picks because a piece's position includes the offset of the sprite it
    // now shows.
    at.UpdatePosition();
}

void WallRenderer::Repick(int32_t key, int32_t w, int32_t h) {
    // Touched keys may name empty cells or blocks removed later in the same edit; those are
    // skipped.
    if (AssetType* at = currents.TryGetValue(key)) Repick(*at, w, h);
}

// The set drops repeats while the vector keeps the order of first touch, so neighbouring blocks in
// one batch are not picked twice.
void WallRenderer::Touch(int64_t x, int64_t y) {
    if (!CellInRange(x, y)) return;
    const int32_t key = CellKey(int32_t(x), int32_t(y));
    if (touchedSet_.insert(key)) touched_.push_back(key);
}

void WallRenderer::TouchNeighbours(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Widened to 64 bits first, so a step over the edge is refused by Touch instead of wrapping to
    // another cell.
    Touch(int64_t(x) - w, y);
    Touch(x, int64_t(y) - h);
    Touch(int64_t(x) + w, y);
    Touch(x, int64_t(y) + h);
}

void WallRenderer::RepickTouched(int32_t w, int32_t h) {
    // Moved out first: a re-pick never touches more, but a throwing callback
    // must not leave the list filled for the next edit.
    std::vector<int32_t> keys;
    keys.swap(touched_);
    // The set must be emptied along with the list, or the next edit would take these keys as
    // already queued.
    touchedSet_.clear();
    for (int32_t key : keys) Repick(key, w, h);
    keys.clear();
    // Hands the emptied vector back so its capacity serves the next edit.
    touched_.swap(keys);
}

// Stores the record without any pieces; the caller must Repick it, and its neighbours, once all
// records of the edit are in.
WallRenderer::AssetType* WallRenderer::AddRecord(int32_t x, int32_t y) {
    if (!detail::CheckCell(x, y, "WallRenderer")) return nullptr;
    AssetType::Ref at = AssetType::Get(x, y);
    GetPosition(x, y, at->startPosition);
    try {
        // A duplicate shows up as an exception from Add, and the block already there is left
        // alone.
        currents.Add(at);
    } catch (const std::exception& e) {
        Log::Exception(e);
        Log::Error("重复添加:x:{0} y:{1}", at->x, at->y);
        // No free callback is needed: a fresh record has no pieces yet.
        AssetType::Free(at, nullptr);
        return nullptr;
    }
    return at.get();
}

// Turns block counts into cell extents: x = 10, cols = 3 and w = 2 end at 16, giving origins 10,
// 12 and 14. The callback may remove blocks, as ForShownInRect never calls it while walking the
// map.
template <class F>
void WallRenderer::ForBlocks(int32_t x, int32_t y, int32_t cols, int32_t rows, int32_t w, int32_t h, F&& f) {
    detail::ForShownInRect(currents.positionToAssets, x, int64_t(x) + int64_t(cols) * w, w, y,
                           int64_t(y) + int64_t(rows) * h, h, "WallRenderer", f);
}

// Edits --------------------------------------------------------------------------

void WallRenderer::Refresh(const CellKeySet& showPosition) {
    int32_t w, h;
    if (!Steps(w, h, "Refresh")) return;
    // Created only after Steps succeeds, since its constructor already takes down every shown
    // block.
    ResyncPool pool(*this);
    currents.positionToAssets.reserve(showPosition.size());
    for (int32_t key : showPosition) {
        int32_t x, y;
        SplitCellKey(key, x, y);
        AddRecord(x, y);
    }
    // A second pass, because a pick made while records are still being added would miss later
    // neighbours.
    currents.ForEach([&](AssetType* at) { Repick(*at, w, h); });
}

void WallRenderer::Refresh(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    int32_t w, h;
    if (!Steps(w, h, "Refresh")) return;
    ResyncPool pool(*this);
    // Sizes are cells here, and a partial last step still counts: x = 0, xSize = 5 and w = 2 give
    // origins 0, 2 and 4.
    detail::ForKeyRect(x, int64_t(x) + xSize, w, y, int64_t(y) + ySize, h, "WallRenderer",
                       [&](int32_t cx, int32_t cy) { AddRecord(cx, cy); });
    currents.ForEach([&](AssetType* at) { Repick(*at, w, h); });
}

// Picks the block and its four neighbours directly, without the touched list, so Move can call it
// between its own steps.
WallRenderer::AssetType* WallRenderer::Add(int32_t x, int32_t y) {
    int32_t w, h;
    if (!Steps(w, h, "Add")) return nullptr;
    AssetType* at = AddRecord(x, y);
    if (!at) return nullptr;
    Repick(*at, w, h);
    const int64_t lx = int64_t(x) - w, dy = int64_t(y) - h, rx = int64_t(x) + w, uy = int64_t(y) + h;
    if (CellInRange(lx, y)) Repick(CellKey(int32_t(lx), y), w, h);
    if (CellInRange(x, dy)) Repick(CellKey(x, int32_t(dy)), w, h);
    if (CellInRange(rx, y)) Repick(CellKey(int32_t(rx), y), w, h);
    if (CellInRange(x, uy)) Repick(CellKey(x, int32_t(uy)), w, h);
    return at;
}

void WallRenderer::Adds(const CellKeys& lists) {
    int32_t w, h;
    if (!Steps(w, h, "Adds")) return;
    for (int32_t key : lists) {
        int32_t x, y;
        SplitCellKey(key, x, y);
        // A refused or already shown origin changes nothing, so neither it nor its neighbours are
        // queued on its account.
        if (!AddRecord(x, y)) continue;
        Touch(x, y);
        TouchNeighbours(x, y, w, h);
    }
    RepickTouched(w, h);
}

// Queues the neighbours but does not pick them; the caller ends with RepickTouched. Passing touch
// = false leaves even the queueing to the caller.
void WallRenderer::RemoveBlock(int32_t x, int32_t y, int32_t w, int32_t h, bool touch) {
    // The local Ref keeps the record alive once the map has let go of it.
    AssetType::Ref at = currents.TryGetAndRemove(x, y);
    if (!at) return;
    AssetType::Free(at, [this](WallObjectZ* piece) { Free(piece); });
    if (touch) TouchNeighbours(x, y, w, h);
}

void WallRenderer::Remove(int32_t x, int32_t y) {
    int32_t w, h;
    if (!Steps(w, h, "Remove")) return;
    AssetType::Ref at = currents.TryGetAndRemove(x, y);
    if (!at) return;
    AssetType::Free(at, [this](WallObjectZ* piece) { Free(piece); });
    TouchNeighbours(x, y, w, h);
    RepickTouched(w, h);
}

void WallRenderer::Removes(const CellKeys& lists) {
    int32_t w, h;
    if (!Steps(w, h, "Removes")) return;
    for (int32_t key : lists) {
        int32_t x, y;
        SplitCellKey(key, x, y);
        // A queued neighbour may itself be removed further down the list; Repick then finds no
        // block and skips it.
        RemoveBlock(x, y, w, h, true);
    }
    RepickTouched(w, h);
}

void WallRenderer::Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    int32_t w, h;
    if (!Steps(w, h, "Remove")) return;
    ForBlocks(x, y, xSize, ySize, w, h, [&](int32_t cx, int32_t cy) { RemoveBlock(cx, cy, w, h, true); });
    RepickTouched(w, h);
}

void WallRenderer::Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) {
    int32_t w, h;
    if (!Steps(w, h, "Move")) return;
    // Read before the removal. With no source block, Add still places one at the destination, but
    // no old neighbours need a new pick.
    const bool had = currents.Has(sourceX, sourceY);
    // Removed before the Add, so a move onto the same cell is not refused as a duplicate.
    RemoveBlock(sourceX, sourceY, w, h, false);
    Add(dstX, dstY);
    if (!had) return;
    TouchNeighbours(sourceX, sourceY, w, h);
    RepickTouched(w, h);
}

// Hides only the pier, index 0; the segments stay visible. The rectangle form hides all three
// pieces.
void WallRenderer::SetEmpty(int32_t x, int32_t y) {
    if (AssetType* at = currents.TryGetValue(x, y)) at->Hide(0);
}

void WallRenderer::Recover(int32_t x, int32_t y) {
    if (AssetType* at = currents.TryGetValue(x, y)) at->Show(0);
}

void WallRenderer::SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    int32_t w, h;
    if (!Steps(w, h, "SetEmpty")) return;
    // Hidden blocks stay in the map, so their neighbours keep the sprites they had.
    ForBlocks(x, y, xSize, ySize, w, h, [&](int32_t cx, int32_t cy) {
        if (AssetType* at = currents.TryGetValue(cx, cy)) at->Hide();
    });
}

void WallRenderer::Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    int32_t w, h;
    if (!Steps(w, h, "Recover")) return;
    ForBlocks(x, y, xSize, ySize, w, h, [&](int32_t cx, int32_t cy) {
        if (AssetType* at = currents.TryGetValue(cx, cy)) at->Show();
    });
}

// Fills the whole target rectangle with new blocks, whichever source origins were shown. With
// isRot the sides swap: 3 x 1 blocks of a 2 x 2 set become 2 cells along x and 6 along y, that is
// 1 x 3 blocks.
void WallRenderer::MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                            int32_t newY) {
    int32_t w, h;
    if (!Steps(w, h, "MoveRect")) return;
    // All sources go first, so a target overlapping them finds its cells free. Cells touched by
    // both halves are picked once, at the end.
    ForBlocks(x, y, xSize, ySize, w, h, [&](int32_t cx, int32_t cy) { RemoveBlock(cx, cy, w, h, true); });
    const int64_t yEnd = int64_t(newY) + (isRot ? int64_t(xSize) * w : int64_t(ySize) * h);
    const int64_t xEnd = int64_t(newX) + (isRot ? int64_t(ySize) * h : int64_t(xSize) * w);
    detail::ForKeyRect(newX, xEnd, w, newY, yEnd, h, "WallRenderer", [&](int32_t cx, int32_t cy) {
        if (!AddRecord(cx, cy)) return;
        Touch(cx, cy);
        TouchNeighbours(cx, cy, w, h);
    });
    RepickTouched(w, h);
}

// For a 2 x 2 block at (4, 4), cell (4, 4) gives false, (5, 5) gives true with (4, 4), and (6, 4)
// gives true with (-1, -1). A cell that is no origin costs a walk over all blocks.
bool WallRenderer::CheckPosition(int32_t x, int32_t y, int32_t& nx, int32_t& ny) {
    if (currents.Has(x, y)) {
        nx = x;
        ny = y;
        return false;
    }
    nx = -1;
    ny = -1;
    const WallAsset* set = asset.get();
    if (!set || !set->CheckSteps("WallRenderer.CheckPosition")) return true;
    const int64_t w = set->width, h = set->height;
    bool found = false;
    currents.ForEach([&](AssetType* at) {
        // ForEach cannot be stopped, so the flag keeps the first covering block in map order.
        if (found) return;
        if (x >= at->x && x < at->x + w && y >= at->y && y < at->y + h) {
            nx = at->x;
            ny = at->y;
            found = true;
        }
    });
    return true;
}

// The build-in drop --------------------------------------------------------------

namespace {

// Holds the record by Ref but the piece by handle, so the drop does not keep a destroyed piece
// alive. `index` is where the piece stood in its block.
struct DropPiece {
    WallRenderer::AssetType::Ref block;
    engine::Handle<WallObjectZ> piece;
    size_t index = 0;
};

// The piece's renderer while the piece still belongs to its block and the
// block to the renderer: a piece freed during the drop may already stand in
// another block.
engine::SpriteRenderer* StillShown(WallRenderer* owner, const DropPiece& p) {
    if (!owner) return nullptr;
    WallObjectZ* piece = p.piece.get();
    if (!piece || p.block->srs[p.index].get() != piece) return nullptr;
    // Compares the record itself, not just its key, because another block may have been added at
    // that origin since the drop began.
    return owner->currents.TryGetValue(p.block->key()) == p.block.get() ? piece->sr.get() : nullptr;
}

}  // namespace

// Pieces sharing an origin coordinate form one group, x if isX, else y. With blocks at y = 0, 2
// and 4 and isReverse set, the groups run 4, 2, 0.
void WallRenderer::BeginAnim(std::function<void()> onEnd) {
    // The comparator is a std::function because the order is chosen at run time, while a map's
    // type is fixed.
    std::map<int32_t, std::vector<DropPiece>, std::function<bool(int32_t, int32_t)>> byKey(
        isReverse ? std::function<bool(int32_t, int32_t)>(IntIComparer())
                  : std::function<bool(int32_t, int32_t)>(std::less<int32_t>()));
    currents.ForEach([&](AssetType* at) {
        auto& group = byKey[isX ? at->x : at->y];
        for (size_t i = 0; i < 3; ++i)
            if (at->srs[i]) group.push_back({AssetType::Ref(at), at->srs[i], i});
    });
    std::vector<std::vector<DropPiece>> groups;
    groups.reserve(byKey.size());
    // Flattens the map in key order; the groups are moved out, so byKey is not usable afterwards.
    for (auto& [k, g] : byKey) groups.push_back(std::move(g));
    // A piece comes to rest where it stands when its group starts.
    StartCoroutine(DropIn(engine::Handle<WallRenderer>(this), std::move(groups), distance, time, waittime,
                          std::move(onEnd), &StillShown, [](const DropPiece&, engine::SpriteRenderer* sr) {
                              return sr->transform()->position();
                          }));
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWallRenderer) {
    using BF::WallObjectZ;
    using BF::WallRenderer;
    using AT = WallRenderer::AssetType;
    // The lambdas pick one overload of Hide and Show; scripts get the whole-block forms, not those
    // taking an index.
    rt::Class<AT>(m, "BF.WallRenderer+AssetType")
        .Field("sortPos", &AT::sortPos)
        .Field("startPosition", &AT::startPosition)
        .Field("x", &AT::x)
        .Field("y", &AT::y)
        .Method("UpdatePosition", &AT::UpdatePosition)
        .Method("SetZ", &AT::SetZ)
        .Method(
            "Hide", +[](AT& a) { a.Hide(); })
        .Method(
            "Show", +[](AT& a) { a.Show(); });
    engine::ComponentClass<WallObjectZ>(m, "BF.WallObjectZ")
        .Base<engine::Behaviour>()
        .Field("X", &WallObjectZ::X)
        .Field("Y", &WallObjectZ::Y)
        .Field("sprite", &WallObjectZ::sprite)
        .Method(
            "GetSprite", +[](WallObjectZ& w) { return w.sprite; })
        .Method(
            "get_openCollider", +[](WallObjectZ& w) { return w.openCollider(); })
        .Method(
            "set_openCollider", +[](WallObjectZ& w, bool v) { w.openCollider(v); });
    engine::ComponentClass<WallRenderer>(m, "BF.WallRenderer")
        .Base<engine::Behaviour>()
        .Field("parent", &WallRenderer::parent)
        .Field("asset", &WallRenderer::asset)
        .Field("material", &WallRenderer::material)
        .Field("customData", &WallRenderer::customData)
        .Field("openCollider", &WallRenderer::openCollider)
        .Field("isX", &WallRenderer::isX)
        .Field("isReverse", &WallRenderer::isReverse)
        .Field("distance", &WallRenderer::distance)
        .Field("time", &WallRenderer::time)
        .Field("waittime", &WallRenderer::waittime)
        .Method("Init", &WallRenderer::Init)
        // The creation hook as a delegate taking the new piece (null clears it).
        .Method(
            "set_onCreate",
            +[](WallRenderer& r, const rt::Ref<rt::Delegate>& d) {
                if (!d) {
                    r.onCreate = nullptr;
                    return;
                }
                // The delegate is captured by value, so the hook keeps it alive until it is
                // replaced or cleared.
                r.onCreate = [d](WallObjectZ* piece) { d->Call(engine::Handle<WallObjectZ>(piece)); };
            })
        .Method(
            "Get", +[](WallRenderer& r, int32_t x, int32_t y) { return AT::Ref(r.Get(x, y)); })
        .Method("Has", &WallRenderer::Has)
        .Method("RecycleAll", &WallRenderer::RecycleAll)
        .Method(
            "Refresh",
            +[](WallRenderer& r, const rt::ListOf<int32_t>& keys) { r.Refresh(BF::ToKeySet(keys)); })
        .Method(
            "Refresh",
            +[](WallRenderer& r, int32_t x, int32_t y, int32_t xs, int32_t ys) { r.Refresh(x, y, xs, ys); })
        .Method(
            "Add", +[](WallRenderer& r, int32_t x, int32_t y) { return AT::Ref(r.Add(x, y)); })
        .Method(
            "Adds", +[](WallRenderer& r, const rt::ListOf<int32_t>& keys) { r.Adds(BF::ToKeys(keys)); })
        .Method(
            "Remove", +[](WallRenderer& r, int32_t x, int32_t y) { r.Remove(x, y); })
        .Method(
            "Removes", +[](WallRenderer& r, const rt::ListOf<int32_t>& keys) { r.Removes(BF::ToKeys(keys)); })
        .Method(
            "Remove",
            +[](WallRenderer& r, int32_t x, int32_t y, int32_t xs, int32_t ys) { r.Remove(x, y, xs, ys); })
        .Method("Move", &WallRenderer::Move)
        .Method(
            "SetEmpty", +[](WallRenderer& r, int32_t x, int32_t y) { r.SetEmpty(x, y); })
        .Method(
            "Recover", +[](WallRenderer& r, int32_t x, int32_t y) { r.Recover(x, y); })
        .Method(
            "SetEmpty",
            +[](WallRenderer& r, int32_t x, int32_t y, int32_t xs, int32_t ys) { r.SetEmpty(x, y, xs, ys); })
        .Method(
            "Recover",
            +[](WallRenderer& r, int32_t x, int32_t y, int32_t xs, int32_t ys) { r.Recover(x, y, xs, ys); })
        .Method("MoveRect", &WallRenderer::MoveRect)
        .Method("RefreshPosition", &WallRenderer::RefreshPosition)
        // CheckPosition's covering origin as a pair; (x, y) itself when it is an origin.
        .Method(
            "CheckPosition",
            +[](WallRenderer& r, int32_t x, int32_t y) {
                engine::Vector2Int v;
                // The bool result is dropped, so scripts recognise a cell covered by no block by
                // (-1, -1).
                r.CheckPosition(x, y, v.x, v.y);
                return v;
            })
        .Method(
            "BeginAnim", +[](WallRenderer& r, const rt::Ref<rt::Delegate>& onEnd) {
                r.BeginAnim(BF::DelegateAction(onEnd));
            });
}
