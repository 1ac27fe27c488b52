#pragma once
// The cells of a hexagon grid: xCount x yCount cells, each set or clear,
// placed with cell (0, 0)'s centre at `offset` in the grid's local plane.
// Writing a count only stores the number; Reset alone resizes the storage.
#include <cstdint>

#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

class IHexagonData : public rt::Instance {
public:
    // Hot code reaches these as the properties offset, xCount and yCount.
    virtual engine::Vector2 GetOffset() const = 0;
    virtual void SetOffset(engine::Vector2 value) = 0;
    virtual int32_t GetXCount() const = 0;
    virtual void SetXCount(int32_t value) = 0;
    virtual int32_t GetYCount() const = 0;
    virtual void SetYCount(int32_t value) = 0;

    // Whether the cell is set; false outside the grid.
    virtual bool Get(int32_t x, int32_t y) const = 0;
    virtual void Set(int32_t x, int32_t y, bool value) = 0;
    // The cell as 1 or 0; a byte cell is set when it is not 0.
    virtual uint8_t GetByte(int32_t x, int32_t y) const = 0;
    virtual void Set(int32_t x, int32_t y, uint8_t value) = 0;
    // Resizes, keeping the cells both sizes have.
    virtual void Reset(int32_t xCount, int32_t yCount) = 0;
    // Shifts the content: cell (x, y) takes the old cell (x + dx, y) (or
    // (x, y + dy)); cells whose source lies outside become clear.
    virtual void MoveX(int32_t dx) = 0;
    virtual void MoveY(int32_t dy) = 0;
    virtual rt::Ref<IHexagonData> Clone() const = 0;
    // Content equality (the offset is not compared).
    virtual bool Equals(const IHexagonData* other) const = 0;
};

}  // namespace BF
