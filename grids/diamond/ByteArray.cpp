/*
 * Keeps a wrapping one-byte counter per cell, changes the counters singly or by clipped rectangle,
 * and condenses them into a bit layer. Reset sets the counts and the storage together; walks then
 * take their limits from Held, which allows for counts that no longer match the storage. Refresh
 * reads the counters without changing them and needs a layer of equal size.
 */
#include "grids/diamond/ByteArray.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/Builder.h"
#include "runtime/Delegate.h"
#include "runtime/TypeErrors.h"

namespace BF {

void ByteArray::Reset(int32_t x, int32_t y) {
    // Multiplied in 64 bits: 50000 x 50000 is 2.5 billion, which would overflow int32. The test
    // precedes the assignment, so a refused size leaves the old grid in place.
    const int64_t n = int64_t(x) * int64_t(y);
    if (x < 0 || y < 0 || n > std::numeric_limits<int32_t>::max())
        throw rt::ArgumentOutOfRangeException("a grid of " + std::to_string(x) + " x " + std::to_string(y) +
                                              " cells");
    bytes.assign(size_t(n), 0);
    xCount = x;
    yCount = y;
    countsWatch_.Clear();
}

uint8_t ByteArray::PastStorage(const char* op) const {
    // Called for its log line alone; the cell then reads as 0, just like one outside the grid.
    Held(op);
    return 0;
}

void ByteArray::SetAllFalse() {
    std::memset(bytes.data(), 0, bytes.size());
}

size_t ByteArray::Index(int32_t x, int32_t y) const {
    // The test is on the flattened index, not on each axis: with 10 columns, (12, 0) gives index
    // 12, the same as (2, 1). Callers must pass an x within the row.
    const int64_t p = int64_t(x) + int64_t(y) * xCount;
    if (p < 0 || p >= int64_t(bytes.size()))
        throw rt::IndexOutOfRangeException("cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                           ") outside " + std::to_string(bytes.size()) + " cells");
    return size_t(p);
}

// Subtraction is adding 0xFF modulo 256: 3 + 255 = 258, stored as 2, and 0 becomes 255.
void ByteArray::AddRect(int32_t x, int32_t y, int32_t xSize, int32_t ySize, uint8_t delta) {
    const HeldCells held = Held(delta == 1 ? "AddRef" : "SubRef");
    // Summed in 64 bits, then clipped: x = -2 with xSize = 5 touches columns 0 to 2.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + xSize, held.columns);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + ySize, held.rows);
    for (int64_t cy = y0; cy < y1; ++cy) {
        uint8_t* row = bytes.data() + cy * held.columns;
        for (int64_t cx = x0, end = std::min(x1, held.RowEnd(cy)); cx < end; ++cx)
            row[cx] = uint8_t(row[cx] + delta);
    }
}

void ByteArray::Refresh(DimaondGridData::Grid& layer) const {
    if (layer.xCount != xCount || layer.yCount != yCount)
        throw rt::IndexOutOfRangeException("Refresh: a layer of " + std::to_string(layer.xCount) + " x " +
                                           std::to_string(layer.yCount) + " for a grid of " +
                                           std::to_string(xCount) + " x " + std::to_string(yCount));
    // Only the cells both storages hold: the array's cells, and the layer's bits.
    const HeldCells mine = Held("Refresh");
    // Called for its logging; the layer's limit is taken from its byte count below.
    layer.Held("Refresh");
    uint8_t* out = layer.bytes.data();
    const size_t n = size_t(std::min(mine.cells, int64_t(layer.bytes.size()) * 8));
    size_t p = 0;
    // Cell p lives in byte p / 8 at bit p % 8, with no padding between rows, so cell 13 is bit 5
    // of byte 1. Eight cells at a time replace a whole byte.
    for (; p + 8 <= n; p += 8) {
        uint8_t b = 0;
        for (int k = 0; k < 8; ++k) b |= uint8_t((bytes[p + k] != 0) << k);
        out[p >> 3] = b;
    }
    // The remaining cells change single bits, so bits past n in the last byte survive: with n =
    // 20, cells 16 to 19 are written and bits 4 to 7 of byte 2 stay.
    for (; p < n; ++p) {
        const uint8_t bit = uint8_t(1u << (p & 7));
        if (bytes[p])
            out[p >> 3] |= bit;
        else
            out[p >> 3] &= uint8_t(~bit);
    }
}

void ByteArray::ForEach(const std::function<void(int32_t, int32_t, uint8_t)>& func) const {
    // The extent is read once, before the walk, so func must not resize the grid.
    const HeldCells held = Held("ForEach");
    for (int64_t y = held.rows - 1; y >= 0; --y)
        for (int64_t x = 0, end = held.RowEnd(y); x < end; ++x)
            func(int32_t(x), int32_t(y), bytes[size_t(x + y * held.columns)]);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterByteArray) {
    using BF::ByteArray;
    // The overloads with two integers act on one cell and raise outside the storage; those with
    // four act on a clipped rectangle.
    rt::Class<ByteArray>(m, "BF.ByteArray")
        .Field("xCount", &ByteArray::xCount)
        .Field("yCount", &ByteArray::yCount)
        .Ctor<int32_t, int32_t>()
        .Method("Reset", &ByteArray::Reset)
        .Property("size", &ByteArray::size)
        .Method("isVaildPosition", &ByteArray::isVaildPosition)
        .Method("SetAllFalse", &ByteArray::SetAllFalse)
        .Method("Get", &ByteArray::Get)
        .Method("GetUnsafe", &ByteArray::GetUnsafe)
        .Method("AddRef", rt::Overload<int32_t, int32_t>(&ByteArray::AddRef))
        .Method("SubRef", rt::Overload<int32_t, int32_t>(&ByteArray::SubRef))
        .Method("AddRef", rt::Overload<int32_t, int32_t, int32_t, int32_t>(&ByteArray::AddRef))
        .Method("SubRef", rt::Overload<int32_t, int32_t, int32_t, int32_t>(&ByteArray::SubRef))
        .Method(
            "Refresh",
            +[](ByteArray& a, const rt::Ref<BF::DimaondGridData::Grid>& layer) {
                if (!layer) throw rt::NullReferenceException();
                a.Refresh(*layer);
            })
        .Method(
            "ForEach", +[](ByteArray& a, const rt::Ref<rt::Delegate>& func) {
                if (!func) throw rt::NullReferenceException();
                a.ForEach([&](int32_t x, int32_t y, uint8_t v) { func->Call(x, y, v); });
            });
}
