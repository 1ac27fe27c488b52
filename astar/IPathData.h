#pragma once
// The grid a finder searches, implemented by its owner.
#include <cstdint>

namespace AStar {

class IPathData {
public:
    virtual ~IPathData() = default;
    virtual int32_t x() const = 0;  // width in cells
    virtual int32_t y() const = 0;  // height in cells
    // The cost of entering cell (x, y); 0 is blocked. Finders only ask for
    // cells inside 0 <= x < x(), 0 <= y < y().
    virtual uint8_t operator()(int32_t x, int32_t y) const = 0;
    // Optional: the costs as one row-major array of x() * y() bytes, valid
    // while the grid is searched; finders then read it in place of the
    // indexer. Null (the default) when the grid keeps no such array.
    virtual const uint8_t* Cells() const { return nullptr; }
};

}  // namespace AStar
