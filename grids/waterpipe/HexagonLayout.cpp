/*
 * Keeps a grid of one byte per cell and puts pooled piece objects on its cells. Cell access goes
 * through Slot, which tests against the storage rather than the counts, since the counts can be
 * set on their own; Reset brings the two back together. Pieces travel between two containers:
 * Create takes one from Pools or clones the template and appends it to objs, and DestroyHexagon
 * puts it back deactivated.
 */
#include "grids/waterpipe/HexagonLayout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/log/Log.h"
#include "engine/content/Template.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/hexagon/HexmapInfo2.h"

namespace BF {

// ---- HexagonLayout::Data

int64_t HexagonLayout::Data::Slot(int32_t x, int32_t y) const {
    // Widened to 64 bits so that large coordinates cannot overflow before the range test. With
    // xCount 4, cell (1, 2) is byte 1 + 2 * 4 = 9.
    const int64_t i = int64_t(x) + int64_t(y) * xCount;
    return i >= 0 && i < int64_t(bytes.Count()) ? i : -1;
}

uint8_t HexagonLayout::Data::GetByte(int32_t x, int32_t y) const {
    const int64_t i = Slot(x, y);
    return i < 0 ? 0 : bytes.Span()[size_t(i)];
}

void HexagonLayout::Data::Set(int32_t x, int32_t y, uint8_t value) {
    const int64_t i = Slot(x, y);
    if (i >= 0) bytes.Span()[size_t(i)] = value;
}

void HexagonLayout::Data::Reset(int32_t x, int32_t y) {
    // The product is taken in 64 bits, so counts such as 65536 x 65536 are refused here instead of
    // wrapping to 0.
    if (x < 0 || y < 0 || int64_t(x) * y > INT32_MAX)
        throw std::out_of_range("HexagonLayout.Data.Reset: " + std::to_string(x) + " x " + std::to_string(y) +
                                " cells");
    const int32_t oldX = xCount, oldY = yCount;
    const rt::ArrayOf<uint8_t> old = bytes;
    auto fresh = rt::ArrayOf<uint8_t>::New(size_t(int64_t(x) * y));
    xCount = x;
    yCount = y;
    if (old) {
        const std::span<uint8_t> from = old.Span(), to = fresh.Span();
        // The sizes are compared as well, because xCount and yCount may have been changed without
        // a new allocation.
        if (oldX == x && oldY == y && from.size() == to.size()) {
            if (!to.empty()) std::memcpy(to.data(), from.data(), to.size());
        } else {
            // Cells keep their coordinates, not their byte positions, so the overlap is copied
            // cell by cell. From 4 x 3 to 3 x 5, cell (1, 2) moves from byte 9 to byte 7, and
            // column 3 is dropped.
            const int32_t w = std::min(oldX, x), h = std::min(oldY, y);
            for (int32_t j = 0; j < h; ++j)
                for (int32_t i = 0; i < w; ++i) {
                    const int64_t src = int64_t(i) + int64_t(j) * oldX;
                    if (src < int64_t(from.size())) to[size_t(i + int64_t(j) * x)] = from[size_t(src)];
                }
        }
    }
    bytes = fresh;
}

namespace {
// The rows the storage holds: the counts may claim more than was allocated,
// and cells past the storage are never written.
int32_t RowsHeld(int32_t xCount, int32_t yCount, size_t bytes) {
    if (xCount <= 0 || yCount <= 0) return 0;
    // Rounds up so that a partly stored last row counts: 10 bytes at xCount 4 give (10 + 3) / 4 =
    // 3 rows, capped by yCount.
    return int32_t(std::min<int64_t>(yCount, (int64_t(bytes) + xCount - 1) / xCount));
}
}  // namespace

// Each cell takes the byte dx columns to its right, so a positive dx shifts the content left: with
// dx 1 a row 5 6 7 8 becomes 6 7 8 0.
void HexagonLayout::Data::MoveX(int32_t dx) {
    if (!bytes) return;
    // Reads come from a copy, because with a negative dx a cell's source would already be
    // overwritten.
    const std::vector<uint8_t> old(bytes.Span().begin(), bytes.Span().end());
    const int32_t rows = RowsHeld(xCount, yCount, old.size());
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < xCount; ++x) {
            const int64_t sx = int64_t(x) + dx;
            const int64_t src = sx + int64_t(y) * xCount;
            // sx is tested against the row first; the linear index alone would pull in bytes of
            // the row next to it.
            const uint8_t v = sx >= 0 && sx < xCount && src < int64_t(old.size()) ? old[size_t(src)] : 0;
            Set(x, y, v);
        }
}

// Same scheme along y: each row takes the row dy further down, so dy 1 moves the content towards
// row 0 and empties the last row.
void HexagonLayout::Data::MoveY(int32_t dy) {
    if (!bytes) return;
    const std::vector<uint8_t> old(bytes.Span().begin(), bytes.Span().end());
    const int32_t rows = RowsHeld(xCount, yCount, old.size());
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < xCount; ++x) {
            const int64_t sy = int64_t(y) + dy;
            const int64_t src = x + sy * xCount;
            const uint8_t v = sy >= 0 && sy < yCount && src < int64_t(old.size()) ? old[size_t(src)] : 0;
            Set(x, y, v);
        }
}

// The copy gets an array of its own, so later edits of the grid do not reach it. The update checks
// of the editor classes compare against such a copy.
rt::Ref<IHexagonData> HexagonLayout::Data::Clone() const {
    auto c = rt::New<Data>();
    c->offset = offset;
    c->xCount = xCount;
    c->yCount = yCount;
    if (bytes) {
        c->bytes = rt::ArrayOf<uint8_t>::New(bytes.Count());
        if (bytes.Count()) std::memcpy(c->bytes.Span().data(), bytes.Span().data(), bytes.Count());
    }
    return c;
}

// A null or differently typed argument fails the cast and gives false. offset takes no part, so
// grids that differ only in offset are equal. The byte counts are compared first, which keeps
// memcmp inside both arrays.
bool HexagonLayout::Data::Equals(const IHexagonData* other) const {
    const auto* o = dynamic_cast<const Data*>(other);
    if (!o || o->xCount != xCount || o->yCount != yCount || o->bytes.Count() != bytes.Count()) return false;
    return bytes.Count() == 0 || std::memcmp(o->bytes.Span().data(), bytes.Span().data(), bytes.Count()) == 0;
}

void HexagonLayout::Data::ForEach(const std::function<bool(int32_t, int32_t, uint8_t)>& callback) const {
    for (int32_t y = 0; y < yCount; ++y)
        for (int32_t x = 0; x < xCount; ++x)
            if (!callback(x, y, GetByte(x, y))) return;
}

// ---- HexagonLayout

rt::Ref<IHexmapInfo> HexagonLayout::Hexmap() const {
    return HexmapInfo2::Get(0);
}

WaterPipeSet* HexagonLayout::Editor_set() {
    if (!_editor_set) _editor_set = GetChild<WaterPipeSet>("参数", -0.004f);
    return _editor_set.get();
}

// ---- WaterPipeSet

HexagonObject* WaterPipeSet::Create(int32_t x, int32_t y, uint8_t mask, WaterPipeAsset::DirTypeInfo& index) {
    const rt::Ref<WaterPipeAsset::Data> entry = index.Find(mask);
    if (!entry) {
        Log::Error("WaterPipeSet.Create: no piece covers the openings {0} at ({1},{2})", int32_t(mask), x, y);
        return nullptr;
    }
    HexagonLayout* l = layout.get();
    const engine::Vector3 at = l ? l->toWorldPos(x, y) : engine::Vector3();
    return Create(entry->index, x, y, entry->dir, at);
}

HexagonObject* WaterPipeSet::Create(int32_t index, int32_t x, int32_t y, uint8_t dir,
                                    engine::Vector3 worldPos) {
    HexagonObject* piece = nullptr;
    // Handles whose object is gone give null; they are dropped until a live piece turns up or the
    // pool is empty.
    while (!piece && !Pools.empty()) {
        piece = Pools.front().get();
        Pools.pop_front();
    }
    if (!piece) {
        const engine::SceneObject* original = asset.get();
        if (!original) {
            Log::Error("WaterPipeSet.Create: {0} has no piece template", name());
            return nullptr;
        }
        engine::SceneObject* go = engine::Instantiate(original, transform(), false);
        if (!go) return nullptr;
        go->layer(sceneObject()->layer());
        engine::Transform* t = go->transform();
        t->localPosition(engine::Vector3());
        t->localRotation(engine::Quaternion::identity());
        t->localScale(engine::Vector3::one());
        piece = go->GetComponent<HexagonObject>();
        if (!piece) {
            Log::Error("WaterPipeSet.Create: the piece template {0} has no HexagonObject", original->name());
            engine::Object::Destroy(go);
            return nullptr;
        }
    }
    piece->sceneObject()->SetActive(true);
    // The piece is not in objs yet, so if typeIndex throws it goes back to the pool here;
    // otherwise no container would hold it.
    try {
        piece->typeIndex(index);
    } catch (...) {
        DestroyHexagon(piece);
        throw;
    }
    piece->SetDirection(dir);
    piece->SetPosition(x, y, worldPos);
    objs.emplace_back(piece);
    return piece;
}

void WaterPipeSet::DestroyHexagon(HexagonObject* piece) {
    if (!piece) return;
    // A piece returned by hand is still in objs and comes back again with
    // ReleaseHexagon: pooled twice, it would be handed to two cells. Pooled
    // pieces are inactive, so only those are looked for.
    if (!piece->sceneObject()->activeSelf())
        for (const engine::Handle<HexagonObject>& h : Pools)
            if (h.get() == piece) return;
    Pools.emplace_back(piece);
    piece->sceneObject()->SetActive(false);
}

void WaterPipeSet::DestroyHexagonList(std::vector<engine::Handle<HexagonObject>>& list) {
    for (const engine::Handle<HexagonObject>& h : list) DestroyHexagon(h.get());
    list.clear();
}

}  // namespace BF
