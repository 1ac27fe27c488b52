/*
 * Keeps ground blocks in a map from packed cell key to shown tile, once with a sprite renderer per
 * block and once with a batched record per block. Single edits check the cell range and the key,
 * then change the map. Rectangle edits walk block origins through WayBlocks, and MoveRect works
 * out the final key set and leaves the change to Refresh. The sprite form updates its renderers at
 * once, while the batched form changes records and marks itself dirty, so RefreshNow builds the
 * batches later.
 */
#include "tilerender/WayRandomRenderer.h"

#include <unordered_set>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"
#include "tilerender/WRBase.h"
#include "tilerender/WayRegistration.h"

namespace BF {

// Blocks ----------------------------------------------------------------------

bool WayBlocks::IsOrigin(int32_t cx, int32_t cy, int32_t x, int32_t y, int32_t xSize, int32_t ySize,
                         int32_t sizeX, int32_t sizeY) {
    // Without this test a block size of 0 would reach the remainder below and divide by zero.
    if (sizeX <= 0 || sizeY <= 0 || xSize <= 0 || ySize <= 0) return false;
    // Differences are taken in 64 bits because two distant int32 values can overflow when
    // subtracted.
    const int64_t dx = int64_t(cx) - x, dy = int64_t(cy) - y;
    // With a rectangle at (4, 4) of 2 × 1 blocks sized 3 × 3, the origins are (4, 4) and (7, 4).
    // Cell (5, 4) fails the remainder, and (10, 4) fails since 6 is not below 6.
    return dx >= 0 && dy >= 0 && dx < int64_t(xSize) * sizeX && dy < int64_t(ySize) * sizeY &&
           dx % sizeX == 0 && dy % sizeY == 0;
}

// Trims a half-open range to the valid cells and returns false when none is left. The step must be
// positive, which Span has tested before ForEach gets here.
bool WayBlocks::Clip(int64_t& start, int64_t& end, int32_t step, const char* what) {
    bool clipped = false;
    if (start < kCellMin) {
        // The start moves up by whole steps, rounded up, so the remaining origins stay on the same
        // block grid. With step 3, -32770 becomes -32767, not -32768.
        start += (kCellMin - start + step - 1) / step * step;
        clipped = true;
    }
    // The end is exclusive, so the limit is one past the last valid cell and that cell can still
    // be visited.
    if (end > int64_t(kCellMax) + 1) {
        end = int64_t(kCellMax) + 1;
        clipped = true;
    }
    if (clipped)
        Log::Error("{0}: the rectangle reaches outside -32768..32767; those block origins are refused", what);
    return start < end;
}

namespace {

// The whole list tested before any change: shown keys and repeats raise.
template <class M>
void TestNewKeys(const M& map, const CellKeys& lists) {
    // Collects the keys met so far, so the list {5, 5} raises at its second 5 even when 5 is not
    // shown yet.
    std::unordered_set<int32_t> seen;
    for (int32_t key : lists)
        if (map.contains(key) || !seen.insert(key).second) detail::ThrowDuplicateKey(key);
}

}  // namespace

// Sprite form -----------------------------------------------------------------

void WayRandomRenderer::SetPosition(int32_t x, int32_t y, engine::SpriteRenderer* sr) {
    // Temp is static and shared by all instances, so it starts from zero for each tile and carries
    // nothing over from the last one.
    Temp = engine::Vector3(0, 0, 0);
    WayCells::Position(parent.get(), x, y, Temp, true, noGridReported_, "WayRandomRenderer");
    WayRandomAsset* a = asset.get();
    if (!a) {
        // The flag limits the error to one per renderer. The sprite is cleared each time, so a
        // moved tile does not keep its former variant.
        if (!noAssetReported_)
            Log::Error("WayRandomRenderer {0}: no ground set (asset); blocks show nothing", name());
        noAssetReported_ = true;
        sr->sprite(nullptr);
        return;
    }
    a->Set(sr, x, y, Temp);
}

// Callers must rule out a shown key first: the renderer has already been taken from Create when
// the map is asked to accept the key.
void WayRandomRenderer::AddTile(int32_t key, int32_t x, int32_t y) {
    engine::SpriteRenderer* sr = WayRendererBase::Create();
    sprites.Add(key, Tile(sr));
    SetPosition(x, y, sr);
}

void WayRandomRenderer::Add(int32_t x, int32_t y) {
    if (!detail::CheckCell(x, y, "WayRandomRenderer")) return;
    const int32_t key = Key(x, y);
    if (sprites.contains(key)) detail::ThrowDuplicateKey(key);
    AddTile(key, x, y);
}

void WayRandomRenderer::Adds(const CellKeys& lists) {
    TestNewKeys(sprites, lists);
    for (int32_t key : lists) {
        int32_t x, y;
        SplitKey(key, x, y);
        AddTile(key, x, y);
    }
}

// An origin that is not shown is passed over silently, as it is in the list and rectangle forms.
void WayRandomRenderer::Remove(int32_t x, int32_t y) {
    if (!detail::CheckCell(x, y, "WayRandomRenderer")) return;
    Tile t;
    if (sprites.Remove(Key(x, y), t)) Free(t.get());
}

void WayRandomRenderer::Removes(const CellKeys& lists) {
    for (int32_t key : lists) {
        Tile t;
        if (sprites.Remove(key, t)) Free(t.get());
    }
}

// ForEach yields only origins inside the key range, so no cell check is needed here. From x = 0
// with xSize 2 and sizeX 3 it visits columns 0 and 3.
void WayRandomRenderer::Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    WayBlocks::ForEach(x, y, xSize, ySize, sizeX, sizeY, [&](int32_t cx, int32_t cy) {
        Tile t;
        if (sprites.Remove(Key(cx, cy), t)) Free(t.get());
    });
}

// Moves the same renderer to a new key. All checks come before the first change: a missing source
// is only logged, while a taken target raises. Moving an origin onto itself is allowed and places
// it again.
void WayRandomRenderer::Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) {
    if (!detail::CheckCell(sourceX, sourceY, "WayRandomRenderer") ||
        !detail::CheckCell(dstX, dstY, "WayRandomRenderer"))
        return;
    const int32_t from = Key(sourceX, sourceY), to = Key(dstX, dstY);
    if (!sprites.contains(from)) {
        Log::Error("Move sourceX:{0} sourceY:{1} dstX:{2} dstY:{3}", sourceX, sourceY, dstX, dstY);
        return;
    }
    if (to != from && sprites.contains(to)) detail::ThrowDuplicateKey(to);
    Tile t;
    sprites.Remove(from, t);
    sprites.Add(to, t);
    // A null renderer still moves with its key; only the display step is skipped.
    if (engine::SpriteRenderer* sr = t.get()) {
        // Shown at once at its new place, also when a fall had hidden it.
        sr->enabled(true);
        SetPosition(dstX, dstY, sr);
    }
}

void WayRandomRenderer::SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    WayBlocks::ForEach(x, y, xSize, ySize, sizeX, sizeY,
                       [&](int32_t cx, int32_t cy) { WayRendererBase::SetEmpty(cx, cy); });
}

void WayRandomRenderer::Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    WayBlocks::ForEach(x, y, xSize, ySize, sizeX, sizeY,
                       [&](int32_t cx, int32_t cy) { WayRendererBase::Recover(cx, cy); });
}

void WayRandomRenderer::MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX,
                                 int32_t newY) {
    // No tile is carried across. Every block of the new rectangle is shown, even if its old
    // counterpart was not, and isRot swaps the counts, so 3 × 2 blocks become 2 × 3. Origins lying
    // in both rectangles keep their tiles.
    Refresh(WayBlocks::MoveRectKeys(sprites, isRot, x, y, xSize, ySize, newX, newY, sizeX, sizeY,
                                    "WayRandomRenderer"));
}

// Makes the shown keys equal to the given set by removing the surplus and adding what is missing.
// Keys already shown are left untouched, so a changed asset does not reach them through this call.
void WayRandomRenderer::Refresh(const CellKeySet& shows) {
    // Keys are gathered first, because removing them inside ForEach would change the map while it
    // is being walked.
    std::vector<int32_t> gone;
    sprites.ForEach([&](int32_t key, Tile&) {
        if (!shows.contains(key)) gone.push_back(key);
    });
    for (int32_t key : gone) {
        Tile t;
        sprites.Remove(key, t);
        Free(t.get());
    }
    for (int32_t key : shows) {
        if (sprites.contains(key)) continue;
        int32_t x, y;
        SplitKey(key, x, y);
        AddTile(key, x, y);
    }
}

void WayRandomShow::Refresh() {
    // Being a set, it folds repeated positions into one, so a repeat in the list raises no
    // duplicate error.
    CellKeySet keys;
    for (size_t i = 0; i < showPositions.Count(); ++i) {
        const engine::Vector2Int p = showPositions[i];
        if (detail::CheckCell(p.x, p.y, "WayRandomShow")) keys.insert(Key(p.x, p.y));
    }
    WayRandomRenderer::Refresh(keys);
}

// Batched form ----------------------------------------------------------------

SpriteSR::Renderer* WayRandomRenderer2::Create(int32_t key, int32_t x, int32_t y) {
    Record* r = Record::Create();
    // Until the map accepts the record nothing else owns it, so a failed add has to release it
    // here or it would leak.
    try {
        sprites.Add(key, r);
    } catch (...) {
        r->Release();
        throw;
    }
    WayRandomAsset::SpriteInfo* info = nullptr;
    if (WayRandomAsset* a = asset.get()) {
        info = a->GetInfo(x, y);
    } else {
        if (!noAssetReported_)
            Log::Error("WayRandomRenderer2 {0}: no ground set (asset); blocks show nothing", name());
        noAssetReported_ = true;
    }
    engine::Vector3 p(0, 0, 0);
    WayCells::Position(parent.get(), x, y, p, true, noGridReported_, "WayRandomRenderer2");
    // Without a variant the record still stays in the map with a position, so the origin counts as
    // shown.
    if (info) {
        kept_.try_emplace(info, rt::Ref<WayRandomAsset::SpriteInfo>(info));
        r->customObject(info);
        r->sprite(info->sprite.get());
        p.x += info->offset.x;
        p.y += info->offset.y;
    }
    // Depth comes from the final y, variant offset included, and replaces the one in p: a y of 250
    // gives 0.25.
    r->localPosition = engine::Vector3(p.x, p.y, 0.001f * p.y);
    return r;
}

void WayRandomRenderer2::RefreshNow() {
    // A pending refresh is cancelled first, so the changes built here are not built a second time.
    CancelRefresh();
    RecoverySpriteSR();
    // The callbacks are made once and kept. They read material and the record when called, so
    // later changes to these are picked up.
    if (!getSpriteSR_) {
        getSpriteSR_ = [this](int32_t index, Record* r) {
            SpriteSR* b = GetOrCreate(index);
            b->Init(r->sprite()->texture(), material.get());
            return b;
        };
        getSpriteSize_ = [](Record* r) {
            // A record with no variant has a null link; the cast then yields null and the size is
            // zero.
            auto* info = dynamic_cast<WayRandomAsset::SpriteInfo*>(r->customObject());
            return info ? info->size : engine::Vector2(0, 0);
        };
    }
    // The order is chosen anew at each build, so switching to a set with another needSorted takes
    // effect. With no set, the sprite order is used.
    WayRandomAsset* a = asset.get();
    Build(a && a->needSorted ? SpriteSR::SortLocalPositionY() : SpriteSR::SortSpriteInstance(), getSpriteSR_,
          getSpriteSize_);
}

// Gives back the reference the map held. Marking dirty is left to the caller, so an edit of many
// keys does it once at the end.
bool WayRandomRenderer2::RemoveKey(int32_t key) {
    Record* r = nullptr;
    if (!sprites.Remove(key, r)) return false;
    r->Release();
    // kept_ does not count records per variant, so variants are let go only when no record is
    // left.
    if (sprites.empty()) kept_.clear();
    return true;
}

void WayRandomRenderer2::Clear() {
    WSRendererBase::Clear();
    // Tested after the base has cleared, so variants are dropped only if no record can still link
    // to them.
    if (sprites.empty()) kept_.clear();
}

void WayRandomRenderer2::Add(int32_t x, int32_t y) {
    if (!detail::CheckCell(x, y, "WayRandomRenderer2")) return;
    const int32_t key = CellKey(x, y);
    if (sprites.contains(key)) detail::ThrowDuplicateKey(key);
    Create(key, x, y);
    SetDirty();
}

void WayRandomRenderer2::Adds(const CellKeys& lists) {
    TestNewKeys(sprites, lists);
    for (int32_t key : lists) {
        int32_t x, y;
        SplitCellKey(key, x, y);
        Create(key, x, y);
    }
    SetDirty();
}

void WayRandomRenderer2::Remove(int32_t x, int32_t y) {
    // A refused cell also goes on to SetDirty, whereas Add returns early.
    if (detail::CheckCell(x, y, "WayRandomRenderer2")) RemoveKey(CellKey(x, y));
    SetDirty();  // also when the origin was not shown
}

void WayRandomRenderer2::Removes(const CellKeys& lists) {
    for (int32_t key : lists) RemoveKey(key);
    SetDirty();
}

void WayRandomRenderer2::Remove(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    WayBlocks::ForEach(
        x, y, xSize, ySize, sizeX, sizeY, [&](int32_t cx, int32_t cy) { RemoveKey(CellKey(cx, cy)); },
        "WayRandomRenderer2");
    SetDirty();
}

void WayRandomRenderer2::Move(int32_t sourceX, int32_t sourceY, int32_t dstX, int32_t dstY) {
    if (!detail::CheckCell(sourceX, sourceY, "WayRandomRenderer2") ||
        !detail::CheckCell(dstX, dstY, "WayRandomRenderer2"))
        return;
    const int32_t from = CellKey(sourceX, sourceY), to = CellKey(dstX, dstY);
    if (!sprites.contains(from)) {
        Log::Error("Move sourceX:{0} sourceY:{1} dstX:{2} dstY:{3}", sourceX, sourceY, dstX, dstY);
        return;
    }
    if (to != from && sprites.contains(to)) detail::ThrowDuplicateKey(to);
    // The old record goes before the new one is made; otherwise a move onto the same cell would
    // hit its own key. The variant is picked again for the target.
    RemoveKey(from);
    Create(to, dstX, dstY);
    SetDirty();
}

void WayRandomRenderer2::SetEmpty(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    WayBlocks::ForEach(
        x, y, xSize, ySize, sizeX, sizeY,
        [&](int32_t cx, int32_t cy) {
            // The record is only switched off and keeps its key, so an Add on a hidden origin
            // still raises. Recover switches it on again.
            if (Record** r = sprites.find(CellKey(cx, cy))) (*r)->enabled(false);
        },
        "WayRandomRenderer2");
    SetDirty();
}

void WayRandomRenderer2::Recover(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    WayBlocks::ForEach(
        x, y, xSize, ySize, sizeX, sizeY,
        [&](int32_t cx, int32_t cy) {
            if (Record** r = sprites.find(CellKey(cx, cy))) (*r)->enabled(true);
        },
        "WayRandomRenderer2");
    SetDirty();
}

void WayRandomRenderer2::MoveRect(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize,
                                  int32_t newX, int32_t newY) {
    Refresh(WayBlocks::MoveRectKeys(sprites, isRot, x, y, xSize, ySize, newX, newY, sizeX, sizeY,
                                    "WayRandomRenderer2"));
}

void WayRandomRenderer2::Refresh(const CellKeySet& shows) {
    std::vector<int32_t> gone;
    sprites.ForEach([&](int32_t key, Record*&) {
        if (!shows.contains(key)) gone.push_back(key);
    });
    // Same comparison as in the sprite form, but the final SetDirty runs even when the two sets
    // already match.
    for (int32_t key : gone) RemoveKey(key);
    for (int32_t key : shows) {
        if (sprites.contains(key)) continue;
        int32_t x, y;
        SplitCellKey(key, x, y);
        Create(key, x, y);
    }
    SetDirty();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWayRandomRenderers) {
    using BF::WayRandomRenderer;
    using BF::WayRandomRenderer2;
    using BF::WayRandomShow;
    // The interface comes first, since the classes below name it in Implements. Its edit methods
    // are registered there, so the classes list little beyond their own fields.
    BF::RegisterIWRandomRenderer(m);
    engine::ComponentClass<WayRandomRenderer>(m, "BF.WayRandomRenderer")
        .Base<BF::WayRendererBase>()
        .Implements<BF::IWRandomRenderer>()
        .Field("asset", &WayRandomRenderer::asset)
        .Field("sizeX", &WayRandomRenderer::sizeX)
        .Field("sizeY", &WayRandomRenderer::sizeY);
    engine::ComponentClass<WayRandomShow>(m, "BF.WayRandomShow")
        .Base<WayRandomRenderer>()
        .Field("showPositions", &WayRandomShow::showPositions)
        .Method(
            "Refresh", +[](WayRandomShow& s) { s.Refresh(); });
    engine::ComponentClass<WayRandomRenderer2>(m, "BF.WayRandomRenderer2")
        .Base<BF::WSRendererBase>()
        .Implements<BF::IWRandomRenderer>()
        .Field("asset", &WayRandomRenderer2::asset)
        .Field("sizeX", &WayRandomRenderer2::sizeX)
        .Field("sizeY", &WayRandomRenderer2::sizeY);
}
