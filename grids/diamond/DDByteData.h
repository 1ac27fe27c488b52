#pragma once
// DDByteData: grid data whose layers keep one byte per cell (Grid). A cell
// counts as set when its byte is non-zero; the flag writes store 1 and 0.
// Single-cell writes outside the storage raise std::out_of_range. Every walk
// and index stops at the storage held (HeldCells), whatever the counts say.
#include <cstdint>
#include <vector>

#include "grids/diamond/IDiamondData.h"
#include "grids/diamond/IDiamondGrid.h"

namespace BF {

class DDByteData;

namespace detail {

class ByteLayer final : public IDiamondGrid {
public:
    std::vector<uint8_t> bytes;

    ByteLayer() = default;
    ByteLayer(int32_t x, int32_t y) { Reset(x, y); }

    std::vector<uint8_t>& Bytes() noexcept { return bytes; }
    const std::vector<uint8_t>& Bytes() const noexcept { return bytes; }

    // The layer's class name in log lines.
    static constexpr const char* kName = "DDByteData+Grid";

    // The part of the counts the storage holds; logs once when they disagree.
    HeldCells Held(const char* op, const char* what = kName) const {
        return HeldBy(countsWatch_, what, op, xCount, yCount, bytes.size(), 1);
    }

    bool Get(int32_t x, int32_t y) const override { return GetValue(x, y) != 0; }
    bool GetUnsafe(int32_t x, int32_t y) const override { return GetValueUnsafe(x, y) != 0; }
    void Set(int32_t x, int32_t y, int32_t w, int32_t h, const IDiamondGrid& grid) override;
    void Set(int32_t x, int32_t y, int32_t w, int32_t h, bool value) override {
        Fill(x, y, w, h, value ? 1 : 0);
    }
    void Set(int32_t x, int32_t y, bool value) override { bytes[Index(x, y)] = value ? 1 : 0; }
    uint8_t GetValue(int32_t x, int32_t y) const override {
        if (!isVaildPosition(x, y)) return 0;
        const int64_t p = x + int64_t(y) * xCount;
        return p < int64_t(bytes.size()) ? bytes[size_t(p)] : PastStorage("GetValue");
    }
    uint8_t GetValueUnsafe(int32_t x, int32_t y) const override { return bytes[Index(x, y)]; }
    uint8_t GetByte(int32_t x, int32_t y) const { return GetValue(x, y); }
    void Set(int32_t x, int32_t y, uint8_t value) override { bytes[Index(x, y)] = value; }
    void Set(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) override { Fill(x, y, w, h, value); }
    bool isAll1(int32_t x, int32_t y, int32_t sizex, int32_t sizey) const override {
        return TestRect(x, y, sizex, sizey, true);
    }
    bool isAll0(int32_t x, int32_t y, int32_t sizex, int32_t sizey) const override {
        return TestRect(x, y, sizex, sizey, false);
    }

    rt::Ref<IDiamondGrid> Clone() const override { return CloneAs(); }
    rt::Ref<ByteLayer> CloneAs() const;
    rt::Ref<IDiamondGrid> CreateNew(int32_t x, int32_t y) const override;
    rt::Ref<IDiamondGrid> CreateSize() const override;
    void ForEach(const OnGet& onGet) const override;
    void CopyFrom(const IDiamondGrid& other) override;
    // The clipped rectangle, each cell's exact byte from other (0 outside other).
    void CopyFrom(const IDiamondGrid& other, int32_t x, int32_t y, int32_t w, int32_t h);
    void SetAllFalse() override;
    void SetAllTrue() override;
    // A cell becomes 1 where other's cell is 0 (the bit layer's rule);
    // elsewhere it keeps its byte.
    void NegateOR(const IDiamondGrid& other) override;
    void AND(const IDiamondGrid& other) override;
    void OR(const IDiamondGrid& other) override;
    void SetOffset(int32_t offsetX, int32_t offsetY, const IDiamondGrid& grid) override;
    void SetOffset(int32_t offsetX, int32_t offsetY, int32_t xSize, int32_t ySize, bool value) override;
    void Reset(int32_t x, int32_t y) override;
    void ResetAndSaveOld(int32_t x, int32_t y) override;

    void Flip();
    void SetValue(const IDiamondGrid& grid);
    void SetOld(int32_t x, int32_t y, int32_t w, int32_t h, bool value) { Fill(x, y, w, h, value ? 1 : 0); }
    // The rectangle clipped to the layer and to the cells `bytes` holds,
    // every byte set to value.
    static void SetRect(std::span<uint8_t> bytes, int32_t xCount, int32_t yCount, int32_t x, int32_t y,
                        int32_t w, int32_t h, uint8_t value);

private:
    // Logs the disagreeing counts (once) and reads as clear.
    uint8_t PastStorage(const char* op) const;
    static void FillHeld(uint8_t* bytes, const HeldCells& held, int32_t x, int32_t y, int32_t w, int32_t h,
                         uint8_t value);
    // The storage index of (x, y); raises outside the storage.
    size_t Index(int32_t x, int32_t y) const;
    // Raises unless every index of the xSize x ySize block from (offsetX, offsetY) lies in the storage.
    void CheckBlock(int32_t offsetX, int32_t offsetY, int32_t xSize, int32_t ySize) const;
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) {
        FillHeld(bytes.data(), Held("Set"), x, y, w, h, value);
    }
    bool TestRect(int32_t x, int32_t y, int32_t sizex, int32_t sizey, bool value) const;
    friend class BF::DDByteData;
};

}  // namespace detail

class DDByteData final : public detail::DiamondLayers<detail::ByteLayer> {
public:
    using Grid = detail::ByteLayer;

    rt::Ref<IDiamondData> Clone() const override;
    void CopyFrom(const IDiamondData& other);
    void Flip();
};

}  // namespace BF
