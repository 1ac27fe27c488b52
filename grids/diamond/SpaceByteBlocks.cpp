/*
 * Packs the set cells of a bit layer into runs with fixed gaps and turns such runs back into
 * cells. Init works on its own copy of the layer, clearing cells as runs claim them, and fills the
 * three lists that Write, both To forms and rect then read. Reader replaces the lists and the
 * spacing from a stream. The lists hold only start cells and lengths, so they mean the right cells
 * only with the spacing they were built with.
 */
#include "grids/diamond/SpaceByteBlocks.h"

#include <algorithm>

#include "grids/diamond/BitPosition.h"
#include "grids/diamond/ByteMask.h"
#include "runtime/Format.h"

namespace BF {

namespace {
constexpr const char* kWho = "SpaceByteBlocks";
}

void SpaceByteBlocks::Init(const DimaondGridData::Grid& grid) {
    lists_.Clear();
    spaceX = std::max(spaceX, 1);
    spaceY = std::max(spaceY, 1);
    remain_.CopyFrom(grid);
    // Only the cells the layer's storage holds, whatever its counts say.
    const HeldCells held = grid.Held("Init", kWho);
    const int64_t xCount = held.columns, yCount = held.rows;
    const int64_t sx = spaceX, sy = spaceY;
    uint8_t* left = remain_.bytes.data();
    // Bit p sits in byte p >> 3 at place p & 7: cell 13 is byte 1, bit 5.
    auto isLeft = [left](int64_t p) { return (left[p >> 3] >> (p & 7)) & 1; };
    auto take = [left](int64_t p) { left[p >> 3] &= uint8_t(~(1u << (p & 7))); };

    for (int32_t y = 0; y < yCount; ++y) {
        const int64_t row = int64_t(y) * xCount, rowEnd = held.RowEnd(y), end = row + rowEnd;
        // Cells ahead are taken as the scan goes, so each step reads the
        // remaining layer afresh; a run's first cell stays and is passed over.
        for (int64_t i = ByteMask::NextSet(left, row, end); i < end;
             i = ByteMask::NextSet(left, i + 1, end)) {
            const int64_t x = i - row;
            int64_t k = 1;
            if (sx == 1) {
                const int64_t j = ByteMask::NextClear(left, i + 1, end);
                k = j - i;
                if (k >= 2) ByteMask::FillRun(left, i + 1, k - 1, false);
            } else {
                // With sx 2 and cells 0, 1, 2 and 4 of a row left, the walk from 0 takes 2 and 4
                // and ends with k = 3; cell 1 is reached later on its own. The rowEnd bound keeps
                // a run from wrapping into the next row.
                for (; x + k * sx < rowEnd && isLeft(i + k * sx); ++k) take(i + k * sx);
            }
            if (k >= 2) {
                lists_.xblocks.push_back(Block{Position(int32_t(x), y), int32_t(k)});
                continue;
            }
            // The storage can end before the counted rows do, so each step asks Holds before it
            // reads the bit.
            for (k = 1; y + k * sy < yCount && held.Holds(i + k * sy * xCount) && isLeft(i + k * sy * xCount);
                 ++k)
                take(i + k * sy * xCount);
            if (k >= 2) {
                lists_.yblocks.push_back(Block{Position(int32_t(x), y), int32_t(k)});
                continue;
            }
            lists_.singles.push_back(Position(int32_t(x), y));
            take(i);
        }
    }
}

void SpaceByteBlocks::Write(zel::IStream& ms) const {
    ms.WriteVarInt32(spaceX);
    ms.WriteVarInt32(spaceY);
    lists_.WriteLists(ms);
}

void SpaceByteBlocks::Reader(zel::IStream& ms) {
    // Emptied before the spacing is checked: a refused record leaves no runs and the former
    // spacing.
    lists_.Clear();
    const int32_t x = ms.ReadVarInt32();
    const int32_t y = ms.ReadVarInt32();
    if (x < 1 || y < 1)
        throw rt::FormatError("SpaceByteBlocks: a spacing of (" + std::to_string(x) + ", " +
                              std::to_string(y) + ")");
    spaceX = x;
    spaceY = y;
    lists_.ReadLists(ms, spaceX, spaceY, kWho);
}

void SpaceByteBlocks::To(DimaondGridData::Grid& grid) const {
    lists_.ToLayer(grid, spaceX, spaceY, kWho);
}
void SpaceByteBlocks::To(BitPosition& bitPosition) const {
    lists_.ToSet(bitPosition, spaceX, spaceY, kWho);
}
xRectInt SpaceByteBlocks::rect() const {
    return lists_.Bounds(std::max(spaceX, 1), std::max(spaceY, 1));
}

}  // namespace BF
