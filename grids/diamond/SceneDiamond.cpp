/*
 * Keeps a terrain's placement children in reusable slots, sets up and resets its grid layers,
 * passes walking queries to a path-finding task, and searches for the nearest place where a
 * footprint fits. InitAStar has to run before the resets and queries: it provides the live layers,
 * their source copies, the wall layer and the task, and without them those methods only warn and
 * return a neutral answer. A reset brings a whole layer back to its starting state and then has
 * the registered children stamp it again. The footprint search reads layer 0 directly and has a
 * word-wise form and a plain walk, which share one ring order.
 */
#include "grids/diamond/SceneDiamond.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/log/Log.h"
#include "engine/objects/Transform.h"
#include "runtime/TypeErrors.h"

namespace BF {

// ---- the child registry

void SceneDiamond::AddChild(const rt::Ref<ISDChild>& child, const std::function<void()>& onOk) {
    if (!child) {
        Log::Error("SceneDiamond.AddChild: no child");
        return;
    }
    const int64_t key = child->oid();
    if (childIndex_.count(key)) {
        Log::Error("SceneDiamond Child AddChild:{0}重复!", key);
        return;
    }
    // A freed slot is used before the vector grows, last freed first: after slots 2 and then 5 are
    // freed, the next child lands in 5.
    size_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        slots_[slot] = {key, child};
    } else {
        slot = slots_.size();
        slots_.push_back({key, child});
    }
    childIndex_.emplace(key, slot);
    // Runs once slot and index both hold the child, so the callback may already walk the registry
    // or remove the child again.
    if (onOk) onOk();
}

bool SceneDiamond::RemoveChild(const ISDChild& child) {
    auto it = childIndex_.find(child.oid());
    if (it == childIndex_.end()) {
        Log::Error("SceneDiamond Child RemoveChild 移除失败!");
        return false;
    }
    const size_t slot = it->second;
    childIndex_.erase(it);
    rt::Ref<ISDChild> gone = std::move(slots_[slot].child);  // released after the registry is consistent
    // The slot is emptied, not erased, because childIndex_ stores positions in the vector and
    // these must not shift.
    slots_[slot] = {};
    freeSlots_.push_back(slot);
    return true;
}

void SceneDiamond::ForEachChild(const std::function<void(ISDChild&)>& action) const {
    // The count is taken up front, so children appended by action are not visited; the second test
    // in the loop covers a registry that action has emptied.
    const size_t n = slots_.size();
    for (size_t i = 0; i < n && i < slots_.size(); ++i) {
        // A counted reference of its own keeps the child alive when action removes it, and
        // indexing anew each round survives a reallocation of slots_.
        rt::Ref<ISDChild> c = slots_[i].child;
        if (c) action(*c);
    }
}

// ---- layers and the path-finding task

engine::Vector2Int SceneDiamond::worldToIndex(engine::Vector3 worldPos, int32_t type) const {
    return localPositionToIndex(transform()->InverseTransformPoint(worldPos), type);
}

void SceneDiamond::InitAStar(IBuildParent* parent) {
    IDiamondData* data = grid_data();
    if (!data) {
        Log::Error("SceneDiamond.InitAStar: grid '{0}' has no layers, nothing set up", name());
        return;
    }
    // A damaged stored scene may lack a layer: both are checked before
    // anything changes.
    rt::Ref<IDiamondGrid> walk, place;
    for (int32_t type : {0, 1}) {
        rt::Ref<IDiamondGrid> g = type < data->Count() ? data->GetGridByType(type) : rt::Ref<IDiamondGrid>();
        if (!g) {
            Log::Error("SceneDiamond.InitAStar: no layer {0} in grid '{1}', nothing set up", type, name());
            return;
        }
        (type == 0 ? place : walk) = g;
    }
    const engine::Vector3 world = transform()->position();
    const engine::Vector2 source = engine::Vector2{world.x, world.y} + data->posOffset;
    rt::Ref<DiamondInfo> diamond = Diamond();

    // Run again over the same layers, the live layers hold the children's
    // stamps: the source copies taken the first time stay the truth.
    const auto keeps = [](const rt::Ref<IDiamondGrid>& live, const rt::Ref<IDiamondGrid>& was,
                          const rt::Ref<IDiamondGrid>& src) {
        // A source copy is kept only if the live layer is still the same object and size and
        // multiple agree with the copy.
        return src && was.get() == live.get() && src->size() == live->size() &&
               src->multiple == live->multiple;
    };
    // Must be read before currentAStar is assigned below, or the walking layer would be compared
    // with itself and always count as the same.
    const bool keepFind = keeps(walk, currentAStar, sourceAStar);
    const bool keepPlace = keeps(place, _current_place_, source_place);
    currentAStar = walk;

    AStartFindTaskArgs args;
    args.parent = parent;
    args.sceneDiamond = this;
    // This clones the live layer, so on a second run the task's grid already carries the
    // children's stamps.
    args.walkGrid = currentAStar->Clone();
    args.sourcePosition = source;
    args.diamond = diamond;
    // The task copies them while it is made.
    std::vector<SceneDiamondPort> plainPorts;
    plainPorts.reserve(ports.Count());
    for (size_t i = 0; i < ports.Count(); ++i) plainPorts.push_back(ports[i].Plain());
    args.ports = &plainPorts;
    args.pnodes = pnodes;
    if (startFindTask) startFindTask->Release();
    startFindTask = AStartFindTaskFactory::Create(args);

    if (!keepFind) sourceAStar = currentAStar->Clone();
    currentAStar->appent = rt::Object(sourceAStar);
    center_offset = (diamond->xDir2 + diamond->yDir2) * diamond->GetSize(sourceAStar->multiple) * 0.5f;

    _current_place_ = place;
    if (!keepPlace) source_place = _current_place_->Clone();
    _current_place_->appent = rt::Object(source_place);
    // The wall layer is made anew on each run, even when the source copies are kept, so earlier
    // wall stamps are absent until they are applied again.
    find2Grid_ = _current_place_->CreateSize();
}

void SceneDiamond::ResetReplace() {
    if (!_current_place_ || !source_place) {
        Log::Warning("SceneDiamond.ResetReplace before InitAStar: nothing to reset");
        return;
    }
    // The copy overwrites all stamps in one go, so it has to come before the children's turn;
    // afterwards it would erase what they had just applied.
    _current_place_->CopyFrom(*source_place);
    ForEachChild([](ISDChild& c) { c.ResetPlaceNow(); });
}

void SceneDiamond::ResetFind() {
    if (!currentAStar || !sourceAStar) {
        Log::Warning("SceneDiamond.ResetFind before InitAStar: nothing to reset");
        return;
    }
    currentAStar->CopyFrom(*sourceAStar);
    ForEachChild([](ISDChild& c) { c.ResetFindNow(); });
}

void SceneDiamond::ResetFind2() {
    if (!find2Grid_) {
        Log::Warning("SceneDiamond.ResetFind2 before InitAStar: nothing to reset");
        return;
    }
    find2Grid_->SetAllFalse();
    ForEachChild([](ISDChild& c) { c.ResetFind2Now(); });
}

bool SceneDiamond::IsScope(engine::Vector2 pos) {
    if (!startFindTask) {
        Log::Warning("SceneDiamond.IsScope before InitAStar: no path-finding task");
        return false;
    }
    // Needed only as an output argument; the caller learns whether the point maps to a cell, not
    // which one.
    engine::Vector2Int cell;
    return startFindTask->ToPathFindPoint(pos, cell);
}

engine::Vector2 SceneDiamond::FindNearWalkPoint(engine::Vector2 start) {
    if (!startFindTask) {
        Log::Warning("SceneDiamond.FindNearWalkPoint before InitAStar: no path-finding task");
        return start;
    }
    return startFindTask->FindNearWalkPoint(start);
}

bool SceneDiamond::isCanWalker(engine::Vector2 position) {
    if (!startFindTask) {
        Log::Warning("SceneDiamond.isCanWalker before InitAStar: no path-finding task");
        return false;
    }
    return startFindTask->isCanWalker(position);
}

engine::Vector2 SceneDiamond::RandomWalker() {
    if (!startFindTask) {
        Log::Warning("SceneDiamond.RandomWalker before InitAStar: no path-finding task");
        return {};
    }
    return startFindTask->RandomWalker();
}

int32_t SceneDiamond::next_p2(int32_t a) {
    // 1 << 30 is the largest power of two an int32 holds, so a larger value is refused before the
    // shift could overflow.
    if (a > (1 << 30))
        throw rt::ArgumentOutOfRangeException("next_p2: no int32 power of two reaches " + std::to_string(a));
    // Doubles until a is reached: 5 goes through 1, 2, 4 and gives 8, while 1, 0 and negative
    // values give 1.
    int32_t r = 1;
    while (r < a) r <<= 1;
    return r;
}

void SceneDiamond::OnAfterRestore() {
    DiamondSceneGrid::OnAfterRestore();
    // A document without ports (or with a null list) leaves none.
    if (!ports) ports = rt::ListOf<Port>::New();
}

// Copies the ids one by one into a plain vector, so the result shares no list with the stored port
// and later edits there do not reach it.
SceneDiamondPort SceneDiamond::Port::Plain() const {
    SceneDiamondPort p;
    p.linkIndex = linkIndex;
    p.position = position;
    p.linkSceneIds.reserve(linkSceneIds.Count());
    for (size_t i = 0; i < linkSceneIds.Count(); ++i) p.linkSceneIds.push_back(linkSceneIds[i]);
    return p;
}

void SceneDiamond::OnDestroy() {
    // The task is moved into a local first, so code called back during Release does not find it in
    // the member.
    if (rt::Ref<IAStartFindTask> task = std::move(startFindTask)) task->Release();
    onWalkerChange.Release();
    // Emptied first, released after: a child's end never meets a half-empty registry.
    std::vector<Slot> gone = std::move(slots_);
    slots_.clear();
    freeSlots_.clear();
    childIndex_.clear();
    // The local list of children outlives this call, so references held only there are dropped
    // after the base class has finished its own teardown.
    DiamondSceneGrid::OnDestroy();
}

// ---- FindCanPlace

namespace {

// True means refused: 0x3 is turned away, 1x1 passes. Both searches then return false with pos
// untouched.
bool FootprintRefused(engine::Vector2Int size) {
    if (size.x >= 1 && size.y >= 1) return false;
    Log::Error("SceneDiamond.FindCanPlace: footprint {0}x{1} is below one cell, nothing searched", size.x,
               size.y);
    return true;
}

}  // namespace

// Tests p itself and then ring after ring outwards, returning at the first fit. Distance is
// therefore the larger of the x and y offsets, and ties go to the order within a ring.
bool SceneDiamond::FindCanPlaceByWalk(engine::Vector2Int p, engine::Vector2Int size,
                                      engine::Vector2Int& pos) const {
    if (FootprintRefused(size)) return false;
    rt::Ref<IDiamondGrid> place = Layer(0);
    if (place->isAll1(p.x, p.y, size.x, size.y)) {
        pos = p;
        return true;
    }
    // The rings around p (lower row, upper row, left column, right column,
    // each ascending), clipped to the candidates [0, xCount] x [0, yCount]:
    // the walk starts at the first ring touching them.
    const int64_t xCount = place->xCount, yCount = place->yCount, px = p.x, py = p.y;
    // The last ring is d, the one reaching the farthest candidate. With xCount 10, yCount 8 and p
    // at (-3, 4), d is 10 + 3 = 13 and first is 3, so rings 1 and 2, which miss the grid, are
    // skipped.
    const int64_t d = std::max({xCount - px, px, yCount - py, py});
    const int64_t first = std::max<int64_t>({1, -px, px - xCount, -py, py - yCount});
    const IDiamondGrid& layer = *place;
    // Writes pos only on a fit, so a failed search leaves the caller's value alone.
    const auto fits = [&](int64_t x, int64_t y) {
        if (!layer.isAll1(int32_t(x), int32_t(y), size.x, size.y)) return false;
        pos = {int32_t(x), int32_t(y)};
        return true;
    };
    for (int64_t r = first; r <= d; ++r) {
        const int64_t x0 = px - r, x1 = px + r, y0 = py - r, y1 = py + r;
        const int64_t xa = std::max<int64_t>(x0, 0), xb = std::min(x1, xCount);
        for (const int64_t y : {y0, y1}) {
            if (y < 0 || y > yCount) continue;
            for (int64_t x = xa; x <= xb; ++x)
                if (fits(x, y)) return true;
        }
        // The corners were covered by the two rows, so the columns stop one cell short at each end
        // and no candidate is tested twice.
        const int64_t ya = std::max<int64_t>(y0 + 1, 0), yb = std::min(y1 - 1, yCount);
        for (const int64_t x : {x0, x1}) {
            if (x < 0 || x > xCount) continue;
            for (int64_t y = ya; y <= yb; ++y)
                if (fits(x, y)) return true;
        }
    }
    return false;
}

namespace {

// 64 cells of a bit layer from cell index b (bit b of the storage), low bit first.
uint64_t Read64(const std::vector<uint8_t>& bytes, uint64_t b) {
    // Splits the bit index into byte and shift: b = 21 starts at byte 2 and drops 5 bits.
    const size_t at = size_t(b >> 3);
    const unsigned sh = unsigned(b & 7);
    uint64_t lo = 0;
    if (at + 8 <= bytes.size()) {
        // Relies on little-endian byte order, where this copy gives the same word as the byte-wise
        // branch below.
        std::memcpy(&lo, bytes.data() + at, 8);
    } else {
        // Close to the end of the storage the remaining bytes are gathered singly, and cells past
        // the end read as 0.
        for (size_t i = 0; at + i < bytes.size() && i < 8; ++i) lo |= uint64_t(bytes[at + i]) << (8 * i);
    }
    uint64_t v = lo >> sh;
    // The shift leaves the top sh bits empty, and they come from the ninth byte. A shift of 0 is
    // excluded because shifting by 64 is undefined.
    if (sh && at + 8 < bytes.size()) v |= uint64_t(bytes[at + 8]) << (64 - sh);
    return v;
}

// A row of W words: bits [a, b] (inclusive, 0 <= a <= b).
uint64_t RangeMask(int64_t k, int64_t a, int64_t b) {
    // Converts the range to bits of word k and clips it: for a = 60 and b = 70, word 0 gets bits
    // 60 to 63 and word 1 gets bits 0 to 6.
    const int64_t lo = std::max<int64_t>(a - 64 * k, 0), hi = std::min<int64_t>(b - 64 * k, 63);
    if (lo > hi) return 0;
    // With hi at 63 the general formula would shift by 64, which is undefined, so the full mask is
    // given directly.
    const uint64_t upper = hi == 63 ? ~uint64_t(0) : ((uint64_t(1) << (hi + 1)) - 1);
    return upper & ~((uint64_t(1) << lo) - 1);
}

// Lowest set bit of the row in [a, b], or -1.
int64_t LowestIn(const uint64_t* row, int64_t a, int64_t b) {
    if (a > b) return -1;
    // The first word with a masked hit decides: lowest bit 3 in word 1 gives 64 + 3 = 67.
    for (int64_t k = a >> 6; k <= (b >> 6); ++k)
        if (uint64_t w = row[k] & RangeMask(k, a, b)) return 64 * k + std::countr_zero(w);
    return -1;
}

// Highest set bit of the row in [a, b], or -1.
int64_t HighestIn(const uint64_t* row, int64_t a, int64_t b) {
    if (a > b) return -1;
    // Walks the words downwards. Leading zeros count from bit 63, so 4 of them in word 1 give 64 +
    // 63 - 4 = 123.
    for (int64_t k = b >> 6; k >= (a >> 6); --k)
        if (uint64_t w = row[k] & RangeMask(k, a, b)) return 64 * k + 63 - std::countl_zero(w);
    return -1;
}

}  // namespace

// Builds a bitmap of all cells where the footprint fits, finds the nearest ring holding one, and
// then picks the cell on that ring. The bitmap lives in the member fitRows_, so calls on one grid
// must not overlap.
bool SceneDiamond::FindCanPlace(engine::Vector2Int p, engine::Vector2Int size, engine::Vector2Int& pos) {
    rt::Ref<IDiamondGrid> place = Layer(0);
    const auto* bits = dynamic_cast<const DimaondGridData::Grid*>(place.get());
    if (FootprintRefused(size)) return false;
    // Only the bit layer takes the word-wise search; anything else walks
    // the rings candidate by candidate.
    if (!bits) return FindCanPlaceByWalk(p, size, pos);
    if (place->isAll1(p.x, p.y, size.x, size.y)) {
        pos = p;
        return true;
    }
    const int64_t xCount = place->xCount, yCount = place->yCount;
    if (size.x > xCount || size.y > yCount) return false;
    // Words per row, rounded up: 100 cells take (100 + 63) / 64 = 2.
    const int64_t W = (xCount + 63) / 64;
    // Storage too short for all cells goes to the walk, since Read64 would report the absent cells
    // as 0.
    if (int64_t(bits->bytes.size()) * 8 < xCount * yCount) return FindCanPlaceByWalk(p, size, pos);

    // fit bit (x, y): the footprint from (x, y) lies on set cells only.
    fitRows_.assign(size_t(W * yCount), 0);
    uint64_t* fit = fitRows_.data();
    // The layer packs its rows without padding, so a row's last word may also pick up cells of the
    // next row, and this mask drops them. With xCount 100 it keeps bits 0 to 35.
    const uint64_t lastMask = (xCount % 64) ? ((uint64_t(1) << (xCount % 64)) - 1) : ~uint64_t(0);
    for (int64_t y = 0; y < yCount; ++y) {
        uint64_t* row = fit + y * W;
        bool any = false;
        for (int64_t k = 0; k < W; ++k) {
            row[k] = Read64(bits->bytes, uint64_t(y * xCount + 64 * k));
            if (k == W - 1) row[k] &= lastMask;
            any |= row[k] != 0;
        }
        // ANDing cannot set a bit, so an empty row is already final.
        if (!any) continue;
        // Across: bit x keeps the AND of cells [x, x + size.x).
        for (int64_t cover = 1; cover < size.x;) {
            // The covered width doubles until the last step, which is cut to the remainder: size.x
            // 5 takes steps 1, 2 and 1, so cover runs 1, 2, 4, 5. Cells covered twice do not
            // matter to an AND.
            const int64_t s = std::min<int64_t>(cover, size.x - cover), ws = s >> 6, bs = s & 63;
            for (int64_t k = 0; k < W; ++k) {
                // Ascending k allows this to work in place, because word k reads only itself and
                // later words, still unchanged in this round. Words past the row's end count as 0,
                // so a footprint crossing the right edge never fits.
                uint64_t shifted = k + ws < W ? row[k + ws] >> bs : 0;
                if (bs && k + ws + 1 < W) shifted |= row[k + ws + 1] << (64 - bs);
                row[k] &= shifted;
            }
            cover += s;
        }
    }
    // Up: row y keeps the AND of rows [y, y + size.y).
    for (int64_t cover = 1; cover < size.y;) {
        const int64_t s = std::min<int64_t>(cover, size.y - cover);
        for (int64_t y = 0; y < yCount; ++y) {
            uint64_t* row = fit + y * W;
            // Ascending y matters for the same reason: row y + s must still hold its value from
            // the previous round.
            if (y + s < yCount) {
                const uint64_t* up = fit + (y + s) * W;
                for (int64_t k = 0; k < W; ++k) row[k] &= up[k];
            } else {
                // From here the footprint would reach past the last row, so no start in this row
                // can fit.
                std::fill(row, row + W, 0);
            }
        }
        cover += s;
    }

    // The smallest ring (Chebyshev distance from p) that holds a fit. In a
    // row dy away, fits with |x - px| <= dy lie on ring dy; the others on
    // ring |x - px|.
    const int64_t px = p.x, py = p.y;
    const int64_t d = std::max({xCount - px, px, yCount - py, py});
    int64_t best = INT64_MAX;
    // Starts at the layer's nearest row when p lies outside, and stops once dy exceeds best, since
    // a row dy away holds no cell closer than dy.
    for (int64_t dy = std::max<int64_t>({0, -py, py - (yCount - 1)}); dy <= best; ++dy) {
        const int64_t ys[2] = {py - dy, py + dy};
        if (ys[0] < 0 && ys[1] >= yCount) break;
        // At dy 0 both entries name the same row, so it is looked at once.
        for (int i = 0; i < (dy == 0 ? 1 : 2); ++i) {
            const int64_t y = ys[i];
            if (y < 0 || y >= yCount) continue;
            const uint64_t* row = fit + y * W;
            const int64_t a = std::max<int64_t>(px - dy, 0), b = std::min<int64_t>(px + dy, xCount - 1);
            if (a <= b && LowestIn(row, a, b) >= 0) {
                best = std::min(best, dy);
                continue;
            }
            // Nothing fits in the middle span, so only the closest fit on each side counts. With
            // px 10 and dy 2, a fit at x 5 means ring 5 and one at x 14 means ring 4.
            const int64_t left = HighestIn(row, 0, std::min<int64_t>(px - dy - 1, xCount - 1));
            if (left >= 0) best = std::min(best, px - left);
            const int64_t right = LowestIn(row, std::max<int64_t>(px + dy + 1, 0), xCount - 1);
            if (right >= 0) best = std::min(best, right - px);
        }
    }
    // INT64_MAX means no fit at all. Ring 0 was settled by the direct test of p, and d limits the
    // distance as in the walk.
    if (best == INT64_MAX || best < 1 || best > d) return false;

    // The first fit of ring `best` in the walk's order: the lower row, the
    // upper row, the left column, the right column, each ascending.
    const int64_t r = best;
    for (const int64_t y : {py - r, py + r}) {
        if (y < 0 || y >= yCount) continue;
        const int64_t x =
            LowestIn(fit + y * W, std::max<int64_t>(px - r, 0), std::min<int64_t>(px + r, xCount - 1));
        if (x >= 0) {
            pos = {int32_t(x), int32_t(y)};
            return true;
        }
    }
    for (const int64_t x : {px - r, px + r}) {
        if (x < 0 || x >= xCount) continue;
        // The word index is x >> 6 and the bit x & 63, so column 70 is bit 6 of word 1.
        for (int64_t y = std::max<int64_t>(py - r + 1, 0); y <= std::min<int64_t>(py + r - 1, yCount - 1);
             ++y)
            if ((fit[y * W + (x >> 6)] >> (x & 63)) & 1) {
                pos = {int32_t(x), int32_t(y)};
                return true;
            }
    }
    return false;
}

}  // namespace BF
