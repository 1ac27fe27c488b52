#include "grids/diamond/DDByteData.h"

#include <algorithm>
#include <cstring>

#include "runtime/Builder.h"

namespace BF {

namespace detail {

namespace {
constexpr const char* kByteLayer = "a byte layer";
}

size_t ByteLayer::Index(int32_t x, int32_t y) const {
    const int64_t p = int64_t(x) + int64_t(y) * xCount;
    if (p < 0 || p >= int64_t(bytes.size()))
        throw rt::IndexOutOfRangeException("cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                           ") outside " + std::to_string(bytes.size()) + " cells");
    return size_t(p);
}

void ByteLayer::CheckBlock(int32_t offsetX, int32_t offsetY, int32_t xSize, int32_t ySize) const {
    if (xSize <= 0 || ySize <= 0) return;
    // Indices grow with both coordinates: the two far corners bound the block.
    const int64_t first = int64_t(offsetX) + int64_t(offsetY) * xCount;
    const int64_t last = int64_t(offsetX) + xSize - 1 + (int64_t(offsetY) + ySize - 1) * xCount;
    if (first < 0 || last >= int64_t(bytes.size()))
        throw rt::IndexOutOfRangeException("a block of " + std::to_string(xSize) + " x " +
                                           std::to_string(ySize) + " at (" + std::to_string(offsetX) + ", " +
                                           std::to_string(offsetY) + ") outside " +
                                           std::to_string(bytes.size()) + " cells");
}

void ByteLayer::SetRect(std::span<uint8_t> bytes, int32_t xCount, int32_t yCount, int32_t x, int32_t y,
                        int32_t w, int32_t h, uint8_t value) {
    const int64_t a = std::min<int64_t>(int64_t(x) + w, xCount);
    const int64_t b = std::min<int64_t>(int64_t(y) + h, yCount);
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    if (x0 >= a || y0 >= b) return;
    if (int64_t(xCount) * yCount > int64_t(bytes.size()))
        throw rt::IndexOutOfRangeException("SetRect: " + std::to_string(bytes.size()) +
                                           " bytes for a layer of " + std::to_string(xCount) + " x " +
                                           std::to_string(yCount));
    for (int64_t row = y0; row < b; ++row)
        std::memset(bytes.data() + row * xCount + x0, value, size_t(a - x0));
}

bool ByteLayer::TestRect(int32_t x, int32_t y, int32_t sizex, int32_t sizey, bool value) const {
    if (x < 0 || y < 0 || int64_t(x) + sizex > xCount || int64_t(y) + sizey > yCount) return false;
    for (int64_t row = y; row < int64_t(y) + sizey; ++row) {
        const uint8_t* p = bytes.data() + row * xCount + x;
        for (int32_t i = 0; i < sizex; ++i)
            if ((p[i] != 0) != value) return false;
    }
    return true;
}

void ByteLayer::Set(int32_t x, int32_t y, int32_t w, int32_t h, const IDiamondGrid& grid) {
    const ByteLayer& src = SameKind<ByteLayer>(grid, kByteLayer);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, xCount);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + h, yCount);
    if (x >= x1 || y >= y1) return;
    CheckCovered(x, y, x1, y1, src);
    for (int64_t cy = y; cy < y1; ++cy)
        for (int64_t cx = x; cx < x1; ++cx)
            bytes[size_t(cx + cy * xCount)] = src.bytes[size_t(cx + cy * src.xCount)] ? 1 : 0;
}

rt::Ref<ByteLayer> ByteLayer::CloneAs() const {
    rt::Ref<ByteLayer> g = rt::New<ByteLayer>();
    g->xCount = xCount;
    g->yCount = yCount;
    g->multiple = multiple;
    g->bytes = bytes;
    return g;
}

rt::Ref<IDiamondGrid> ByteLayer::CreateNew(int32_t x, int32_t y) const {
    return rt::New<ByteLayer>(x, y);
}

rt::Ref<IDiamondGrid> ByteLayer::CreateSize() const {
    rt::Ref<ByteLayer> g = rt::New<ByteLayer>(xCount, yCount);
    g->multiple = multiple;
    return g;
}

void ByteLayer::ForEach(const OnGet& onGet) const {
    for (int32_t y = yCount - 1; y >= 0; --y)
        for (int32_t x = 0; x < xCount; ++x) onGet(x, y, bytes[size_t(x + int64_t(y) * xCount)] != 0);
}

void ByteLayer::CopyFrom(const IDiamondGrid& other) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    if (&src == this) return;
    xCount = src.xCount;
    yCount = src.yCount;
    multiple = src.multiple;
    bytes.assign(src.bytes.begin(), src.bytes.end());
}

void ByteLayer::CopyFrom(const IDiamondGrid& other, int32_t x, int32_t y, int32_t w, int32_t h) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    const int64_t a = std::min<int64_t>(int64_t(x) + w, xCount);
    const int64_t b = std::min<int64_t>(int64_t(y) + h, yCount);
    for (int64_t cy = std::max<int64_t>(y, 0); cy < b; ++cy)
        for (int64_t cx = std::max<int64_t>(x, 0); cx < a; ++cx)
            bytes[size_t(cx + cy * xCount)] = src.GetValue(int32_t(cx), int32_t(cy));
}

void ByteLayer::SetAllFalse() {
    std::memset(bytes.data(), 0, bytes.size());
}
void ByteLayer::SetAllTrue() {
    std::memset(bytes.data(), 1, bytes.size());
}

void ByteLayer::NegateOR(const IDiamondGrid& other) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    CheckSameCounts(src, "NegateOR");
    const uint8_t* o = src.bytes.data();
    uint8_t* d = bytes.data();
    for (size_t i = 0, n = bytes.size(); i < n; ++i) d[i] = o[i] == 0 ? uint8_t(1) : d[i];
}

void ByteLayer::AND(const IDiamondGrid& other) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    CheckSameCounts(src, "AND");
    const uint8_t* o = src.bytes.data();
    uint8_t* d = bytes.data();
    for (size_t i = 0, n = bytes.size(); i < n; ++i) d[i] &= o[i];
}

void ByteLayer::OR(const IDiamondGrid& other) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    CheckSameCounts(src, "OR");
    const uint8_t* o = src.bytes.data();
    uint8_t* d = bytes.data();
    for (size_t i = 0, n = bytes.size(); i < n; ++i) d[i] |= o[i];
}

void ByteLayer::SetOffset(int32_t offsetX, int32_t offsetY, const IDiamondGrid& grid) {
    const ByteLayer& src = SameKind<ByteLayer>(grid, kByteLayer);
    CheckBlock(offsetX, offsetY, src.xCount, src.yCount);
    std::vector<uint8_t> self;
    const uint8_t* from = src.bytes.data();
    if (&src == this) {
        self = bytes;
        from = self.data();
    }
    for (int64_t i = 0; i < src.yCount; ++i)
        for (int64_t j = 0; j < src.xCount; ++j)
            bytes[size_t((offsetX + j) + (offsetY + i) * xCount)] = from[j + i * src.xCount] ? 1 : 0;
}

void ByteLayer::SetOffset(int32_t offsetX, int32_t offsetY, int32_t xSize, int32_t ySize, bool value) {
    CheckBlock(offsetX, offsetY, xSize, ySize);
    for (int64_t i = 0; i < ySize; ++i)
        for (int64_t j = 0; j < xSize; ++j)
            bytes[size_t((offsetX + j) + (offsetY + i) * xCount)] = value ? 1 : 0;
}

void ByteLayer::Reset(int32_t x, int32_t y) {
    const int64_t n = CellCount(x, y);
    bytes.assign(size_t(n), 0);
    xCount = x;
    yCount = y;
}

void ByteLayer::ResetAndSaveOld(int32_t x, int32_t y) {
    CellCount(x, y);
    std::vector<uint8_t> old;
    old.swap(bytes);
    const int32_t oldX = xCount, oldY = yCount;
    Reset(x, y);
    const int32_t w = std::min(oldX, x), h = std::min(oldY, y);
    for (int64_t cy = 0; cy < h; ++cy)
        if (w > 0) std::memcpy(bytes.data() + cy * x, old.data() + cy * oldX, size_t(w));
}

void ByteLayer::Flip() {
    std::vector<uint8_t> old;
    old.swap(bytes);
    const int32_t oldX = xCount, oldY = yCount;
    Reset(oldY, oldX);
    for (int64_t y = 0; y < oldY; ++y)
        for (int64_t x = 0; x < oldX; ++x) bytes[size_t(y + x * xCount)] = old[size_t(x + y * oldX)];
}

void ByteLayer::SetValue(const IDiamondGrid& grid) {
    const int64_t m = multiple;
    if (m <= 0) return;
    // Only coarse cells whose block starts inside this layer change anything.
    const int64_t rows = std::min<int64_t>(grid.yCount, (int64_t(yCount) + m - 1) / m);
    const int64_t cols = std::min<int64_t>(grid.xCount, (int64_t(xCount) + m - 1) / m);
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < cols; ++j)
            if (!grid.Get(int32_t(j), int32_t(i)))
                SetRect(bytes, xCount, yCount, int32_t(j * m), int32_t(i * m), int32_t(m), int32_t(m), 0);
}

}  // namespace detail

rt::Ref<IDiamondData> DDByteData::Clone() const {
    return CloneAs<DDByteData>();
}
void DDByteData::CopyFrom(const IDiamondData& other) {
    CopyLayersFrom<DDByteData>(other);
}
void DDByteData::Flip() {
    FlipLayers();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondByteLayers) {
    using namespace BF;
    using Y = DDByteData::Grid;
    rt::Class<DDByteData>(m, "BF.DDByteData")
        .Implements<IDiamondData>()
        .Field("posOffset", &DDByteData::posOffset)
        .Method(
            "CopyFrom",
            +[](DDByteData& d, const rt::Ref<DDByteData>& other) {
                if (!other) throw rt::NullReferenceException();
                d.CopyFrom(*other);
            })
        .Method("Flip", &DDByteData::Flip)
        .Method(
            "AddLayer", +[](DDByteData& d, const rt::Ref<Y>& layer) { d.grids.push_back(layer); });
    rt::Class<Y>(m, "BF.DDByteData+Grid")
        .NestedIn<DDByteData>()
        .Implements<IDiamondGrid>()
        .Field("xCount", &Y::xCount)
        .Field("yCount", &Y::yCount)
        .Field("multiple", &Y::multiple)
        .Field("appent", &Y::appent)
        .Ctor<int32_t, int32_t>()
        .Method(
            "CopyFrom",
            +[](Y& g, const rt::Ref<Y>& other, int32_t x, int32_t y, int32_t w, int32_t h) {
                if (!other) throw rt::NullReferenceException();
                g.CopyFrom(*other, x, y, w, h);
            })
        .Method("Flip", &Y::Flip)
        .Method(
            "SetValue",
            +[](Y& g, const rt::Ref<IDiamondGrid>& grid) {
                if (!grid) throw rt::NullReferenceException();
                g.SetValue(*grid);
            })
        .Method("SetOld", &Y::SetOld)
        .Method("GetByte", &Y::GetByte);
}
