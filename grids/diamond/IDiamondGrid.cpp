/*
 * Holds the argument checks that the layer kinds share. Each check either passes or throws without
 * touching a cell, so an operation that runs it before its first write leaves the layer as it was
 * on failure.
 */
#include "grids/diamond/IDiamondGrid.h"

#include <limits>

namespace BF {

int64_t IDiamondGrid::CellCount(int32_t x, int32_t y) {
    // Widened before multiplying: 65536 x 65536 would not fit in 32 bits, but here it is
    // 4294967296 and is refused below. A zero count passes and gives an empty layer.
    const int64_t n = int64_t(x) * int64_t(y);
    if (x < 0 || y < 0 || n > std::numeric_limits<int32_t>::max())
        throw rt::ArgumentOutOfRangeException("a layer of " + std::to_string(x) + " x " + std::to_string(y) +
                                              " cells");
    return n;
}

void IDiamondGrid::CheckSameCounts(const IDiamondGrid& other, const char* op) const {
    // Both counts must match, not just their product: 2 x 8 and 4 x 4 hold 16 cells each, yet
    // their rows would not line up.
    if (other.xCount != xCount || other.yCount != yCount)
        throw rt::IndexOutOfRangeException(std::string(op) + ": a layer of " + std::to_string(other.xCount) +
                                           " x " + std::to_string(other.yCount) + " with one of " +
                                           std::to_string(xCount) + " x " + std::to_string(yCount));
}

void IDiamondGrid::CheckCovered(int32_t x, int32_t y, int64_t x1, int64_t y1, const IDiamondGrid& source) {
    // x1 and y1 are exclusive ends, so a block ending at x1 = 5 needs a source at least 5 columns
    // wide.
    if (x < 0 || y < 0 || x1 > source.xCount || y1 > source.yCount)
        throw rt::IndexOutOfRangeException("cells (" + std::to_string(x) + ", " + std::to_string(y) +
                                           ") to (" + std::to_string(x1 - 1) + ", " + std::to_string(y1 - 1) +
                                           ") outside the source layer of " + std::to_string(source.xCount) +
                                           " x " + std::to_string(source.yCount));
}

}  // namespace BF
