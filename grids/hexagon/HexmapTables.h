#pragma once
// The direction tables both hexagon layouts build from their neighbour
// tables, and the offset key that indexes them.
#include <array>
#include <cstdint>
#include <stdexcept>

#include "grids/hexagon/IHexmapInfo.h"

namespace BF::hexdetail {

// (dx * 4 + 4) | (dy + 1) taken as a byte: 0 to 10 for offsets -1..1. Wraps
// as 32-bit integers do, so any pair of offsets gives a key.
constexpr uint8_t Key(int32_t dx, int32_t dy) noexcept {
    return static_cast<uint8_t>(((static_cast<uint32_t>(dx) * 4u + 4u) | (static_cast<uint32_t>(dy) + 1u)) &
                                0xFFu);
}

using OffsetDirTable = std::array<uint8_t, 16>;

// Entry Key(dx, dy) of each row is that row's number; the rest are 0.
constexpr OffsetDirTable InitOffsetDir(const HexNeighbours& rows) noexcept {
    OffsetDirTable t{};
    for (uint8_t i = 0; i < rows.size(); ++i) t[Key(rows[i][0], rows[i][1])] = i;
    return t;
}

// The entry for the offset from (x, y) to (nx, ny); differences wrap as
// 32-bit integers do.
inline uint8_t DirFrom(const OffsetDirTable& table, int32_t x, int32_t y, int32_t nx, int32_t ny) {
    const int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(nx) - static_cast<uint32_t>(x));
    const int32_t dy = static_cast<int32_t>(static_cast<uint32_t>(ny) - static_cast<uint32_t>(y));
    const uint8_t key = Key(dx, dy);
    if (key >= table.size()) throw std::out_of_range("Dir: offset key outside the direction table");
    return table[key];
}

constexpr bool IsOdd(int32_t v) noexcept {
    return (static_cast<uint32_t>(v) & 1u) != 0;
}

}  // namespace BF::hexdetail
