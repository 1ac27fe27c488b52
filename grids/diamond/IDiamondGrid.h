#pragma once
// IDiamondGrid: one cell layer of a diamond grid, xCount x yCount cells
// stored row-major from row 0 (cell (x, y) at p = x + y * xCount). Two kinds
// implement it: DimaondGridData::Grid, one bit per cell, and DDByteData::Grid,
// one byte per cell. A layer passed to another layer's operation must be of
// the same kind; one of the other kind raises rt::InvalidCastException.
//
// Caller errors raise before anything is written: an unchecked read (or a
// byte-layer single-cell write) outside the storage, AND/OR/NegateOR with a
// layer of other counts, a copied block that the source layer does not
// cover, all raise std::out_of_range (rt::IndexOutOfRangeException).
//
// The counts are writable fields: counts written by hand that disagree with
// the storage are logged once, and every walk and index stops at the cells
// the storage holds (HeldCells).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/Vector.h"
#include "grids/diamond/HeldCells.h"
#include "runtime/Object.h"
#include "runtime/TypeErrors.h"

namespace BF {

class IDiamondGrid : public rt::Instance {
public:
    int32_t xCount = 0;
    int32_t yCount = 0;
    // The cell subdivision of this layer: 1 whole cells, 2 half cells.
    int32_t multiple = 1;
    // Whatever the owner attaches; never copied by Clone or CopyFrom.
    rt::Object appent;

    using OnGet = std::function<void(int32_t x, int32_t y, bool set)>;

    virtual bool Get(int32_t x, int32_t y) const = 0;
    virtual bool GetUnsafe(int32_t x, int32_t y) const = 0;
    // grid's cells at the same coordinates, x <= cx < min(x + w, xCount) and
    // likewise in y; the start is not clipped.
    virtual void Set(int32_t x, int32_t y, int32_t w, int32_t h, const IDiamondGrid& grid) = 0;
    virtual void Set(int32_t x, int32_t y, int32_t w, int32_t h, bool value) = 0;
    virtual void Set(int32_t x, int32_t y, bool value) = 0;
    virtual uint8_t GetValue(int32_t x, int32_t y) const = 0;
    virtual uint8_t GetValueUnsafe(int32_t x, int32_t y) const = 0;
    virtual void Set(int32_t x, int32_t y, uint8_t value) = 0;
    virtual void Set(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) = 0;
    // False unless the rectangle lies wholly inside the layer.
    virtual bool isAll1(int32_t x, int32_t y, int32_t sizex, int32_t sizey) const = 0;
    virtual bool isAll0(int32_t x, int32_t y, int32_t sizex, int32_t sizey) const = 0;
    engine::Vector2Int size() const { return {xCount, yCount}; }
    virtual rt::Ref<IDiamondGrid> Clone() const = 0;
    virtual rt::Ref<IDiamondGrid> CreateNew(int32_t x, int32_t y) const = 0;
    bool isVaildPosition(int32_t x, int32_t y) const { return x >= 0 && x < xCount && y >= 0 && y < yCount; }
    virtual rt::Ref<IDiamondGrid> CreateSize() const = 0;
    // Every cell, rows from the top (y = yCount - 1) down to 0, x ascending.
    virtual void ForEach(const OnGet& onGet) const = 0;
    virtual void CopyFrom(const IDiamondGrid& other) = 0;
    virtual void SetAllFalse() = 0;
    virtual void SetAllTrue() = 0;
    // A cell clear in other becomes set here.
    virtual void NegateOR(const IDiamondGrid& other) = 0;
    virtual void AND(const IDiamondGrid& other) = 0;
    virtual void OR(const IDiamondGrid& other) = 0;
    // Cell (offsetX + j, offsetY + i) takes grid's cell (j, i), unclipped.
    virtual void SetOffset(int32_t offsetX, int32_t offsetY, const IDiamondGrid& grid) = 0;
    virtual void SetOffset(int32_t offsetX, int32_t offsetY, int32_t xSize, int32_t ySize, bool value) = 0;
    virtual void Reset(int32_t x, int32_t y) = 0;
    // Swaps the counts only; the stored cells stay where they are.
    void FlipXY() { std::swap(xCount, yCount); }
    virtual void ResetAndSaveOld(int32_t x, int32_t y) = 0;

    // The watch that logs this layer's disagreeing counts once; walks of
    // other classes over the layer's storage report through it too.
    const CountsWatch& Watch() const noexcept { return countsWatch_; }

protected:
    IDiamondGrid() = default;
    IDiamondGrid(const IDiamondGrid&) = delete;
    IDiamondGrid& operator=(const IDiamondGrid&) = delete;

    // The other layer as this layer's kind, or rt::InvalidCastException.
    template <class G>
    static const G& SameKind(const IDiamondGrid& other, const char* expected) {
        if (auto* g = dynamic_cast<const G*>(&other)) return *g;
        throw rt::InvalidCastException(std::string("a layer of the other kind where ") + expected +
                                       " is expected");
    }
    // The cell count of an x * y layer; negative counts, or more than
    // 2^31 - 1 cells, raise rt::ArgumentOutOfRangeException.
    static int64_t CellCount(int32_t x, int32_t y);
    // Raises unless other has this layer's counts (AND, OR, NegateOR).
    void CheckSameCounts(const IDiamondGrid& other, const char* op) const;
    // Raises unless the clipped block [x, x1) x [y, y1) starts inside this
    // layer and `source` covers it (Set(..., grid)).
    static void CheckCovered(int32_t x, int32_t y, int64_t x1, int64_t y1, const IDiamondGrid& source);

    CountsWatch countsWatch_;
};

}  // namespace BF
