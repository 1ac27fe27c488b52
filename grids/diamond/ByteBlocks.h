#pragma once
// ByteBlocks: the compact byte form of a set of cells. The set cells of a
// bit layer are split into single cells, horizontal runs (rows) and vertical
// runs (columns), and written as base-128 var-ints through zel::IStream:
//   nSingles, nSingles x (x, y), nX, nX x (x, y, size), nY, nY x (x, y, size)
// Coordinates are 16-bit values, sign-extended when written (a negative one
// takes ten bytes) and cut to 16 bits when read.
//
// Reading foreign bytes: a record cut short, or a var-int longer than ten
// bytes, raises the stream's error; a negative count, a run of size 0 or
// less, or a run whose cells leave the 16-bit range raises rt::FormatError.
// Either way the lists keep what was read before it, and nothing is
// reserved from a count. Replaying cells with a negative coordinate into a
// layer or a set skips them with one error line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/host/IStream.h"
#include "core/geometry/xRect.h"
#include "grids/diamond/DimaondGridData.h"
#include "runtime/Object.h"

namespace BF {

class BitPosition;

namespace detail {

// One encoded cell; Tag keeps the two encoders' types apart.
template <int Tag>
struct BlockPosition {
    int16_t x = 0;
    int16_t y = 0;

    constexpr BlockPosition() = default;
    constexpr BlockPosition(int16_t x_, int16_t y_) : x(x_), y(y_) {}
    // Cut to 16 bits.
    constexpr BlockPosition(int32_t x_, int32_t y_) : x(int16_t(x_)), y(int16_t(y_)) {}
    friend constexpr bool operator==(BlockPosition a, BlockPosition b) = default;
    bool Equals(BlockPosition other) const { return *this == other; }
    // (x << 16) OR y, y sign-extended.
    int32_t GetHashCode() const { return int32_t(uint32_t(uint16_t(x)) << 16) | int32_t(y); }
    std::string ToString() const { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
};

// A run: its first cell and its number of cells.
template <int Tag>
struct BlockRun {
    BlockPosition<Tag> position;
    int32_t size = 0;
    friend constexpr bool operator==(const BlockRun& a, const BlockRun& b) = default;
    std::string ToString() const { return position.ToString() + ":" + std::to_string(size); }
};

// The three lists both encoders keep, their byte form and their replay;
// runs step by sx (horizontal) and sy (vertical).
template <int Tag>
class BlockLists {
public:
    using Position = BlockPosition<Tag>;
    using Block = BlockRun<Tag>;

    std::vector<Position> singles;
    std::vector<Block> xblocks;
    std::vector<Block> yblocks;

    // Every encoded cell: the singles, then each horizontal run's cells, then
    // each vertical run's.
    template <class F>
    void Replay(F&& onSet, int32_t sx, int32_t sy) const {
        for (const Position& p : singles) onSet(int32_t(p.x), int32_t(p.y));
        for (const Block& b : xblocks)
            for (int32_t k = 0; k < b.size; ++k) onSet(int32_t(b.position.x) + k * sx, int32_t(b.position.y));
        for (const Block& b : yblocks)
            for (int32_t k = 0; k < b.size; ++k) onSet(int32_t(b.position.x), int32_t(b.position.y) + k * sy);
    }

    void Clear() noexcept {
        singles.clear();
        xblocks.clear();
        yblocks.clear();
    }
    void WriteLists(zel::IStream& ms) const;
    // Appends one record's lists (cleared by the caller).
    void ReadLists(zel::IStream& ms, int32_t sx, int32_t sy, const char* who);
    // The bounding rectangle of the cells: (x min, y min, x max - x min, y max - y min); all 0 for none.
    xRectInt Bounds(int32_t sx, int32_t sy) const;
    void ToLayer(DimaondGridData::Grid& grid, int32_t sx, int32_t sy, const char* who) const;
    void ToSet(BitPosition& set, int32_t sx, int32_t sy, const char* who) const;
};

}  // namespace detail

class ByteBlocks final : public rt::Instance {
public:
    using Position = detail::BlockPosition<0>;
    using Block = detail::BlockRun<0>;

    // The vertical pass's work list: the single-cell candidates in scan
    // order (`list`, taken first in, first out) and the candidates not yet
    // taken (`alls`, one bit per cell of the layer being split). Kept
    // between calls so that splitting allocates nothing once warm.
    class List {
    public:
        DimaondGridData::Grid alls;
        std::vector<int64_t> list;  // candidate cells as layer indices
    };

    std::vector<Position>& singles = lists_.singles;
    std::vector<Block>& xblocks = lists_.xblocks;
    std::vector<Block>& yblocks = lists_.yblocks;

    ByteBlocks() = default;
    ByteBlocks(const ByteBlocks&) = delete;
    ByteBlocks& operator=(const ByteBlocks&) = delete;

    // Splits the set cells of a bit layer: rows from 0 upward, maximal runs of
    // 2 or more cells become horizontal runs; lone cells are joined upward
    // into vertical runs where they line up, the rest stay single.
    void Init(const DimaondGridData::Grid& grid);
    void Write(zel::IStream& ms) const;
    // Empties the lists and reads one record.
    void Reader(zel::IStream& ms);
    void To(const std::function<void(int32_t x, int32_t y)>& onSet) const { lists_.Replay(onSet, 1, 1); }
    // Sets every encoded cell that lies inside the layer.
    void To(DimaondGridData::Grid& grid) const;
    // Adds every encoded cell to the set (growing it).
    void To(BitPosition& bitPosition) const;
    // The bounding rectangle of the encoded cells (all 0 for none).
    xRectInt rect() const;

private:
    detail::BlockLists<0> lists_;
    List work_;
};

}  // namespace BF
