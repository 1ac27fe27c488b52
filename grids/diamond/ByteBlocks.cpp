/*
 * Splits the set cells of a bit layer into single cells, horizontal runs and vertical runs, moves
 * those lists through a stream, and replays them into a layer or a cell set. Init fills the lists
 * from a layer and Reader fills them from bytes; both empty them first. Write, To and rect then
 * work from whatever the lists hold. The shared list code takes a step per axis, and ByteBlocks
 * passes 1 for both. Replay clips runs arithmetically and counts the cells it drops, so one log
 * line covers a whole call.
 */
#include "grids/diamond/ByteBlocks.h"

#include <algorithm>
#include <limits>

#include "core/log/Log.h"
#include "grids/diamond/BitPosition.h"
#include "grids/diamond/ByteMask.h"
#include "runtime/Format.h"

namespace BF {

namespace detail {

namespace {
constexpr int32_t kMax16 = std::numeric_limits<int16_t>::max();

// Zero is a valid count and gives an empty list; a negative one raises before the caller's loop
// starts.
int32_t ReadCount(zel::IStream& ms, const char* who, const char* what) {
    const int32_t n = ms.ReadVarInt32();
    if (n < 0)
        throw rt::FormatError(std::string(who) + ": a negative count of " + what + " (" + std::to_string(n) +
                              ")");
    return n;
}
}  // namespace

// The order singles, horizontal, vertical is the record format: nothing in the bytes marks a list,
// so ReadLists must consume them in the same order.
template <int Tag>
void BlockLists<Tag>::WriteLists(zel::IStream& ms) const {
    ms.WriteVarInt32(int32_t(singles.size()));
    for (const Position& p : singles) {
        ms.WriteVarInt32(p.x);
        ms.WriteVarInt32(p.y);
    }
    for (const std::vector<Block>* list : {&xblocks, &yblocks}) {
        ms.WriteVarInt32(int32_t(list->size()));
        for (const Block& b : *list) {
            ms.WriteVarInt32(b.position.x);
            ms.WriteVarInt32(b.position.y);
            ms.WriteVarInt32(b.size);
        }
    }
}

// Entries are appended as they are read, so an error part way leaves the earlier ones in the
// lists.
template <int Tag>
void BlockLists<Tag>::ReadLists(zel::IStream& ms, int32_t sx, int32_t sy, const char* who) {
    // Lists grow as entries arrive: a count is only a loop bound.
    for (int32_t i = 0, n = ReadCount(ms, who, "single cells"); i < n; ++i) {
        const int32_t x = ms.ReadVarInt32();
        const int32_t y = ms.ReadVarInt32();
        singles.push_back(Position(x, y));
    }
    for (int vertical = 0; vertical < 2; ++vertical) {
        std::vector<Block>& list = vertical ? yblocks : xblocks;
        const int32_t step = vertical ? sy : sx;
        for (int32_t i = 0, n = ReadCount(ms, who, vertical ? "vertical runs" : "horizontal runs"); i < n;
             ++i) {
            const int32_t x = ms.ReadVarInt32();
            const int32_t y = ms.ReadVarInt32();
            const Position p(x, y);
            const int32_t size = ms.ReadVarInt32();
            // Taken from p, after the cut to 16 bits, so the check below judges the cell that is
            // stored and not the raw number.
            const int64_t start = vertical ? p.y : p.x;
            // The last cell must stay at or below 32767. With step 1 and start 32760, size 8 ends
            // at 32767 and passes, while size 9 ends at 32768 and raises. The product is 64-bit so
            // that a huge size cannot wrap past the check.
            if (size <= 0 || start + int64_t(size - 1) * step > kMax16)
                throw rt::FormatError(std::string(who) + ": a run of " + std::to_string(size) +
                                      " cells from " + p.ToString() + " leaves the 16-bit cells");
            list.push_back(Block{p, size});
        }
    }
}

// Only the two ends of a run are looked at, so the cost depends on the number of runs, not of
// cells.
template <int Tag>
xRectInt BlockLists<Tag>::Bounds(int32_t sx, int32_t sy) const {
    int32_t x0 = std::numeric_limits<int32_t>::max(), y0 = x0;
    int32_t x1 = std::numeric_limits<int32_t>::min(), y1 = x1;
    auto take = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        x0 = std::min(x0, ax);
        y0 = std::min(y0, ay);
        x1 = std::max(x1, bx);
        y1 = std::max(y1, by);
    };
    for (const Position& p : singles) take(p.x, p.y, p.x, p.y);
    for (const Block& b : xblocks)
        if (b.size > 0) {
            // With a negative step the last cell lies before the first, hence the min and max in
            // the call below.
            const int32_t last = b.position.x + (b.size - 1) * sx;
            take(std::min<int32_t>(b.position.x, last), b.position.y, std::max<int32_t>(b.position.x, last),
                 b.position.y);
        }
    for (const Block& b : yblocks)
        if (b.size > 0) {
            const int32_t last = b.position.y + (b.size - 1) * sy;
            take(b.position.x, std::min<int32_t>(b.position.y, last), b.position.x,
                 std::max<int32_t>(b.position.y, last));
        }
    // The limits start crossed over and stay so when no cell was taken.
    if (x0 > x1) return xRectInt();
    // Sizes are max minus min, not cell counts: a run of 3 cells from x = 4 gives x 4 and width 2,
    // and a single cell gives 0 by 0.
    return xRectInt(x0, y0, x1 - x0, y1 - y0);
}

namespace {
// The steps k in [0, size) whose cell start + k * step lies in [0, limit):
// [first, last], empty when first > last. step is 1 or more.
std::pair<int64_t, int64_t> StepsInside(int64_t start, int64_t step, int64_t size, int64_t limit) {
    // A negative start is rounded up to the first step at or past 0. For start -3, step 2, size 5
    // and limit 6 the cells are -3, -1, 1, 3, 5: first is (3 + 1) / 2 = 2 and last is min(4, 8 /
    // 2) = 4, which keeps 1, 3 and 5.
    const int64_t first = start >= 0 ? 0 : (-start + step - 1) / step;
    const int64_t last = start >= limit ? -1 : std::min<int64_t>(size - 1, (limit - 1 - start) / step);
    return {first, last};
}
}  // namespace

// Cells only get set, never cleared, so the result is joined to what the layer already holds.
// Steps below 1 are raised to 1, as StepsInside divides by the step.
template <int Tag>
void BlockLists<Tag>::ToLayer(DimaondGridData::Grid& grid, int32_t sx, int32_t sy, const char* who) const {
    int64_t skipped = 0;
    const int64_t stepX = std::max(sx, 1), stepY = std::max(sy, 1);
    // Cells the counts claim past the storage are skipped like cells outside.
    const HeldCells held = grid.Held("To", who);
    for (const Position& p : singles) {
        if (grid.isVaildPosition(p.x, p.y) && held.Holds(p.x + int64_t(p.y) * held.columns))
            grid.Set(p.x, p.y, true);
        else
            ++skipped;
    }
    for (const Block& b : xblocks) {
        const int64_t x = b.position.x, y = b.position.y;
        if (y < 0 || y >= held.rows) {
            skipped += b.size;
            continue;
        }
        auto [first, last] = StepsInside(x, stepX, b.size, held.RowEnd(y));
        if (first > last) {
            skipped += b.size;
            continue;
        }
        // What was clipped at either end of the run is counted; the part inside is still written.
        skipped += b.size - (last - first + 1);
        const int64_t row = y * held.columns;
        // Neighbouring cells are neighbouring bits, so a step of 1 can be filled by whole bytes;
        // wider steps leave gaps and go cell by cell.
        if (stepX == 1)
            ByteMask::FillRun(grid.bytes.data(), row + x + first, last - first + 1, true);
        else
            for (int64_t k = first; k <= last; ++k) grid.Set(int32_t(x + k * stepX), int32_t(y), true);
    }
    for (const Block& b : yblocks) {
        const int64_t x = b.position.x, y = b.position.y;
        // The last held row may stop short of column x.
        const int64_t rows = held.rows > 0 && x >= held.RowEnd(held.rows - 1) ? held.rows - 1 : held.rows;
        auto [first, last] = StepsInside(y, stepY, b.size, rows);
        if (x < 0 || x >= held.columns || first > last) {
            skipped += b.size;
            continue;
        }
        skipped += b.size - (last - first + 1);
        for (int64_t k = first; k <= last; ++k) grid.Set(int32_t(x), int32_t(y + k * stepY), true);
    }
    if (skipped > 0)
        Log::Error("{0}.To: {1} cells outside the layer of {2} x {3} skipped", who, skipped, grid.xCount,
                   grid.yCount);
}

// Unlike ToLayer there is no upper edge, since the set grows; only negative coordinates are
// dropped.
template <int Tag>
void BlockLists<Tag>::ToSet(BitPosition& set, int32_t sx, int32_t sy, const char* who) const {
    int64_t skipped = 0;
    const int64_t stepX = std::max(sx, 1), stepY = std::max(sy, 1);
    // A bound far above any cell a 16-bit start and a 32-bit size reach at step 1, so StepsInside
    // clips just the negative end.
    constexpr int64_t kAny = int64_t(1) << 40;
    for (const Position& p : singles) {
        if (p.x >= 0 && p.y >= 0)
            set.AddChecked(p.x, p.y);
        else
            ++skipped;
    }
    for (int vertical = 0; vertical < 2; ++vertical) {
        for (const Block& b : vertical ? yblocks : xblocks) {
            const int64_t along = vertical ? b.position.y : b.position.x;
            const int64_t across = vertical ? b.position.x : b.position.y;
            const int64_t step = vertical ? stepY : stepX;
            auto [first, last] = StepsInside(along, step, b.size, kAny);
            if (across < 0 || first > last) {
                skipped += b.size;
                continue;
            }
            skipped += b.size - (last - first + 1);
            // The run is moved to its first kept cell: from -2 with size 5 and step 1, first is 2,
            // so it starts at 0 with 3 cells.
            const int32_t start = int32_t(along + first * step), n = int32_t(last - first + 1);
            if (vertical)
                set.AddRunChecked(int32_t(across), start, n, true, int32_t(step));
            else
                set.AddRunChecked(start, int32_t(across), n, false, int32_t(step));
        }
    }
    if (skipped > 0) Log::Error("{0}.To: {1} cells with a negative coordinate skipped", who, skipped);
}

// The member bodies live in this source file, so both tags are instantiated here for code
// elsewhere to link against.
template class BlockLists<0>;
template class BlockLists<1>;

}  // namespace detail

namespace {
constexpr const char* kWho = "ByteBlocks";
}

// Each set cell held by the layer lands in exactly one list. The row pass takes runs of two or
// more and notes lone cells as candidates; the second pass joins candidates that stand in one
// column. A cell of a horizontal run is no candidate, so it also breaks a column.
void ByteBlocks::Init(const DimaondGridData::Grid& grid) {
    lists_.Clear();
    // Only the cells the layer's storage holds, whatever its counts say.
    const HeldCells held = grid.Held("Init", kWho);
    const int64_t xCount = held.columns;
    const int32_t yCount = int32_t(held.rows);
    // The candidates keep the layer's row stride; a single row held needs no
    // more columns than cells.
    const int32_t allsX = int32_t(std::min(held.columns, held.cells));
    // The candidate bits are all clear after every pass; only a new size resets them.
    if (work_.alls.xCount != allsX || work_.alls.yCount != yCount) work_.alls.Reset(allsX, yCount);
    work_.list.clear();
    const uint8_t* b = grid.bytes.data();
    uint8_t* alls = work_.alls.bytes.data();

    for (int32_t y = 0; y < yCount; ++y) {
        const int64_t row = int64_t(y) * xCount, end = row + held.RowEnd(y);
        // A row with cells 1, 2, 3 and 5 set gives one run from x = 1 of size 3 and the candidate
        // x = 5.
        for (int64_t i = ByteMask::NextSet(b, row, end); i < end;) {
            const int64_t j = ByteMask::NextClear(b, i + 1, end);
            if (j - i >= 2) {
                lists_.xblocks.push_back(Block{Position(int32_t(i - row), y), int32_t(j - i)});
            } else {
                work_.list.push_back(i);
                alls[i >> 3] |= uint8_t(1u << (i & 7));
            }
            if (j >= end) break;
            i = ByteMask::NextSet(b, j + 1, end);
        }
    }

    // Tests and clears a candidate in one go, so no cell is used twice and alls ends the pass
    // empty, as the next call expects.
    auto taken = [alls](int64_t p) {
        const uint8_t bit = uint8_t(1u << (p & 7));
        if (!(alls[p >> 3] & bit)) return false;
        alls[p >> 3] &= uint8_t(~bit);
        return true;
    };
    // Scan order brings the lowest y of a column first. Candidates (2, 0), (2, 1) and (2, 2)
    // become one run of size 3 at (2, 0); the later two entries then find their bits cleared and
    // are passed over.
    for (const int64_t p : work_.list) {
        if (!taken(p)) continue;
        const int32_t x = int32_t(p % xCount), y = int32_t(p / xCount);
        int32_t n = 1;
        while (int64_t(y) + n < yCount && taken(p + int64_t(n) * xCount)) ++n;
        if (n >= 2)
            lists_.yblocks.push_back(Block{Position(x, y), n});
        else
            lists_.singles.push_back(Position(x, y));
    }
}

void ByteBlocks::Write(zel::IStream& ms) const {
    lists_.WriteLists(ms);
}

// If the read raises, the old contents are already gone and the lists hold the part of the new
// record read so far.
void ByteBlocks::Reader(zel::IStream& ms) {
    lists_.Clear();
    lists_.ReadLists(ms, 1, 1, kWho);
}

void ByteBlocks::To(DimaondGridData::Grid& grid) const {
    lists_.ToLayer(grid, 1, 1, kWho);
}
void ByteBlocks::To(BitPosition& bitPosition) const {
    lists_.ToSet(bitPosition, 1, 1, kWho);
}
xRectInt ByteBlocks::rect() const {
    return lists_.Bounds(1, 1);
}

}  // namespace BF
