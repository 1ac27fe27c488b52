#pragma once
// SpaceByteBlocks: the byte form of ByteBlocks for runs whose cells lie a
// fixed spacing apart: spaceX between the cells of a horizontal run, spaceY
// between those of a vertical one. The record is spaceX, spaceY, then the
// ByteBlocks lists; a spacing below 1 in foreign bytes is a format error.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "grids/diamond/ByteBlocks.h"

namespace BF {

class SpaceByteBlocks final : public rt::Instance {
public:
    using Position = detail::BlockPosition<1>;
    using Block = detail::BlockRun<1>;

    std::vector<Position>& singles = lists_.singles;
    std::vector<Block>& xblocks = lists_.xblocks;
    std::vector<Block>& yblocks = lists_.yblocks;
    int32_t spaceX = 1;
    int32_t spaceY = 1;

    SpaceByteBlocks() = default;
    SpaceByteBlocks(const SpaceByteBlocks&) = delete;
    SpaceByteBlocks& operator=(const SpaceByteBlocks&) = delete;

    // Splits the set cells of a bit layer with the spacing set beforehand
    // (raised to 1 where it is less): each cell still left, rows from 0
    // upward, starts a horizontal run if the cell spaceX to its right is
    // left, else a vertical run if the cell spaceY above it is, else stays
    // single; the cells a run takes are no longer left.
    void Init(const DimaondGridData::Grid& grid);
    void Write(zel::IStream& ms) const;
    void Reader(zel::IStream& ms);
    void To(const std::function<void(int32_t x, int32_t y)>& onSet) const {
        lists_.Replay(onSet, std::max(spaceX, 1), std::max(spaceY, 1));
    }
    void To(DimaondGridData::Grid& grid) const;
    void To(BitPosition& bitPosition) const;
    xRectInt rect() const;

private:
    detail::BlockLists<1> lists_;
    DimaondGridData::Grid remain_;  // the cells not yet taken, kept between calls
};

}  // namespace BF
