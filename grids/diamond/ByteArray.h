#pragma once
// ByteArray: the occupancy grid, one byte per cell counting the moving
// objects on it (modulo 256), row-major from row 0. Single-cell reads
// without the bounds test and single-cell counts outside the storage raise
// std::out_of_range; rectangles are clipped to the grid. The counts are
// writable fields: where they disagree with the storage (written by hand)
// it is logged once, and every walk and index stops at the storage held.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Vector.h"
#include "grids/diamond/DimaondGridData.h"
#include "runtime/Object.h"

namespace BF {

class ByteArray final : public rt::Instance {
public:
    int32_t xCount = 0;
    int32_t yCount = 0;
    std::vector<uint8_t> bytes;

    ByteArray() = default;
    ByteArray(int32_t x, int32_t y) { Reset(x, y); }

    // x * y zero bytes; negative counts, or more than 2^31 - 1 cells, raise.
    void Reset(int32_t x, int32_t y);
    engine::Vector2Int size() const { return {xCount, yCount}; }
    std::vector<uint8_t>& Bytes() noexcept { return bytes; }
    const std::vector<uint8_t>& Bytes() const noexcept { return bytes; }
    bool isVaildPosition(int32_t x, int32_t y) const { return x >= 0 && x < xCount && y >= 0 && y < yCount; }
    void SetAllFalse();

    uint8_t Get(int32_t x, int32_t y) const {
        if (!isVaildPosition(x, y)) return 0;
        const int64_t p = x + int64_t(y) * xCount;
        return p < int64_t(bytes.size()) ? bytes[size_t(p)] : PastStorage("Get");
    }
    uint8_t GetUnsafe(int32_t x, int32_t y) const { return bytes[Index(x, y)]; }
    void AddRef(int32_t x, int32_t y) { ++bytes[Index(x, y)]; }
    void SubRef(int32_t x, int32_t y) { --bytes[Index(x, y)]; }
    void AddRef(int32_t x, int32_t y, int32_t xSize, int32_t ySize) { AddRect(x, y, xSize, ySize, 1); }
    void SubRef(int32_t x, int32_t y, int32_t xSize, int32_t ySize) { AddRect(x, y, xSize, ySize, 0xFF); }
    // Into a bit layer of the same counts: set where the byte is non-zero.
    void Refresh(DimaondGridData::Grid& layer) const;
    // Every cell, rows from the top (y = yCount - 1) down to 0, x ascending.
    void ForEach(const std::function<void(int32_t x, int32_t y, uint8_t value)>& func) const;

    // The part of the counts the storage holds; logs once when they disagree.
    HeldCells Held(const char* op) const {
        return HeldBy(countsWatch_, "ByteArray", op, xCount, yCount, bytes.size(), 1);
    }

private:
    CountsWatch countsWatch_;

    uint8_t PastStorage(const char* op) const;
    size_t Index(int32_t x, int32_t y) const;
    void AddRect(int32_t x, int32_t y, int32_t xSize, int32_t ySize, uint8_t delta);
};

}  // namespace BF
