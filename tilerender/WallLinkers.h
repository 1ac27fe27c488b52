#pragma once
// Linkers of the per-cell wall forms: the cells of a straight wall run that
// show a wall segment instead of a pier. Rows first: counting the cells of
// a run along x from 0, every odd one is an x linker. Then columns: in the
// runs along y that x linkers break, every odd cell is a y linker unless a
// linker stands beside it in x (the count goes on either way). The first
// and the last cell of every run are never linkers, and a y linker never
// stands beside another linker in x.
//
// The runs are found from the shown cells sorted by row and by column, so
// the cost grows with the number of shown cells (n log n), not with the
// area of their bounding box; the marks are those of a walk over that box.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tilerender/WayResources.h"

namespace BF {

enum WallLinker : uint8_t { kLinkerNone = 0, kLinkerX = 1, kLinkerY = 2 };

namespace detail {
// The shown value at (x, y), or null (cells outside the key range show nothing).
template <class Map>
auto* WallCellAt(Map& map, int64_t x, int64_t y) {
    return CellInRange(x, y) ? map.find(CellKey(int32_t(x), int32_t(y))) : nullptr;
}
}  // namespace detail

// `mark(value)` gives a reference to the linker mark of a shown value.
// `keys` is scratch storage, left holding the keys in column order.
template <class Map, class Mark>
void AssignLinkers(Map& map, Mark&& mark, std::vector<int32_t>& keys) {
    keys.clear();
    if (map.empty()) return;
    keys.reserve(map.size());
    map.ForEach([&](int32_t key, auto& v) {
        mark(v) = kLinkerNone;
        keys.push_back(key);
    });
    auto X = [](int32_t key) { return int32_t(int16_t(key & 0xFFFF)); };
    auto Y = [](int32_t key) { return int32_t(int16_t(key >> 16)); };

    // Sorts the keys by (y, x) for rows, (x, y) for columns. The halves are
    // biased to unsigned so that one integer compare orders both.
    auto sortBy = [&](bool rows) {
        for (int32_t& k : keys) {
            const uint32_t bx = uint32_t(X(k) + 32768), by = uint32_t(Y(k) + 32768);
            k = int32_t(rows ? (by << 16 | bx) : (bx << 16 | by));
        }
        std::sort(keys.begin(), keys.end(), [](int32_t a, int32_t b) { return uint32_t(a) < uint32_t(b); });
        for (int32_t& k : keys) {
            const uint32_t u = uint32_t(k);
            const int32_t hi = int32_t(u >> 16) - 32768, lo = int32_t(u & 0xFFFF) - 32768;
            k = rows ? CellKey(lo, hi) : CellKey(hi, lo);
        }
    };
    sortBy(true);
    {
        uint8_t* last = nullptr;
        int32_t lx = 0, ly = 0, count = 0;
        for (int32_t key : keys) {
            const int32_t x = X(key), y = Y(key);
            uint8_t& m = mark(*map.find(key));
            if (last && y == ly && x == lx + 1) {
                ++count;
            } else {
                if (last) *last = kLinkerNone;  // a run's last cell
                count = 0;
            }
            if (count & 1) m = kLinkerX;
            last = &m;
            lx = x;
            ly = y;
        }
        if (last) *last = kLinkerNone;
    }

    // Columns, in ascending x so that column x - 1 is final when x is marked.
    sortBy(false);
    auto isLinker = [&](int64_t x, int64_t y) {
        auto* v = detail::WallCellAt(map, x, y);
        return v && mark(*v) != kLinkerNone;
    };
    uint8_t* last = nullptr;
    int32_t lx = 0, ly = 0, count = 0;
    auto endRun = [&] {
        if (last && *last == kLinkerY) *last = kLinkerNone;
        last = nullptr;
    };
    for (int32_t key : keys) {
        const int32_t x = X(key), y = Y(key);
        uint8_t& m = mark(*map.find(key));
        if (m == kLinkerX) {  // an x linker breaks the column run
            endRun();
            continue;
        }
        if (!(last && x == lx && y == ly + 1)) {
            endRun();
            count = 0;
        }
        if ((count & 1) && !isLinker(int64_t(x) - 1, y) && !isLinker(int64_t(x) + 1, y)) m = kLinkerY;
        ++count;
        last = &m;
        lx = x;
        ly = y;
    }
    endRun();
}

}  // namespace BF
