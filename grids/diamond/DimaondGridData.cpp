/*
 * Implements the bit-per-cell layer's fills, tests, combines, copies and resizes, the grid data
 * that owns such layers, and the type registration that exposes both. Rectangles are clipped to
 * the layer and to the cells the storage holds, then go to row helpers that work on 64-bit words
 * and drop to byte runs near the end of the storage. Operations that resize take the held extent
 * first, swap the old bytes out, reset, and copy the set bits back. For storing, the cells move
 * through a separate array form: BeforeStore fills it and AfterRestore takes it back and empties
 * it.
 */
#include "grids/diamond/DimaondGridData.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "grids/diamond/ByteMask.h"
#include "grids/diamond/LayerRegistration.h"
#include "runtime/Builder.h"
#include "runtime/Delegate.h"

namespace BF {

namespace detail {

namespace {
constexpr const char* kBitLayer = "a bit layer";

static_assert(std::endian::native == std::endian::little, "bit runs are read as little-endian words");

// The storage is read as aligned 64-bit words (word k holds cells 64k to
// 64k + 63, the low bit first, as the bytes do on a little-endian machine);
// a run whose words are not all inside the storage (the last, partial word)
// goes through ByteMask's byte runs instead.

// The mask of n bits (1 to 64 - start) from bit `start` of a word.
inline uint64_t WordMask(int64_t start, int64_t n) {
    // A shift by 64 is undefined, so a full word is handled apart. WordMask(3, 5) is (32 - 1) << 3
    // = 0xF8, bits 3 to 7.
    return (n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1) << start;
}
inline uint64_t LoadWord(const uint8_t* b, int64_t k) {
    uint64_t w;
    // memcpy reads the bytes as a word without breaking the aliasing rules.
    std::memcpy(&w, b + k * 8, 8);
    return w;
}
inline void StoreWord(uint8_t* b, int64_t k, uint64_t w) {
    std::memcpy(b + k * 8, &w, 8);
}
inline void Apply(uint8_t* b, int64_t k, uint64_t mask, bool value) {
    const uint64_t w = LoadWord(b, k);
    StoreWord(b, k, value ? (w | mask) : (w & ~mask));
}
inline bool Holds(const uint8_t* b, int64_t k, uint64_t mask, bool value) {
    return (LoadWord(b, k) & mask) == (value ? mask : 0);
}

// One row's run of n >= 1 bits from bit c: a masked first word, whole words,
// a masked last word.
inline void FillRow(uint8_t* b, size_t size, int64_t c, int64_t n, bool value) {
    // size >> 3 counts the whole words, and the test looks at the word of the run's last bit. With
    // 13 bytes there is one whole word, so a run that ends at bit 64 or later takes the byte path.
    if (((c + n - 1) >> 6) >= int64_t(size >> 3)) return ByteMask::FillRun(b, c, n, value);
    int64_t k = c >> 6;
    const int64_t o = c & 63;
    if (o + n <= 64) return Apply(b, k, WordMask(o, n), value);
    // Reached only when the run leaves its first word, which takes the 64 - o bits from o up. For
    // c = 60 and n = 80 that is 4 bits, then one whole word, then 12 bits in the last word.
    Apply(b, k++, ~uint64_t(0) << o, value);
    n -= 64 - o;
    const uint64_t whole = value ? ~uint64_t(0) : 0;
    for (; n >= 64; n -= 64) StoreWord(b, k++, whole);
    // A run ending on a word boundary leaves n at 0. Word k may then lie past the storage and must
    // not be touched.
    if (n > 0) Apply(b, k, WordMask(0, n), value);
}
inline bool TestRow(const uint8_t* b, size_t size, int64_t c, int64_t n, bool value) {
    if (((c + n - 1) >> 6) >= int64_t(size >> 3)) return ByteMask::TestRun(b, c, n, value);
    int64_t k = c >> 6;
    const int64_t o = c & 63;
    if (o + n <= 64) return Holds(b, k, WordMask(o, n), value);
    // The same split as FillRow: head, whole words, tail, leaving at the first word that differs.
    if (!Holds(b, k++, ~uint64_t(0) << o, value)) return false;
    n -= 64 - o;
    const uint64_t whole = value ? ~uint64_t(0) : 0;
    for (; n >= 64; n -= 64)
        if (LoadWord(b, k++) != whole) return false;
    // The n == 0 test comes first so that word k, which may be past the last whole word, is not
    // loaded.
    return n == 0 || Holds(b, k, WordMask(0, n), value);
}

// The masks of a run of n bits from bit o (0-63) of a word that spans at
// most two words: m0 on the first, m1 (0 when it fits one) on the next.
struct TwoWords {
    // For o = 60 and n = 10, m0 covers bits 60 to 63 and m1 is WordMask(0, 6) = 0x3F.
    uint64_t m0, m1;
    TwoWords(int64_t o, int64_t n)
        : m0(o + n <= 64 ? WordMask(o, n) : ~uint64_t(0) << o),
          m1(o + n <= 64 ? 0 : WordMask(0, o + n - 64)) {}
};

// `rows` runs of n >= 1 bits, the first from bit c, each `stride` bits after
// the last. With a stride of whole words every row's run sits at the same
// bit of its word, so a run of at most two words takes the same two masks
// on every row: one or two word writes a row and nothing else.
void FillRows(uint8_t* b, size_t size, int64_t c, int64_t n, int64_t rows, int64_t stride, bool value) {
    // r is shared by the word loops and the fallback loop at the end, so each row is written by
    // exactly one of them.
    int64_t r = 0;
    if ((stride & 63) == 0 && (c & 63) + n <= 128) {
        const TwoWords m(c & 63, n);
        const int64_t step = stride >> 6, words = int64_t(size >> 3);
        int64_t k = c >> 6;
        // value is tested outside the loops, so each loop body is a single masked store. k < words
        // stops at the first row whose word is not wholly in the storage.
        if (m.m1 == 0) {
            if (value)
                for (; r < rows && k < words; ++r, k += step) StoreWord(b, k, LoadWord(b, k) | m.m0);
            else
                for (; r < rows && k < words; ++r, k += step) StoreWord(b, k, LoadWord(b, k) & ~m.m0);
        } else {
            // Both words of the row must be whole; otherwise the row is left to the fallback.
            for (; r < rows && k + 1 < words; ++r, k += step) {
                Apply(b, k, m.m0, value);
                Apply(b, k + 1, m.m1, value);
            }
        }
        // Moves c to the first row the word loop did not reach. If it did them all, r equals rows
        // and nothing follows.
        c += r * stride;
    }
    // Takes every row when the stride is not a multiple of 64 or the run spans more than two
    // words, and otherwise just the rows left near the end of the storage.
    for (; r < rows; ++r, c += stride) FillRow(b, size, c, n, value);
}
bool TestRows(const uint8_t* b, size_t size, int64_t c, int64_t n, int64_t rows, int64_t stride, bool value) {
    int64_t r = 0;
    if ((stride & 63) == 0 && (c & 63) + n <= 128) {
        const TwoWords m(c & 63, n);
        // The value the masked bits must have: the mask itself when testing for set, 0 when
        // testing for clear.
        const uint64_t want0 = value ? m.m0 : 0, want1 = value ? m.m1 : 0;
        const int64_t step = stride >> 6, words = int64_t(size >> 3);
        int64_t k = c >> 6;
        if (m.m1 == 0) {
            for (; r < rows && k < words; ++r, k += step)
                if ((LoadWord(b, k) & m.m0) != want0) return false;
        } else {
            for (; r < rows && k + 1 < words; ++r, k += step)
                if ((LoadWord(b, k) & m.m0) != want0 || (LoadWord(b, k + 1) & m.m1) != want1) return false;
        }
        // As in FillRows, the rows not yet tested go on from here through TestRow, which can use
        // byte runs.
        c += r * stride;
    }
    for (; r < rows; ++r, c += stride)
        if (!TestRow(b, size, c, n, value)) return false;
    return true;
}

// Clips the rectangle to the cells held and fills or clears it.
[[gnu::always_inline]] inline void FillHeld(uint8_t* bytes, size_t size, const HeldCells& held, int32_t x,
                                            int32_t y, int32_t w, int32_t h, bool value) {
    // The sums are made in 64 bits, so a large x + w cannot overflow. The far edge uses the
    // unclamped x: x = -2 with w = 5 gives a = 3 and x0 = 0, so columns 0 to 2 are filled.
    const int64_t a = std::min<int64_t>(int64_t(x) + w, held.columns);
    int64_t b = std::min<int64_t>(int64_t(y) + h, held.rows);
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    // Also catches zero and negative sizes. The row helpers need a run of at least one bit.
    if (x0 >= a || y0 >= b) return;
    // Only the last held row can be short, and only when the counts claim more.
    int64_t lastEnd = a;
    if (!held.agrees) lastEnd = std::min(a, held.RowEnd(b - 1));
    // A short last row is taken out of the block and filled by itself, after which b is that row's
    // index. If it ends at column 4 and the rectangle covers columns 2 to 8, the rows above get
    // all of them and this row gets only columns 2 and 3.
    if (lastEnd < a) --b;
    FillRows(bytes, size, x0 + held.columns * y0, a - x0, b - y0, held.columns, value);
    if (lastEnd < a && lastEnd > x0) FillRow(bytes, size, x0 + held.columns * b, lastEnd - x0, value);
}

[[noreturn]] void ThrowCell(int32_t x, int32_t y, size_t bytes) {
    throw rt::IndexOutOfRangeException("cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                       ") outside " + std::to_string(bytes) + " bytes of cells");
}
}  // namespace

// Held is called for its log alone and its result is dropped.
bool BitLayer::PastStorage(const char* op) const {
    Held(op);
    return false;
}

bool BitLayer::GetUnsafe(int32_t x, int32_t y) const {
    const int64_t p = int64_t(x) + int64_t(y) * xCount;
    // Only the bit index is checked, not the column. With xCount = 10, (12, 0) is bit 12 and reads
    // the cell (2, 1).
    if (p < 0 || (p >> 3) >= int64_t(bytes.size())) ThrowCell(x, y, bytes.size());
    return Bit(p);
}

void BitLayer::Set(int32_t x, int32_t y, bool value) {
    const int64_t p = int64_t(x) + int64_t(y) * xCount;
    // The same index check as GetUnsafe, but a bit outside the storage is skipped instead of
    // throwing.
    if (p < 0 || (p >> 3) >= int64_t(bytes.size())) return;
    SetBit(p, value);
}

void BitLayer::Set(int32_t x, int32_t y, int32_t w, int32_t h, const IDiamondGrid& grid) {
    const BitLayer& src = SameKind<BitLayer>(grid, kBitLayer);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, xCount);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + h, yCount);
    if (x >= x1 || y >= y1) return;
    CheckCovered(x, y, x1, y1, src);
    // Both extents are needed, since either storage may hold less than its counts claim. The loops
    // stop at the smaller one, row by row.
    const HeldCells mine = Held("Set"), theirs = src.Held("Set");
    const int64_t rows = std::min({y1, mine.rows, theirs.rows});
    for (int64_t cy = y; cy < rows; ++cy) {
        const int64_t end = std::min({x1, mine.RowEnd(cy), theirs.RowEnd(cy)});
        // The source is read at the same coordinates (cx, cy), not relative to x and y. Each side
        // uses its own xCount as the stride, so the two layers may differ in width.
        for (int64_t cx = x; cx < end; ++cx) SetBit(cx + cy * xCount, src.Bit(cx + cy * src.xCount));
    }
}

void BitLayer::SetRect(std::span<uint8_t> bytes, int32_t xCount, int32_t yCount, int32_t x, int32_t y,
                       int32_t w, int32_t h, bool value) {
    // Works on a bare span with counts from the caller, 8 cells to a byte, so it needs no layer
    // object.
    FillHeld(bytes.data(), bytes.size(), HeldCells::Of(xCount, yCount, bytes.size(), 8), x, y, w, h, value);
}

void BitLayer::Fill(int32_t x, int32_t y, int32_t w, int32_t h, bool value, const char* op) {
    FillHeld(bytes.data(), bytes.size(), Held(op), x, y, w, h, value);
}

bool BitLayer::TestRect(int32_t x, int32_t y, int32_t sizex, int32_t sizey, bool value) const {
    // This comes before the empty test, so an empty rectangle placed outside the layer fails,
    // while one inside it passes for both values.
    if (x < 0 || y < 0 || int64_t(x) + sizex > xCount || int64_t(y) + sizey > yCount) return false;
    if (sizex <= 0 || sizey <= 0) return true;
    const HeldCells held = Held(value ? "isAll1" : "isAll0");
    // Cells past the storage do not exist: a rectangle reaching them fails.
    const int64_t c = x + int64_t(xCount) * y;
    // The bottom right cell has the highest index in the rectangle, so if it is held, all the
    // others are. With xCount = 10, the rectangle (2, 1, 3, 2) starts at cell 12 and ends at 12 +
    // 2 + 10 = 24.
    if (!held.agrees && !held.Holds(c + sizex - 1 + int64_t(sizey - 1) * xCount)) return false;
    return TestRows(bytes.data(), bytes.size(), c, sizex, sizey, xCount, value);
}

void BitLayer::SetOld(int32_t x, int32_t y, int32_t w, int32_t h, bool value) {
    const HeldCells held = Held("SetOld");
    const int64_t a = std::min<int64_t>(int64_t(x) + w, xCount);
    const int64_t b = std::min<int64_t>(int64_t(y) + h, held.rows);
    for (int64_t cy = std::max<int64_t>(y, 0); cy < b; ++cy)
        for (int64_t cx = std::max<int64_t>(x, 0), end = std::min(a, held.RowEnd(cy)); cx < end; ++cx)
            SetBit(cx + cy * xCount, value);
}

std::vector<uint8_t> BitLayer::Create(int32_t size) {
    if (size < 0) throw rt::ArgumentOutOfRangeException("a bit array of " + std::to_string(size) + " bits");
    // Widened before adding 7, so the largest int32_t size does not overflow. 0 bits give 0 bytes,
    // 8 give 1 and 9 give 2.
    return std::vector<uint8_t>((size_t(size) + 7) / 8);
}

// The cells are copied, so the clone can change without touching this layer. storedBytes is not
// carried over.
rt::Ref<BitLayer> BitLayer::CloneAs() const {
    rt::Ref<BitLayer> g = rt::New<BitLayer>();
    g->xCount = xCount;
    g->yCount = yCount;
    g->multiple = multiple;
    g->bytes = bytes;
    return g;
}

// multiple is not passed on here, unlike in CreateSize.
rt::Ref<IDiamondGrid> BitLayer::CreateNew(int32_t x, int32_t y) const {
    return rt::New<BitLayer>(x, y);
}

// Same counts and multiple with every cell clear. The storage is sized from the counts, even where
// this layer's own storage disagrees with them.
rt::Ref<IDiamondGrid> BitLayer::CreateSize() const {
    rt::Ref<BitLayer> g = rt::New<BitLayer>(xCount, yCount);
    g->multiple = multiple;
    return g;
}

void BitLayer::ForEach(const OnGet& onGet) const {
    const HeldCells held = Held("ForEach");
    // Callers see the last held row first and x rising within a row. The extent is taken once
    // before the first call, so onGet must not resize the layer.
    for (int64_t y = held.rows - 1; y >= 0; --y)
        for (int64_t x = 0, end = held.RowEnd(y); x < end; ++x)
            onGet(int32_t(x), int32_t(y), Bit(x + y * held.columns));
}

void BitLayer::CopyFrom(const IDiamondGrid& other) {
    const BitLayer& src = SameKind<BitLayer>(other, kBitLayer);
    // Needed because assigning a vector from its own range is undefined.
    if (&src == this) return;
    xCount = src.xCount;
    yCount = src.yCount;
    multiple = src.multiple;
    // assign keeps the storage when the lengths match.
    bytes.assign(src.bytes.begin(), src.bytes.end());
    // Counts and storage are both new, so the watch on the old pair no longer applies.
    countsWatch_.Clear();
}

void BitLayer::CopyFrom(const IDiamondGrid& other, int32_t x, int32_t y, int32_t w, int32_t h) {
    const BitLayer& src = SameKind<BitLayer>(other, kBitLayer);
    const HeldCells held = Held("CopyFrom");
    const int64_t a = std::min<int64_t>(int64_t(x) + w, xCount);
    const int64_t b = std::min<int64_t>(int64_t(y) + h, held.rows);
    // Unlike Set with a grid, which stops at the cells both layers hold, this writes the whole
    // clipped rectangle: src.Get gives false outside src, so those cells are cleared.
    for (int64_t cy = std::max<int64_t>(y, 0); cy < b; ++cy)
        for (int64_t cx = std::max<int64_t>(x, 0), end = std::min(a, held.RowEnd(cy)); cx < end; ++cx)
            SetBit(cx + cy * xCount, src.Get(int32_t(cx), int32_t(cy)));
}

void BitLayer::SetAllFalse() {
    std::memset(bytes.data(), 0, bytes.size());
}
void BitLayer::SetAllTrue() {
    // The spare bits are set too: 10 cells take 2 bytes, and bits 10 to 15 become 1. Code that
    // reads whole bytes must not take them for cells.
    std::memset(bytes.data(), 0xFF, bytes.size());
}

namespace {
// The storage bytes two layers of the same counts both hold; a storage
// that differs means counts written by hand, logged once for each side.
size_t BothHold(const BitLayer& a, const BitLayer& b, const char* op) {
    if (a.bytes.size() != b.bytes.size()) {
        a.Held(op);
        b.Held(op);
    }
    return std::min(a.bytes.size(), b.bytes.size());
}
}  // namespace

void BitLayer::NegateOR(const IDiamondGrid& other) {
    const BitLayer& src = SameKind<BitLayer>(other, kBitLayer);
    CheckSameCounts(src, "NegateOR");
    const uint8_t* o = src.bytes.data();
    uint8_t* d = bytes.data();
    // A cell ends up set if it was set here or is clear in src: 0011 with 0101 gives 1011. Whole
    // bytes are combined, so spare bits that are 0 in src become 1 here.
    for (size_t i = 0, n = BothHold(*this, src, "NegateOR"); i < n; ++i) d[i] = uint8_t(d[i] | ~o[i]);
}

void BitLayer::AND(const IDiamondGrid& other) {
    const BitLayer& src = SameKind<BitLayer>(other, kBitLayer);
    CheckSameCounts(src, "AND");
    const uint8_t* o = src.bytes.data();
    uint8_t* d = bytes.data();
    // Byte-wise combining relies on equal counts, which put each cell at the same bit in both
    // layers. Bytes beyond the shorter storage stay as they are.
    for (size_t i = 0, n = BothHold(*this, src, "AND"); i < n; ++i) d[i] &= o[i];
}

void BitLayer::OR(const IDiamondGrid& other) {
    const BitLayer& src = SameKind<BitLayer>(other, kBitLayer);
    CheckSameCounts(src, "OR");
    const uint8_t* o = src.bytes.data();
    uint8_t* d = bytes.data();
    for (size_t i = 0, n = BothHold(*this, src, "OR"); i < n; ++i) d[i] |= o[i];
}

void BitLayer::SetOffset(int32_t offsetX, int32_t offsetY, const IDiamondGrid& grid) {
    const BitLayer& src = SameKind<BitLayer>(grid, kBitLayer);
    const HeldCells theirs = src.Held("SetOffset");
    // A copy of itself would read cells it has just written.
    std::vector<uint8_t> self;
    const uint8_t* from = src.bytes.data();
    if (&src == this) {
        self = bytes;
        from = self.data();
    }
    // Counts the bits of the storage rather than xCount * yCount, so it holds even when the counts
    // claim more.
    const int64_t limit = int64_t(bytes.size()) * 8;
    for (int64_t i = 0; i < theirs.rows; ++i) {
        for (int64_t j = 0, end = theirs.RowEnd(i); j < end; ++j) {
            // Source cell (j, i) lands at (offsetX + j, offsetY + i). Only the resulting index is
            // checked: with xCount = 10 and offsetX = 8, j = 3 on row 0 gives bit 11, the cell (1,
            // 1).
            const int64_t p = (offsetX + j) + (offsetY + i) * xCount;
            if (p < 0 || p >= limit) continue;
            const int64_t q = j + i * theirs.columns;
            SetBit(p, (from[q >> 3] >> (q & 7)) & 1);
        }
    }
}

void BitLayer::SetOffset(int32_t offsetX, int32_t offsetY, int32_t xSize, int32_t ySize, bool value) {
    // Each cell goes through the single-cell Set, which drops bits outside the storage. Negative
    // sizes do nothing.
    for (int64_t i = 0; i < ySize; ++i)
        for (int64_t j = 0; j < xSize; ++j) Set(int32_t(offsetX + j), int32_t(offsetY + i), value);
}

void BitLayer::Reset(int32_t x, int32_t y) {
    // Computed before any member changes, so if it throws the layer is left as it was. multiple is
    // kept through a reset.
    const int64_t n = CellCount(x, y);
    // assign also zeroes storage of an unchanged length, so no old cell survives. 10 x 3 cells
    // need (30 + 7) / 8 = 4 bytes.
    bytes.assign(size_t((n + 7) / 8), 0);
    xCount = x;
    yCount = y;
    countsWatch_.Clear();
}

void BitLayer::ResetAndSaveOld(int32_t x, int32_t y) {
    // Called for its check alone: a size it rejects must fail before the swap below empties the
    // layer.
    CellCount(x, y);
    // Must come before the swap, because it measures the current bytes.
    const HeldCells held = Held("ResetAndSaveOld");
    std::vector<uint8_t> old;
    old.swap(bytes);
    const int32_t oldX = xCount;
    Reset(x, y);
    const int64_t w = std::min<int64_t>(oldX, x), h = std::min<int64_t>(held.rows, y);
    for (int64_t cy = 0; cy < h; ++cy)
        for (int64_t cx = 0, end = std::min(w, held.RowEnd(cy)); cx < end; ++cx) {
            // Old and new rows have different strides. Going from 10 to 12 columns, cell (3, 1)
            // moves from bit 13 to bit 15. Reset has cleared everything, so only set bits are
            // written.
            const int64_t q = cx + cy * oldX;
            if ((old[size_t(q >> 3)] >> (q & 7)) & 1) SetBit(cx + cy * x, true);
        }
}

namespace {
// The counts a flip transposes: the layer's own, or, when they disagree
// with the storage, the part held (its rows, and no more columns than cells).
std::pair<int32_t, int32_t> FlipCounts(const HeldCells& held, int32_t xCount, int32_t yCount) {
    if (held.agrees) return {xCount, yCount};
    // A layer that claims 10 columns but holds 8 cells is flipped as 8 columns wide.
    return {int32_t(std::min(held.columns, held.cells)), int32_t(held.rows)};
}
}  // namespace

void BitLayer::Flip() {
    const HeldCells held = Held("Flip");
    const auto [oldX, oldY] = FlipCounts(held, xCount, yCount);
    // As in ResetAndSaveOld, the new size is checked while the cells are still in place.
    CellCount(oldY, oldX);
    std::vector<uint8_t> old;
    old.swap(bytes);
    // Saved before Reset overwrites xCount. oldX cannot stand in for it, since FlipCounts may have
    // narrowed it while the old bits still lie xCount apart.
    const int64_t stride = xCount;
    Reset(oldY, oldX);
    for (int64_t y = 0; y < oldY; ++y)
        for (int64_t x = 0, end = std::min<int64_t>(oldX, held.RowEnd(y)); x < end; ++x) {
            // xCount is now oldY. In a layer of 3 columns and 2 rows, cell (2, 0) is bit 2; it
            // becomes cell (0, 2) of a layer 2 wide, bit 4.
            const int64_t q = x + y * stride;
            if ((old[size_t(q >> 3)] >> (q & 7)) & 1) SetBit(y + x * xCount, true);
        }
}

void BitLayer::SetValue(const IDiamondGrid& grid) {
    const int64_t m = multiple;
    // Also keeps the divisions below from dividing by zero.
    if (m <= 0) return;
    const HeldCells held = Held("SetValue");
    // Only coarse cells whose block starts inside this layer change anything.
    const int64_t rows = std::min<int64_t>(grid.yCount, (int64_t(yCount) + m - 1) / m);
    // Rounded up so that a partial block at the edge counts: 10 columns with m = 4 give 3 blocks,
    // from 0, 4 and 8, the last clipped to columns 8 and 9. The bound also keeps j * m below
    // xCount, so it fits an int32_t.
    const int64_t cols = std::min<int64_t>(grid.xCount, (int64_t(xCount) + m - 1) / m);
    for (int64_t i = 0; i < rows; ++i)
        for (int64_t j = 0; j < cols; ++j)
            if (!grid.Get(int32_t(j), int32_t(i)))
                FillHeld(bytes.data(), bytes.size(), held, int32_t(j * m), int32_t(i * m), int32_t(m),
                         int32_t(m), false);
}

}  // namespace detail

rt::Ref<IDiamondData> DimaondGridData::Clone() const {
    return CloneAs<DimaondGridData>();
}
void DimaondGridData::CopyFrom(const IDiamondData& other) {
    CopyLayersFrom<DimaondGridData>(other);
}
void DimaondGridData::Flip() {
    FlipLayers();
}
void DimaondGridData::BeforeStore() {
    // A new array each time, so nothing of an earlier stored form remains. It holds handles to the
    // live layers, and only their cells are copied.
    storedGrids = rt::ArrayOf<rt::Ref<Grid>>::New(grids.size());
    for (size_t i = 0; i < grids.size(); ++i) {
        const rt::Ref<Grid>& g = grids[i];
        // The slot stays unset, so the other layers keep their type index.
        if (!g) continue;
        g->storedBytes = rt::ArrayOf<uint8_t>::New(g->bytes.size());
        // An empty vector may have a null data pointer, which memcpy must not be given.
        if (!g->bytes.empty()) std::memcpy(g->storedBytes.Span().data(), g->bytes.data(), g->bytes.size());
        storedGrids.Set(i, g);
    }
}
void DimaondGridData::AfterRestore() {
    // With no stored form the current layers stay, so a second call changes nothing.
    if (!storedGrids) return;
    std::vector<rt::Ref<Grid>> layers;
    layers.reserve(storedGrids.Count());
    for (size_t i = 0; i < storedGrids.Count(); ++i) {
        rt::Ref<Grid> g = storedGrids[i];
        if (g) {
            // A layer without stored cells keeps whatever its bytes hold.
            if (g->storedBytes) {
                const std::span<uint8_t> cells = g->storedBytes.Span();
                g->bytes.assign(cells.begin(), cells.end());
            }
            g->storedBytes = {};
        }
        // Null layers are pushed as well, because the position in the list is the type index.
        layers.push_back(std::move(g));
    }
    grids = std::move(layers);
    storedGrids = {};
}

bool DimaondGridData::Get(int32_t type, int32_t x, int32_t y) const {
    const rt::Ref<Grid>& g = Layer(type);
    // A null layer reads as clear, and Set below ignores it.
    return g && g->Get(x, y);
}

void DimaondGridData::Set(int32_t type, int32_t x, int32_t y, bool value) {
    if (const rt::Ref<Grid>& g = Layer(type)) g->Set(x, y, value);
}

}  // namespace BF

// Hot code reaches every layer through IDiamondGrid's members (methods and
// properties are found through a type's interfaces) and the grid data
// through IDiamondData's; layers passed in come as handles.
DURU_REGISTER_TYPES(RegisterDiamondLayers) {
    using namespace BF;
    using G = IDiamondGrid;
    using Layer = const rt::Ref<IDiamondGrid>&;
    // Overloads that take a layer by reference are wrapped in lambdas, because callers pass
    // handles. Each wrapper turns a null handle into an exception before dereferencing it.
    rt::Class<G>(m, "BF.IDiamondGrid")
        .Interface()
        .Property("size", &G::size)
        .Method("Get", &G::Get)
        .Method("GetUnsafe", &G::GetUnsafe)
        .Method(
            "Set",
            +[](G& g, int32_t x, int32_t y, int32_t w, int32_t h, Layer grid) {
                if (!grid) throw rt::NullReferenceException();
                g.Set(x, y, w, h, *grid);
            })
        .Method("Set", rt::Overload<int32_t, int32_t, int32_t, int32_t, bool>(&G::Set))
        .Method("Set", rt::Overload<int32_t, int32_t, bool>(&G::Set))
        .Method("GetValue", &G::GetValue)
        .Method("GetValueUnsafe", &G::GetValueUnsafe)
        .Method("Set", rt::Overload<int32_t, int32_t, uint8_t>(&G::Set))
        .Method("Set", rt::Overload<int32_t, int32_t, int32_t, int32_t, uint8_t>(&G::Set))
        .Method("isAll1", &G::isAll1)
        .Method("isAll0", &G::isAll0)
        .Method("Clone", &G::Clone)
        .Method("CreateNew", &G::CreateNew)
        .Method("isVaildPosition", &G::isVaildPosition)
        .Method("CreateSize", &G::CreateSize)
        .Method(
            "ForEach",
            +[](G& g, const rt::Ref<rt::Delegate>& onGet) {
                if (!onGet) throw rt::NullReferenceException();
                // The lambda holds onGet by reference, which is enough because ForEach makes its
                // calls before it returns.
                g.ForEach([&](int32_t x, int32_t y, bool set) { onGet->Call(x, y, set); });
            })
        .Method(
            "CopyFrom",
            +[](G& g, Layer other) {
                if (!other) throw rt::NullReferenceException();
                g.CopyFrom(*other);
            })
        .Method("SetAllFalse", &G::SetAllFalse)
        .Method("SetAllTrue", &G::SetAllTrue)
        .Method(
            "NegateOR",
            +[](G& g, Layer other) {
                if (!other) throw rt::NullReferenceException();
                g.NegateOR(*other);
            })
        .Method(
            "AND",
            +[](G& g, Layer other) {
                if (!other) throw rt::NullReferenceException();
                g.AND(*other);
            })
        .Method(
            "OR",
            +[](G& g, Layer other) {
                if (!other) throw rt::NullReferenceException();
                g.OR(*other);
            })
        .Method(
            "SetOffset",
            +[](G& g, int32_t x, int32_t y, Layer grid) {
                if (!grid) throw rt::NullReferenceException();
                g.SetOffset(x, y, *grid);
            })
        .Method("SetOffset", rt::Overload<int32_t, int32_t, int32_t, int32_t, bool>(&G::SetOffset))
        .Method("Reset", &G::Reset)
        .Method("FlipXY", &G::FlipXY)
        .Method("ResetAndSaveOld", &G::ResetAndSaveOld);

    using D = IDiamondData;
    rt::Class<D>(m, "BF.IDiamondData")
        .Interface()
        .Method("GetGridByType", &D::GetGridByType)
        .Property("Count", &D::Count)
        .Method("GetBase", &D::GetBase)
        .Method("Reset", rt::Overload<int32_t, int32_t>(&D::Reset))
        .Method("Reset", rt::Overload<engine::Vector2Int>(&D::Reset))
        .Method("Clone", &D::Clone)
        .Method("ResetAndSaveOld", &D::ResetAndSaveOld);

    using B = DimaondGridData::Grid;
    // The field "grids" is the array form, not the live vector, so it has content only after
    // BeforeStore has run.
    detail::RegisterGridData<DimaondGridData>(m, "BF.DimaondGridData")
        .Serializable()
        .Field("grids", &DimaondGridData::storedGrids)
        .Method("Get", &DimaondGridData::Get)
        .Method("Set", &DimaondGridData::Set);
    // The three-argument isAll1 and isAll0 test a single row and are not part of IDiamondGrid, so
    // they are registered here on the layer type.
    detail::RegisterDataLayer<DimaondGridData>(m, "BF.DimaondGridData")
        .Serializable()
        .Field("bytes", &B::storedBytes)
        .Method("isAll1", rt::Overload<int32_t, int32_t, int32_t>(&B::isAll1))
        .Method("isAll0", rt::Overload<int32_t, int32_t, int32_t>(&B::isAll0));
}
