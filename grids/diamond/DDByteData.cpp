/*
 * Stores grid layers as one byte per cell, row by row, with cell (x, y) at index x + y * xCount,
 * and implements filling, testing, combining, resizing and transposing on that storage. The public
 * counts and byte vector can disagree, so walks first ask Held how many rows and cells really
 * exist. Rectangle fills clip to that part, while single-cell writes and offset blocks go through
 * Index or CheckBlock and raise instead. Reset and the whole-layer CopyFrom replace counts and
 * storage together and clear countsWatch_. DDByteData builds its cloning, copying and flipping on
 * these layers.
 */
#include "grids/diamond/DDByteData.h"

#include <algorithm>
#include <cstring>

#include "grids/diamond/LayerRegistration.h"
#include "runtime/Builder.h"

namespace BF {

namespace detail {

namespace {
constexpr const char* kByteLayer = "a byte layer";
}

uint8_t ByteLayer::PastStorage(const char* op) const {
    Held(op);
    return 0;
}

// The sum is formed in 64 bits so large coordinates cannot wrap. Only the linear index is tested,
// not x against xCount: with xCount 4 and 12 cells, (5, 0) gives index 5, the same cell as (1, 1).
size_t ByteLayer::Index(int32_t x, int32_t y) const {
    const int64_t p = int64_t(x) + int64_t(y) * xCount;
    if (p < 0 || p >= int64_t(bytes.size()))
        throw rt::IndexOutOfRangeException("cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                           ") outside " + std::to_string(bytes.size()) + " cells");
    return size_t(p);
}

// An empty block passes unchecked, because the loops that follow write nothing for it. For xCount
// 10, a 4 x 2 block at (2, 3) spans columns 2 to 5 and row starts 30 and 40, so indices 32 to 45
// must lie in the storage.
void ByteLayer::CheckBlock(int32_t offsetX, int32_t offsetY, int32_t xSize, int32_t ySize) const {
    if (xSize <= 0 || ySize <= 0) return;
    // Indices are linear in both coordinates, so the corners bound the block
    // (a count written negative by hand turns the rows around).
    const int64_t x0 = offsetX, x1 = int64_t(offsetX) + xSize - 1;
    const int64_t r0 = int64_t(offsetY) * xCount, r1 = (int64_t(offsetY) + ySize - 1) * xCount;
    const int64_t first = x0 + std::min(r0, r1), last = x1 + std::max(r0, r1);
    if (first < 0 || last >= int64_t(bytes.size()))
        throw rt::IndexOutOfRangeException("a block of " + std::to_string(xSize) + " x " +
                                           std::to_string(ySize) + " at (" + std::to_string(offsetX) + ", " +
                                           std::to_string(offsetY) + ") outside " +
                                           std::to_string(bytes.size()) + " cells");
}

// Clips to the half-open range [x0, end) in each row, using 64-bit sums so x + w cannot overflow.
// With x = -2 and w = 5, columns 0 to 2 are written. RowEnd shortens a row the storage holds only
// in part.
void ByteLayer::FillHeld(uint8_t* bytes, const HeldCells& held, int32_t x, int32_t y, int32_t w, int32_t h,
                         uint8_t value) {
    const int64_t a = std::min<int64_t>(int64_t(x) + w, held.columns);
    const int64_t b = std::min<int64_t>(int64_t(y) + h, held.rows);
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    for (int64_t row = y0; row < b; ++row) {
        const int64_t end = std::min(a, held.RowEnd(row));
        // The guard also keeps a negative length from turning into a huge size_t.
        if (end > x0) std::memset(bytes + row * held.columns + x0, value, size_t(end - x0));
    }
}

void ByteLayer::SetRect(std::span<uint8_t> bytes, int32_t xCount, int32_t yCount, int32_t x, int32_t y,
                        int32_t w, int32_t h, uint8_t value) {
    FillHeld(bytes.data(), HeldCells::Of(xCount, yCount, bytes.size(), 1), x, y, w, h, value);
}

// A rectangle that leaves the layer fails for both values, so isAll0 is false there too. That test
// comes first, so an empty rectangle gives true only when its position passes it.
bool ByteLayer::TestRect(int32_t x, int32_t y, int32_t sizex, int32_t sizey, bool value) const {
    if (x < 0 || y < 0 || int64_t(x) + sizex > xCount || int64_t(y) + sizey > yCount) return false;
    if (sizex <= 0 || sizey <= 0) return true;
    // Cells past the storage do not exist: a rectangle reaching them fails.
    const HeldCells held = Held(value ? "isAll1" : "isAll0");
    // The bounds test above makes xCount positive here, so the far corner has the largest index
    // and checking it alone covers the whole rectangle.
    if (!held.Holds(x + sizex - 1 + (int64_t(y) + sizey - 1) * xCount)) return false;
    for (int64_t row = y; row < int64_t(y) + sizey; ++row) {
        const uint8_t* p = bytes.data() + row * xCount + x;
        for (int32_t i = 0; i < sizex; ++i)
            if ((p[i] != 0) != value) return false;
    }
    return true;
}

// Copies cells at the same coordinates in both layers, without any shift, and stores source bytes
// as 1 or 0. The walk ends where the rectangle, this storage or the source's storage ends,
// whichever comes first.
void ByteLayer::Set(int32_t x, int32_t y, int32_t w, int32_t h, const IDiamondGrid& grid) {
    const ByteLayer& src = SameKind<ByteLayer>(grid, kByteLayer);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, xCount);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + h, yCount);
    if (x >= x1 || y >= y1) return;
    CheckCovered(x, y, x1, y1, src);
    const HeldCells mine = Held("Set"), theirs = src.Held("Set");
    const int64_t rows = std::min({y1, mine.rows, theirs.rows});
    for (int64_t cy = y; cy < rows; ++cy)
        for (int64_t cx = x, end = std::min({x1, mine.RowEnd(cy), theirs.RowEnd(cy)}); cx < end; ++cx)
            bytes[size_t(cx + cy * xCount)] = src.bytes[size_t(cx + cy * src.xCount)] ? 1 : 0;
}

rt::Ref<ByteLayer> ByteLayer::CloneAs() const {
    rt::Ref<ByteLayer> g = rt::New<ByteLayer>();
    g->xCount = xCount;
    g->yCount = yCount;
    g->multiple = multiple;
    // Copies the exact bytes, so values other than 0 and 1 survive cloning.
    g->bytes = bytes;
    return g;
}

rt::Ref<IDiamondGrid> ByteLayer::CreateNew(int32_t x, int32_t y) const {
    return rt::New<ByteLayer>(x, y);
}

// Gives an empty layer of the same counts and multiple; the constructor's Reset leaves its cells
// 0.
rt::Ref<IDiamondGrid> ByteLayer::CreateSize() const {
    rt::Ref<ByteLayer> g = rt::New<ByteLayer>(xCount, yCount);
    g->multiple = multiple;
    return g;
}

// Visits rows from the last to the first, columns left to right. The limits are taken once before
// the walk, so onGet must not resize this layer.
void ByteLayer::ForEach(const OnGet& onGet) const {
    const HeldCells held = Held("ForEach");
    for (int64_t y = held.rows - 1; y >= 0; --y)
        for (int64_t x = 0, end = held.RowEnd(y); x < end; ++x)
            onGet(int32_t(x), int32_t(y), bytes[size_t(x + y * held.columns)] != 0);
}

void ByteLayer::CopyFrom(const IDiamondGrid& other) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    // Assigning a vector from its own iterators is not allowed, so copying onto itself stops here.
    if (&src == this) return;
    xCount = src.xCount;
    yCount = src.yCount;
    multiple = src.multiple;
    bytes.assign(src.bytes.begin(), src.bytes.end());
    countsWatch_.Clear();
}

// Unlike Set with a grid, cells of the rectangle that other lacks are cleared rather than kept,
// since GetValue returns 0 for them.
void ByteLayer::CopyFrom(const IDiamondGrid& other, int32_t x, int32_t y, int32_t w, int32_t h) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    const HeldCells held = Held("CopyFrom");
    const int64_t a = std::min<int64_t>(int64_t(x) + w, xCount);
    const int64_t b = std::min<int64_t>(int64_t(y) + h, held.rows);
    for (int64_t cy = std::max<int64_t>(y, 0); cy < b; ++cy)
        for (int64_t cx = std::max<int64_t>(x, 0), end = std::min(a, held.RowEnd(cy)); cx < end; ++cx)
            bytes[size_t(cx + cy * xCount)] = src.GetValue(int32_t(cx), int32_t(cy));
}

void ByteLayer::SetAllFalse() {
    std::memset(bytes.data(), 0, bytes.size());
}
void ByteLayer::SetAllTrue() {
    std::memset(bytes.data(), 1, bytes.size());
}

namespace {
// The storage bytes two layers of the same counts both hold; a storage
// that differs means counts written by hand, logged once for each side.
size_t BothHold(const ByteLayer& a, const ByteLayer& b, const char* op) {
    if (a.bytes.size() != b.bytes.size()) {
        a.Held(op);
        b.Held(op);
    }
    return std::min(a.bytes.size(), b.bytes.size());
}
}  // namespace

void ByteLayer::NegateOR(const IDiamondGrid& other) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    CheckSameCounts(src, "NegateOR");
    const uint8_t* o = src.bytes.data();
    uint8_t* d = bytes.data();
    for (size_t i = 0, n = BothHold(*this, src, "NegateOR"); i < n; ++i) d[i] = o[i] == 0 ? uint8_t(1) : d[i];
}

// Combines the bytes bit by bit, so 6 and 3 store 2; for the flag bytes 0 and 1 this is plain AND.
void ByteLayer::AND(const IDiamondGrid& other) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    CheckSameCounts(src, "AND");
    const uint8_t* o = src.bytes.data();
    uint8_t* d = bytes.data();
    for (size_t i = 0, n = BothHold(*this, src, "AND"); i < n; ++i) d[i] &= o[i];
}

void ByteLayer::OR(const IDiamondGrid& other) {
    const ByteLayer& src = SameKind<ByteLayer>(other, kByteLayer);
    CheckSameCounts(src, "OR");
    const uint8_t* o = src.bytes.data();
    uint8_t* d = bytes.data();
    for (size_t i = 0, n = BothHold(*this, src, "OR"); i < n; ++i) d[i] |= o[i];
}

void ByteLayer::SetOffset(int32_t offsetX, int32_t offsetY, const IDiamondGrid& grid) {
    const ByteLayer& src = SameKind<ByteLayer>(grid, kByteLayer);
    const HeldCells theirs = src.Held("SetOffset");
    // Checks the whole target block before the first write, so a raise leaves this layer
    // unchanged.
    CheckBlock(offsetX, offsetY, int32_t(theirs.columns), int32_t(theirs.rows));
    std::vector<uint8_t> self;
    const uint8_t* from = src.bytes.data();
    // When a layer is stamped onto itself, reading from a copy keeps the loop from picking up
    // cells it has already overwritten.
    if (&src == this) {
        self = bytes;
        from = self.data();
    }
    for (int64_t i = 0; i < theirs.rows; ++i)
        for (int64_t j = 0, end = theirs.RowEnd(i); j < end; ++j)
            bytes[size_t((offsetX + j) + (offsetY + i) * xCount)] = from[j + i * theirs.columns] ? 1 : 0;
}

void ByteLayer::SetOffset(int32_t offsetX, int32_t offsetY, int32_t xSize, int32_t ySize, bool value) {
    CheckBlock(offsetX, offsetY, xSize, ySize);
    for (int64_t i = 0; i < ySize; ++i)
        for (int64_t j = 0; j < xSize; ++j)
            bytes[size_t((offsetX + j) + (offsetY + i) * xCount)] = value ? 1 : 0;
}

void ByteLayer::Reset(int32_t x, int32_t y) {
    // Computed before any member changes, so if CellCount raises, the layer keeps its old counts
    // and bytes.
    const int64_t n = CellCount(x, y);
    bytes.assign(size_t(n), 0);
    xCount = x;
    yCount = y;
    countsWatch_.Clear();
}

// Resizes while keeping the overlap at the same coordinates. Going from 3 x 2 to 2 x 4 keeps
// columns 0 and 1 of both old rows; the added rows are 0.
void ByteLayer::ResetAndSaveOld(int32_t x, int32_t y) {
    // The result is not needed; the call comes first so that a raise happens before the swap
    // empties bytes.
    CellCount(x, y);
    // Must be taken before the swap, while bytes still has its old size.
    const HeldCells held = Held("ResetAndSaveOld");
    std::vector<uint8_t> old;
    old.swap(bytes);
    const int32_t oldX = xCount;
    Reset(x, y);
    const int64_t w = std::min<int64_t>(oldX, x), h = std::min<int64_t>(held.rows, y);
    for (int64_t cy = 0; cy < h; ++cy) {
        const int64_t n = std::min(w, held.RowEnd(cy));
        if (n > 0) std::memcpy(bytes.data() + cy * x, old.data() + cy * oldX, size_t(n));
    }
}

// Transposes the layer: cell (x, y) moves to (y, x) and the counts change places. In a 3 x 2
// layer, cell (1, 0) at index 1 becomes (0, 1) at index 2 of the 2 x 3 result.
void ByteLayer::Flip() {
    const HeldCells held = Held("Flip");
    // Counts that disagree with the storage flip the part held: its rows,
    // and no more columns than cells.
    const int32_t oldX = held.agrees ? xCount : int32_t(std::min(held.columns, held.cells));
    const int32_t oldY = held.agrees ? yCount : int32_t(held.rows);
    CellCount(oldY, oldX);
    std::vector<uint8_t> old;
    old.swap(bytes);
    // Reset overwrites xCount, so the old row length is saved for reading old.
    const int64_t stride = xCount;
    Reset(oldY, oldX);
    for (int64_t y = 0; y < oldY; ++y)
        for (int64_t x = 0, end = std::min<int64_t>(oldX, held.RowEnd(y)); x < end; ++x)
            bytes[size_t(y + x * xCount)] = old[size_t(x + y * stride)];
}

// Each clear cell of the coarser grid clears a block of multiple x multiple cells here; set cells
// change nothing. Only Get is used on grid, so it may be of another layer kind.
void ByteLayer::SetValue(const IDiamondGrid& grid) {
    const int64_t m = multiple;
    if (m <= 0) return;
    const HeldCells held = Held("SetValue");
    // Only coarse cells whose block starts inside this layer change anything.
    const int64_t rows = std::min<int64_t>(grid.yCount, (int64_t(yCount) + m - 1) / m);
    // Rounds up so a partly covered last block counts: xCount 10 with m 4 gives 3 blocks, starting
    // at 0, 4 and 8, and FillHeld cuts the last to two columns.
    const int64_t cols = std::min<int64_t>(grid.xCount, (int64_t(xCount) + m - 1) / m);
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < cols; ++j)
            if (!grid.Get(int32_t(j), int32_t(i)))
                FillHeld(bytes.data(), held, int32_t(j * m), int32_t(i * m), int32_t(m), int32_t(m), 0);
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
    detail::RegisterGridData<DDByteData>(m, "BF.DDByteData");
    // GetByte exposes the exact byte, where Get reduces it to a flag.
    detail::RegisterDataLayer<DDByteData>(m, "BF.DDByteData").Method("GetByte", &DDByteData::Grid::GetByte);
}
