#pragma once
// DimaondGridData: grid data whose layers keep one bit per cell (Grid).
// Cell p = x + y * xCount is bit (p mod 8) of byte (p div 8), the low bit
// first; the storage is ceil(xCount * yCount / 8) bytes, and the spare high
// bits of the last byte are 0 after a reset and 1 after SetAllTrue.
// Rectangle fills and tests work on 64-bit words (one word for a row run
// inside one, masked end words and whole words otherwise).
// Every walk and index stops at the storage held (HeldCells), whatever the
// counts say.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "grids/diamond/IDiamondData.h"
#include "grids/diamond/IDiamondGrid.h"
#include "runtime/Collections.h"

namespace BF {

class DimaondGridData;

namespace detail {

class BitLayer final : public IDiamondGrid {
public:
    std::vector<uint8_t> bytes;
    // `bytes` while stored (the stored field "bytes"): filled before a copy
    // is taken, moved back into `bytes` after a copy or a document is read.
    rt::ArrayOf<uint8_t> storedBytes;

    BitLayer() = default;
    BitLayer(int32_t x, int32_t y) { Reset(x, y); }

    std::vector<uint8_t>& Bytes() noexcept { return bytes; }
    const std::vector<uint8_t>& Bytes() const noexcept { return bytes; }

    // The layer's class name in log lines.
    static constexpr const char* kName = "DimaondGridData+Grid";

    // The part of the counts the storage holds; logs once when they disagree.
    HeldCells Held(const char* op, const char* what = kName) const {
        return HeldBy(countsWatch_, what, op, xCount, yCount, bytes.size(), 8);
    }

    bool Get(int32_t x, int32_t y) const override {
        if (!isVaildPosition(x, y)) return false;
        const int64_t p = int64_t(x) + int64_t(y) * xCount;
        if ((p >> 3) >= int64_t(bytes.size())) return PastStorage("Get");
        return (bytes[size_t(p >> 3)] >> (p & 7)) & 1;
    }
    bool GetUnsafe(int32_t x, int32_t y) const override;
    void Set(int32_t x, int32_t y, int32_t w, int32_t h, const IDiamondGrid& grid) override;
    void Set(int32_t x, int32_t y, int32_t w, int32_t h, bool value) override {
        if (!InTwoWords(x, y, w, h)) return Fill(x, y, w, h, value, "Set");
        uint8_t* p = bytes.data() + (x + int64_t(y) * xCount) / 64 * 8;
        const size_t stride = size_t(xCount / 8);
        if ((x & 63) + w <= 64) {
            const uint64_t mask = OneWordMask(x, w);
            for (int32_t r = 0; r < h; ++r, p += stride) StoreMasked(p, mask, value);
            return;
        }
        // The run crosses into the next word of the row.
        const uint64_t lo = ~uint64_t(0) << (x & 63), hi = LowBits((x & 63) + w - 64);
        for (int32_t r = 0; r < h; ++r, p += stride) {
            StoreMasked(p, lo, value);
            StoreMasked(p + 8, hi, value);
        }
    }
    // A bit past the storage (or before it) is ignored.
    void Set(int32_t x, int32_t y, bool value) override;
    uint8_t GetValue(int32_t x, int32_t y) const override { return Get(x, y) ? 1 : 0; }
    uint8_t GetValueUnsafe(int32_t x, int32_t y) const override { return GetUnsafe(x, y) ? 1 : 0; }
    void Set(int32_t x, int32_t y, uint8_t value) override { Set(x, y, value != 0); }
    void Set(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) override {
        Fill(x, y, w, h, value != 0, "Set");
    }
    bool isAll1(int32_t x, int32_t y, int32_t sizex, int32_t sizey) const override {
        if (!InTwoWords(x, y, sizex, sizey)) return TestRect(x, y, sizex, sizey, true);
        return WordRows(x, y, sizex, sizey, true);
    }
    bool isAll0(int32_t x, int32_t y, int32_t sizex, int32_t sizey) const override {
        if (!InTwoWords(x, y, sizex, sizey)) return TestRect(x, y, sizex, sizey, false);
        return WordRows(x, y, sizex, sizey, false);
    }
    // count cells of row y from x; false unless they lie inside the layer.
    bool isAll1(int32_t x, int32_t y, int32_t count) const { return TestRect(x, y, count, 1, true); }
    bool isAll0(int32_t x, int32_t y, int32_t count) const { return TestRect(x, y, count, 1, false); }

    rt::Ref<IDiamondGrid> Clone() const override { return CloneAs(); }
    rt::Ref<BitLayer> CloneAs() const;
    rt::Ref<IDiamondGrid> CreateNew(int32_t x, int32_t y) const override;
    rt::Ref<IDiamondGrid> CreateSize() const override;
    void ForEach(const OnGet& onGet) const override;
    void CopyFrom(const IDiamondGrid& other) override;
    // The clipped rectangle, each cell from other (false outside other).
    void CopyFrom(const IDiamondGrid& other, int32_t x, int32_t y, int32_t w, int32_t h);
    void SetAllFalse() override;
    void SetAllTrue() override;
    void NegateOR(const IDiamondGrid& other) override;
    void AND(const IDiamondGrid& other) override;
    void OR(const IDiamondGrid& other) override;
    void SetOffset(int32_t offsetX, int32_t offsetY, const IDiamondGrid& grid) override;
    void SetOffset(int32_t offsetX, int32_t offsetY, int32_t xSize, int32_t ySize, bool value) override;
    void Reset(int32_t x, int32_t y) override;
    void ResetAndSaveOld(int32_t x, int32_t y) override;

    // Transposes: new cell (y, x) = old cell (x, y), counts swapped.
    void Flip();
    // For every clear cell (j, i) of the coarse layer `grid`, clears the
    // multiple x multiple block from (j * multiple, i * multiple).
    void SetValue(const IDiamondGrid& grid);
    // The rectangle clipped to the layer, cell by cell.
    void SetOld(int32_t x, int32_t y, int32_t w, int32_t h, bool value);

    // Clips (x, y, w, h) to the layer (right edge min(x + w, xCount), top
    // edge min(y + h, yCount), start clamped to 0) and to the cells `bytes`
    // holds, and fills or clears it row by row.
    static void SetRect(std::span<uint8_t> bytes, int32_t xCount, int32_t yCount, int32_t x, int32_t y,
                        int32_t w, int32_t h, bool value);
    // ceil(size / 8) zero bytes.
    static std::vector<uint8_t> Create(int32_t size);

private:
    // The common rectangle, taken inline: inside the counts, which agree with
    // the storage, on rows of whole 64-bit words, each row's run inside one
    // word or two neighbouring ones. Every other rectangle goes through the
    // clipping paths.
    bool InTwoWords(int32_t x, int32_t y, int32_t w, int32_t h) const noexcept {
        return x >= 0 && y >= 0 && w > 0 && h > 0 && (xCount & 63) == 0 && (x & 63) + w <= 128 &&
               int64_t(x) + w <= xCount && int64_t(y) + h <= yCount &&
               int64_t(bytes.size()) == int64_t(xCount / 8) * yCount;
    }
    // The n low bits, n from 1 to 64.
    static uint64_t LowBits(int32_t n) noexcept { return ~uint64_t(0) >> (64 - n); }
    static uint64_t OneWordMask(int32_t x, int32_t w) noexcept { return LowBits(w) << (x & 63); }
    static void StoreMasked(uint8_t* p, uint64_t mask, bool value) noexcept {
        uint64_t word;
        std::memcpy(&word, p, 8);
        word = value ? (word | mask) : (word & ~mask);
        std::memcpy(p, &word, 8);
    }
    static uint64_t LoadWord(const uint8_t* p) noexcept {
        uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    }
    bool WordRows(int32_t x, int32_t y, int32_t w, int32_t h, bool value) const noexcept {
        const uint8_t* p = bytes.data() + (x + int64_t(y) * xCount) / 64 * 8;
        const size_t stride = size_t(xCount / 8);
        if ((x & 63) + w <= 64) {
            const uint64_t mask = OneWordMask(x, w), want = value ? mask : 0;
            for (int32_t r = 0; r < h; ++r, p += stride)
                if ((LoadWord(p) & mask) != want) return false;
            return true;
        }
        const uint64_t lo = ~uint64_t(0) << (x & 63), hi = LowBits((x & 63) + w - 64);
        const uint64_t wantLo = value ? lo : 0, wantHi = value ? hi : 0;
        for (int32_t r = 0; r < h; ++r, p += stride)
            if (((LoadWord(p) & lo) ^ wantLo) | ((LoadWord(p + 8) & hi) ^ wantHi)) return false;
        return true;
    }
    // Logs the disagreeing counts (once) and reads as clear.
    bool PastStorage(const char* op) const;
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, bool value, const char* op);
    bool TestRect(int32_t x, int32_t y, int32_t sizex, int32_t sizey, bool value) const;
    void SetBit(int64_t p, bool value) noexcept {
        const uint8_t bit = uint8_t(1u << (p & 7));
        if (value)
            bytes[size_t(p >> 3)] |= bit;
        else
            bytes[size_t(p >> 3)] &= uint8_t(~bit);
    }
    bool Bit(int64_t p) const noexcept { return (bytes[size_t(p >> 3)] >> (p & 7)) & 1; }
    friend class BF::DimaondGridData;
};

}  // namespace detail

class DimaondGridData final : public detail::DiamondLayers<detail::BitLayer> {
public:
    using Grid = detail::BitLayer;

    // `grids` while stored (the stored field "grids"), each layer with its
    // cells; see BeforeStore and AfterRestore.
    rt::ArrayOf<rt::Ref<Grid>> storedGrids;

    // Fills the stored form from the layers (before a copy is taken).
    void BeforeStore();
    // Takes the layers and their cells from the stored form, when there is
    // one, and empties it (after a copy or a document is read). A layer
    // whose cells disagree with its counts is kept; its reads stop at the
    // cells held and log once.
    void AfterRestore();

    rt::Ref<IDiamondData> Clone() const override;
    void CopyFrom(const IDiamondData& other);
    void Flip();
    // False outside layer `type` (which must exist).
    bool Get(int32_t type, int32_t x, int32_t y) const;
    void Set(int32_t type, int32_t x, int32_t y, bool value);
};

}  // namespace BF
