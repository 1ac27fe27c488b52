#pragma once
// Walks over a cell's neighbours and directions between cells, for any layout.
#include <cstdint>

#include "grids/hexagon/IHexmapInfo.h"

namespace BF {

class HexmapHelper {
public:
    HexmapHelper() = delete;

    // func(direction, nx, ny) for each row of the cell's neighbour table, in
    // order 0 to 5. No bounds are checked: cells outside any grid come as they are.
    template <class F>
    static void ForEachNeighbour(const IHexmapInfo& info, int32_t x, int32_t y, F&& func) {
        const HexNeighbours& rows = info.GetNeighbours(x, y);
        for (uint8_t i = 0; i < rows.size(); ++i) func(i, Wrap(x, rows[i][0]), Wrap(y, rows[i][1]));
    }
    // The direction from cell a to cell b.
    static uint8_t Dir(const IHexmapInfo& info, engine::Vector2Int a, engine::Vector2Int b) {
        return info.Dir(a.x, a.y, b.x, b.y);
    }

private:
    // x + d as 32-bit integers add (wrapping at the ends of the range).
    static int32_t Wrap(int32_t x, int8_t d) noexcept {
        return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(int32_t(d)));
    }
};

}  // namespace BF
