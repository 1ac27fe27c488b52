#pragma once
// BitPosition: a set of cells (x >= 0, y >= 0) kept on a bit layer that
// grows as cells are added, and its byte forms (ByteBlocks and
// SpaceByteBlocks). `Count` counts the additions and removals made, it is
// not recomputed from the cells: callers add only absent cells and remove
// only present ones. A cell with a negative coordinate is not part of any
// set: adding one is skipped with an error line.
//
// Main thread only: every encoding shares one stream and two encoders.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "app/host/DefaultStream.h"
#include "grids/diamond/ByteBlocks.h"
#include "grids/diamond/ByteMask.h"
#include "grids/diamond/DimaondGridData.h"
#include "grids/diamond/SpaceByteBlocks.h"
#include "runtime/TypeErrors.h"

namespace BF {

class BitPosition final : public rt::Instance {
public:
    using OnSet = std::function<void(int32_t x, int32_t y)>;

    rt::Ref<DimaondGridData::Grid> grid;
    // The layer; a set whose layer was taken away raises the runtime's null
    // reference error instead of reading through null.
    DimaondGridData::Grid& G() const {
        if (!grid) throw rt::NullReferenceException("BitPosition: the set has no layer");
        return *grid;
    }
    int32_t Count_ = 0;
    // Set by every change; only the owner clears it.
    bool isDirty = false;

    // The encoders and the output stream shared by every encoding call.
    static ByteBlocks sByteBlocks;
    static SpaceByteBlocks sSpaceByteBlocks;
    static zel::DefaultStream sStream;

    BitPosition() : BitPosition(32, 32) {}
    BitPosition(int32_t x, int32_t y);

    int32_t Count() const { return Count_; }
    // False while Count is 0, else the cell's bit (false outside the grid).
    bool Has(int32_t x, int32_t y) const { return Count_ != 0 && G().Get(x, y); }
    void Add(int32_t x, int32_t y);
    // Clears the cell (one outside the grid changes nothing); Count - 1.
    void Remove(int32_t x, int32_t y);
    void Move(int32_t x, int32_t y, int32_t nx, int32_t ny) {
        Remove(x, y);
        Add(nx, ny);
    }
    // Adds the w x h cells (x + i * xStep, y + j * yStep), growing the grid to
    // hold cell (x + w * xStep - 1, y + h * yStep - 1) first.
    void SetRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xStep, int32_t yStep);
    // Clears the same cells, Count - 1 each; never grows.
    void RemoveRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xStep, int32_t yStep);
    // RemoveRect, then SetRect at (nx, ny), w and h swapped when isRot.
    void MoveRect(bool isRot, int32_t x, int32_t y, int32_t w, int32_t h, int32_t nx, int32_t ny,
                  int32_t xStep, int32_t yStep);
    // Add for every set cell of the layer, in its ForEach order; nothing is cleared first.
    void Set(const IDiamondGrid& layer);
    // Clears every cell, keeps the grid's size; Count 0.
    void ClearAll();

    // Every set cell, rows from the top down, x ascending.
    void ForEach(const OnSet& onSet) const {
        ForEachIn(onSet, [](int32_t, int32_t) { return true; });
    }
    // Only the cells inside the terrain's index bounds (its size's Contaion).
    template <class Terrain>
    void ForEach(const Terrain* terrain, const OnSet& onSet) const {
        if (!terrain) return ForEach(onSet);
        ForEachIn(onSet, [terrain](int32_t x, int32_t y) { return terrain->size.Contaion(x, y); });
    }

    // The ByteBlocks record of the set.
    std::vector<uint8_t> ToBytes() const;
    // The ByteBlocks records of every set, back to back, no count in front;
    // a null set writes an empty record.
    static std::vector<uint8_t> ToBytes(std::span<const rt::Ref<BitPosition>> bits);
    // The SpaceByteBlocks record with spacing (x, y).
    std::vector<uint8_t> ToBytes2(int32_t x, int32_t y) const;
    // Two SpaceByteBlocks records: bit with spacing (x, y), then filpX with
    // spacing (flipX, flipY).
    static std::vector<uint8_t> ToBytes2(int32_t x, int32_t y, const BitPosition& bit, int32_t flipX,
                                         int32_t flipY, const BitPosition& filpX);

    // Grows the grid so that cell (x, y) lies inside it (negative coordinates never grow it).
    void CheckPosition(int32_t x, int32_t y);
    // The new count of an axis that must hold `min` cells.
    static int32_t NewSize(int32_t current, int32_t min);

    // Adds cells known to be non-negative (the readers' replay): no error line.
    void AddChecked(int32_t x, int32_t y);
    void SetRectChecked(int32_t x, int32_t y, int32_t w, int32_t h, int32_t xStep, int32_t yStep);
    // Adds the n >= 1 non-negative cells (x + k * step, y), or (x, y + k * step)
    // when vertical, growing the grid exactly as Add of each cell in turn would.
    void AddRunChecked(int32_t x, int32_t y, int32_t n, bool vertical, int32_t step);

private:
    template <class Keep>
    void ForEachIn(const OnSet& onSet, Keep keep) const {
        const DimaondGridData::Grid& g = G();
        const HeldCells held = g.Held("ForEach", "BitPosition");
        const uint8_t* b = g.bytes.data();
        for (int32_t y = int32_t(held.rows) - 1; y >= 0; --y) {
            const int64_t row = int64_t(y) * held.columns, end = row + held.RowEnd(y);
            for (int64_t i = ByteMask::NextSet(b, row, end); i < end; i = ByteMask::NextSet(b, i + 1, end)) {
                const int32_t x = int32_t(i - row);
                if (keep(x, y)) onSet(x, y);
            }
        }
    }
    static void Begin();
};

}  // namespace BF
