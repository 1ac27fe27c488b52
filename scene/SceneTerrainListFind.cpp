// The terrain list's nearest-fit search. The rings around p are the search
// order; a candidate cell belongs to the terrain that contains it, and the
// footprint is tested there. With terrains that do not overlap, each
// terrain's fit map (bit (x, y) set when the footprint from (x, y) lies on
// free cells) is built word by word and searched row by row for the first
// ring that holds a fit, so a blocked terrain costs a few thousand word
// operations instead of a footprint test per cell.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/log/Log.h"
#include "grids/diamond/DimaondGridData.h"
#include "scene/SceneTerrainList.h"

namespace BF {

namespace {

// 64 cells from cell index b of a bit layer's storage, low bit first.
uint64_t Read64(const std::vector<uint8_t>& bytes, uint64_t b) {
    const size_t at = size_t(b >> 3);
    const unsigned sh = unsigned(b & 7);
    uint64_t lo = 0;
    if (at + 8 <= bytes.size())
        std::memcpy(&lo, bytes.data() + at, 8);
    else
        for (size_t i = 0; at + i < bytes.size() && i < 8; ++i) lo |= uint64_t(bytes[at + i]) << (8 * i);
    uint64_t v = lo >> sh;
    if (sh && at + 8 < bytes.size()) v |= uint64_t(bytes[at + 8]) << (64 - sh);
    return v;
}

uint64_t RangeMask(int64_t k, int64_t a, int64_t b) {
    const int64_t lo = std::max<int64_t>(a - 64 * k, 0), hi = std::min<int64_t>(b - 64 * k, 63);
    if (lo > hi) return 0;
    const uint64_t upper = hi == 63 ? ~uint64_t(0) : ((uint64_t(1) << (hi + 1)) - 1);
    return upper & ~((uint64_t(1) << lo) - 1);
}

// Lowest / highest set bit of a row in [a, b] (clipped to [0, n)), or -1.
int64_t LowestIn(const uint64_t* row, int64_t n, int64_t a, int64_t b) {
    a = std::max<int64_t>(a, 0), b = std::min<int64_t>(b, n - 1);
    if (a > b) return -1;
    for (int64_t k = a >> 6; k <= (b >> 6); ++k)
        if (uint64_t w = row[k] & RangeMask(k, a, b)) return 64 * k + std::countr_zero(w);
    return -1;
}
int64_t HighestIn(const uint64_t* row, int64_t n, int64_t a, int64_t b) {
    a = std::max<int64_t>(a, 0), b = std::min<int64_t>(b, n - 1);
    if (a > b) return -1;
    for (int64_t k = b >> 6; k >= (a >> 6); --k)
        if (uint64_t w = row[k] & RangeMask(k, a, b)) return 64 * k + 63 - std::countl_zero(w);
    return -1;
}

// A place in the ring walk: the ring, then the side (lower row, upper row,
// left column, right column), then x or y along it.
struct Key {
    int64_t ring = std::numeric_limits<int64_t>::max(), side = 0, along = 0;
    int64_t x = 0, y = 0;
    bool operator<(const Key& o) const {
        return ring != o.ring ? ring < o.ring : side != o.side ? side < o.side : along < o.along;
    }
};

// The fit map of a bit layer for a sx x sy footprint: W words a row.
void BuildFit(const detail::BitLayer& layer, int64_t sx, int64_t sy, std::vector<uint64_t>& fit) {
    const int64_t w = layer.xCount, h = layer.yCount, W = (w + 63) / 64;
    fit.assign(size_t(W * h), 0);
    const uint64_t lastMask = (w % 64) ? ((uint64_t(1) << (w % 64)) - 1) : ~uint64_t(0);
    for (int64_t y = 0; y < h; ++y) {
        uint64_t* row = fit.data() + y * W;
        bool any = false;
        for (int64_t k = 0; k < W; ++k) {
            row[k] = Read64(layer.bytes, uint64_t(y * w + 64 * k));
            if (k == W - 1) row[k] &= lastMask;
            any |= row[k] != 0;
        }
        if (!any) continue;
        // Bit x keeps the AND of cells [x, x + sx): doubling shifts.
        for (int64_t cover = 1; cover < sx;) {
            const int64_t s = std::min(cover, sx - cover), ws = s >> 6, bs = s & 63;
            for (int64_t k = 0; k < W; ++k) {
                uint64_t shifted = k + ws < W ? row[k + ws] >> bs : 0;
                if (bs && k + ws + 1 < W) shifted |= row[k + ws + 1] << (64 - bs);
                row[k] &= shifted;
            }
            cover += s;
        }
    }
    for (int64_t cover = 1; cover < sy;) {
        const int64_t s = std::min(cover, sy - cover);
        for (int64_t y = 0; y < h; ++y) {
            uint64_t* row = fit.data() + y * W;
            if (y + s < h) {
                const uint64_t* up = fit.data() + (y + s) * W;
                for (int64_t k = 0; k < W; ++k) row[k] &= up[k];
            } else {
                std::fill(row, row + W, 0);
            }
        }
        cover += s;
    }
}

// The first fit in ring order around (px, py), rings 1 to radius, in a fit
// map of w x h cells (coordinates local to the map).
Key FirstFit(const std::vector<uint64_t>& fit, int64_t w, int64_t h, int64_t px, int64_t py, int64_t radius) {
    const int64_t W = (w + 63) / 64;
    const auto row = [&](int64_t y) { return fit.data() + y * W; };
    // The smallest ring holding a fit: in a row dy away, fits within dy of px
    // lie on ring dy, the others on ring |x - px|.
    int64_t best = std::numeric_limits<int64_t>::max();
    const int64_t dy0 = std::max<int64_t>({0, -py, py - (h - 1)});
    for (int64_t dy = dy0; dy <= best && dy <= radius; ++dy) {
        const int64_t ys[2] = {py - dy, py + dy};
        if (ys[0] < 0 && ys[1] >= h) break;
        for (int i = 0; i < (dy == 0 ? 1 : 2); ++i) {
            const int64_t y = ys[i];
            if (y < 0 || y >= h) continue;
            const uint64_t* r = row(y);
            if (dy > 0 && LowestIn(r, w, px - dy, px + dy) >= 0) {
                best = std::min(best, dy);
                continue;
            }
            // Ring 0 (p itself) is not part of the walk.
            const int64_t near = dy > 0 ? dy : 0;
            const int64_t left = HighestIn(r, w, 0, px - near - 1);
            if (left >= 0) best = std::min(best, px - left);
            const int64_t right = LowestIn(r, w, px + near + 1, w - 1);
            if (right >= 0) best = std::min(best, right - px);
        }
    }
    Key k;
    if (best > radius) return k;
    const int64_t r = best;
    for (int side = 0; side < 2; ++side) {
        const int64_t y = side == 0 ? py - r : py + r;
        if (y < 0 || y >= h) continue;
        const int64_t x = LowestIn(row(y), w, px - r, px + r);
        if (x >= 0) return {r, side, x, x, y};
    }
    for (int side = 2; side < 4; ++side) {
        const int64_t x = side == 2 ? px - r : px + r;
        if (x < 0 || x >= w) continue;
        const int64_t ya = std::max<int64_t>(py - r + 1, 0), yb = std::min<int64_t>(py + r - 1, h - 1);
        for (int64_t y = ya; y <= yb; ++y)
            if ((row(y)[x >> 6] >> (x & 63)) & 1) return {r, side, y, x, y};
    }
    return k;
}

bool FootprintRefused(engine::Vector2Int size) {
    if (size.x >= 1 && size.y >= 1) return false;
    Log::Error("SceneTerrainList.FindCanPlace: footprint {0}x{1} is below one cell, nothing searched", size.x,
               size.y);
    return true;
}

}  // namespace

rt::Ref<IDiamondGrid> SceneTerrainList::PlaceLayer(const Terrain& t) {
    SceneDiamond* sd = t.terrain.get();
    if (!sd) return nullptr;
    if (rt::Ref<IDiamondGrid> g = sd->currentPlace()) return g;
    IDiamondData* data = sd->grid_data();
    return data && data->Count() > 0 ? data->GetGridByType(0) : nullptr;
}

bool SceneTerrainList::Fits(const Terrain& t, int64_t x, int64_t y, engine::Vector2Int size) const {
    rt::Ref<IDiamondGrid> g = PlaceLayer(t);
    const int64_t lx = x - t.startX, ly = y - t.startY;
    if (!g || lx < INT32_MIN || lx > INT32_MAX || ly < INT32_MIN || ly > INT32_MAX) return false;
    return g->isAll1(int32_t(lx), int32_t(ly), size.x, size.y);
}

int64_t SceneTerrainList::SearchRadius(engine::Vector2Int p) const {
    // From p to the farthest edge of the bounds, on whichever side it lies.
    return std::max<int64_t>(
        {int64_t(xMax) - p.x, int64_t(p.x) - xMin, int64_t(yMax) - p.y, int64_t(p.y) - yMin});
}

bool SceneTerrainList::FindCanPlace(engine::Vector2Int p, engine::Vector2Int size, engine::Vector2Int& pos) {
    if (FootprintRefused(size)) return false;
    if (TerrainRef t = Find(p); t && Fits(*t, p.x, p.y, size)) {
        pos = p;
        return true;
    }
    bool found = false;
    engine::Vector2Int at;
    if (!FindCanPlaceByMaps(p, size, SearchRadius(p), found, at)) return FindCanPlaceByWalk(p, size, pos);
    if (found) pos = at;
    return found;
}

bool SceneTerrainList::FindCanPlaceByMaps(engine::Vector2Int p, engine::Vector2Int size, int64_t radius,
                                          bool& found, engine::Vector2Int& pos) {
    std::vector<const Terrain*> active;
    for (const TerrainRef& t : scenes)
        if (t->active && t->terrain) active.push_back(t.get());
    // Overlapping terrains make a candidate's terrain depend on the walk.
    for (size_t i = 0; i < active.size(); ++i)
        for (size_t j = i + 1; j < active.size(); ++j) {
            const Size &a = active[i]->size, &b = active[j]->size;
            if (a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax) return false;
        }
    Key best;
    for (const Terrain* t : active) {
        rt::Ref<IDiamondGrid> g = PlaceLayer(*t);
        const auto* bits = dynamic_cast<const detail::BitLayer*>(g.get());
        if (!g) continue;
        if (!bits || int64_t(bits->bytes.size()) * 8 < int64_t(g->xCount) * g->yCount) return false;
        if (g->xCount <= 0 || g->yCount <= 0 || size.x > g->xCount || size.y > g->yCount) continue;
        // Candidates are the terrain's own cells; the map reaches no further.
        const Size& s = t->size;
        const int64_t w = std::min<int64_t>(g->xCount, int64_t(s.xMax) - t->startX);
        const int64_t h = std::min<int64_t>(g->yCount, int64_t(s.yMax) - t->startY);
        // A layer whose counts changed since Init: the walk answers.
        if (w != g->xCount || h != g->yCount) return false;
        BuildFit(*bits, size.x, size.y, fit_);
        Key k =
            FirstFit(fit_, g->xCount, g->yCount, int64_t(p.x) - t->startX, int64_t(p.y) - t->startY, radius);
        if (k.ring == std::numeric_limits<int64_t>::max()) continue;
        k.along += k.side < 2 ? t->startX : t->startY;
        k.x += t->startX, k.y += t->startY;
        if (k < best) best = k;
    }
    found = best.ring != std::numeric_limits<int64_t>::max();
    if (found) pos = {int32_t(best.x), int32_t(best.y)};
    return true;
}

bool SceneTerrainList::FindCanPlaceByWalk(engine::Vector2Int p, engine::Vector2Int size,
                                          engine::Vector2Int& pos) {
    if (FootprintRefused(size)) return false;
    if (TerrainRef t = Find(p); t && Fits(*t, p.x, p.y, size)) {
        pos = p;
        return true;
    }
    const int64_t px = p.x, py = p.y, radius = SearchRadius(p);
    const Terrain* last = nullptr;
    const auto test = [&](int64_t x, int64_t y) {
        if (x < xMin || x > xMax || y < yMin || y > yMax) return false;
        // The previous candidate's terrain while it holds the cell.
        if (!last || !last->Contaion(int32_t(x), int32_t(y))) {
            TerrainRef t = Find(int32_t(x), int32_t(y));
            last = t.get();
        }
        if (!last || !Fits(*last, x, y, size)) return false;
        pos = {int32_t(x), int32_t(y)};
        return true;
    };
    // Rings that lie wholly outside the bounds hold no candidate.
    const int64_t first =
        std::max<int64_t>({1, int64_t(xMin) - px, px - xMax, int64_t(yMin) - py, py - yMax});
    for (int64_t i = first; i <= radius; ++i) {
        const int64_t xa = std::max<int64_t>(px - i, xMin), xb = std::min<int64_t>(px + i, xMax);
        for (const int64_t y : {py - i, py + i}) {
            if (y < yMin || y > yMax) continue;
            for (int64_t x = xa; x <= xb; ++x)
                if (test(x, y)) return true;
        }
        const int64_t ya = std::max<int64_t>(py - i + 1, yMin), yb = std::min<int64_t>(py + i - 1, yMax);
        for (const int64_t x : {px - i, px + i}) {
            if (x < xMin || x > xMax) continue;
            for (int64_t y = ya; y <= yb; ++y)
                if (test(x, y)) return true;
        }
    }
    return false;
}

}  // namespace BF
