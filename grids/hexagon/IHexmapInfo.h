#pragma once
// A hexagon grid layout: cell centres and the cell under a local point, the
// six corners of a cell, its neighbours and the direction to a neighbour, and
// mesh builders that append to caller-owned lists.
//
// Local space has y growing upwards and the centre of cell (0, 0) at the
// origin. A cell is (column, row). Directions are the entry numbers of the
// layout's neighbour table; the opposite of d is (d + 3) mod 6.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

// Six (dx, dy) rows, the row number being the direction of that neighbour.
using HexNeighbours = std::array<std::array<int8_t, 2>, 6>;

class IHexmapInfo : public rt::Instance {
public:
    // Half the width and half the height of one cell.
    virtual float x() const = 0;
    virtual float y() const = 0;
    // The centre of cell (xCount, yCount); pass counts minus one for the span
    // from the first cell centre to the last.
    virtual engine::Vector2 getSize(int32_t xCount, int32_t yCount) const = 0;
    // The centre of cell (x, y).
    virtual engine::Vector2 GetStart(int32_t x, int32_t y) const = 0;
    // The cell whose hexagon holds the local point.
    virtual engine::Vector2Int PositionToIndex(engine::Vector2 position) const = 0;
    // One filled cell: its six corners a..f, their texture coordinates, four
    // triangles, and six times `color` when `color32s` is given.
    virtual void AddMesh(engine::Vector2 start, engine::Color32 color, std::vector<engine::Vector3>& points,
                         std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                         std::vector<engine::Color32>* color32s) const = 0;
    // The outline of the block of cells (0..xCount-1, 0..yCount-1) at
    // startPosition, as line indices.
    virtual void AddPoint(engine::Vector2 startPosition, int32_t xCount, int32_t yCount,
                          std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) const = 0;
    // One cell outline at `start`: six corners and six lines.
    virtual void AddEdge(engine::Vector2 start, std::vector<engine::Vector3>& points,
                         std::vector<int32_t>& indexs) const = 0;
    // The bounding box of every cell (-xCount..xCount-1, -yCount..yCount-1).
    virtual void AddRectEdge(engine::Vector2 start, int32_t xCount, int32_t yCount,
                             std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) const = 0;
    // A new layout of the same kind with both half sizes times `scale`.
    virtual rt::Ref<IHexmapInfo> Scale(float scale) const = 0;
    // The six corners, relative to the cell centre.
    virtual engine::Vector2 a() const = 0;
    virtual engine::Vector2 b() const = 0;
    virtual engine::Vector2 c() const = 0;
    virtual engine::Vector2 d() const = 0;
    virtual engine::Vector2 e() const = 0;
    virtual engine::Vector2 f() const = 0;
    // The shared neighbour table of the cell's parity; read it, never change it.
    virtual const HexNeighbours& GetNeighbours(int32_t x, int32_t y) const = 0;
    // The direction from (x, y) to its neighbour (nx, ny); 0 for a cell that
    // is near but not a neighbour. Offsets whose key falls outside the
    // 16-entry table raise std::out_of_range.
    virtual uint8_t Dir(int32_t x, int32_t y, int32_t nx, int32_t ny) const = 0;
};

}  // namespace BF
