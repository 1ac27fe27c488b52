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
    const int64_t n = int64_t(x) * int64_t(y);
    if (x < 0 || y < 0 || n > std::numeric_limits<int32_t>::max())
        throw rt::ArgumentOutOfRangeException("a grid of " + std::to_string(x) + " x " + std::to_string(y) +
                                              " cells");
    bytes.assign(size_t(n), 0);
    xCount = x;
    yCount = y;
}

void ByteArray::SetAllFalse() {
    std::memset(bytes.data(), 0, bytes.size());
}

size_t ByteArray::Index(int32_t x, int32_t y) const {
    const int64_t p = int64_t(x) + int64_t(y) * xCount;
    if (p < 0 || p >= int64_t(bytes.size()))
        throw rt::IndexOutOfRangeException("cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                           ") outside " + std::to_string(bytes.size()) + " cells");
    return size_t(p);
}

void ByteArray::AddRect(int32_t x, int32_t y, int32_t xSize, int32_t ySize, uint8_t delta) {
    const int64_t x0 = std::clamp<int64_t>(x, 0, xCount),
                  x1 = std::clamp<int64_t>(int64_t(x) + xSize, 0, xCount);
    const int64_t y0 = std::clamp<int64_t>(y, 0, yCount),
                  y1 = std::clamp<int64_t>(int64_t(y) + ySize, 0, yCount);
    for (int64_t cy = y0; cy < y1; ++cy) {
        uint8_t* row = bytes.data() + cy * xCount;
        for (int64_t cx = x0; cx < x1; ++cx) row[cx] = uint8_t(row[cx] + delta);
    }
}

void ByteArray::Refresh(DimaondGridData::Grid& layer) const {
    if (layer.xCount != xCount || layer.yCount != yCount)
        throw rt::IndexOutOfRangeException("Refresh: a layer of " + std::to_string(layer.xCount) + " x " +
                                           std::to_string(layer.yCount) + " for a grid of " +
                                           std::to_string(xCount) + " x " + std::to_string(yCount));
    uint8_t* out = layer.bytes.data();
    const size_t n = bytes.size();
    size_t p = 0;
    for (; p + 8 <= n; p += 8) {
        uint8_t b = 0;
        for (int k = 0; k < 8; ++k) b |= uint8_t((bytes[p + k] != 0) << k);
        out[p >> 3] = b;
    }
    for (; p < n; ++p) {
        const uint8_t bit = uint8_t(1u << (p & 7));
        if (bytes[p])
            out[p >> 3] |= bit;
        else
            out[p >> 3] &= uint8_t(~bit);
    }
}

void ByteArray::ForEach(const std::function<void(int32_t, int32_t, uint8_t)>& func) const {
    for (int32_t y = yCount - 1; y >= 0; --y)
        for (int32_t x = 0; x < xCount; ++x) func(x, y, bytes[size_t(x + int64_t(y) * xCount)]);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterByteArray) {
    using BF::ByteArray;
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
