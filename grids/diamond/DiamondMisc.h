#pragma once
// Depth offsets of overlay children in front of their grid, and the
// isometric draw order of cell rectangles.
#include <cstdint>

#include "engine/math/Vector.h"

namespace BF {

class DiamondMisc {
public:
    static constexpr float _layer_z_ = -0.001f;
    static constexpr float _editor_terrrain_mr_ = -0.0f;
    static constexpr float _editor_mr_ = -0.001f;
    static constexpr float _editor_wire_ = -0.002f;
    static constexpr float _current_editor_wire_ = -0.003f;
    static constexpr float _editor_data_wire_ = -0.004f;
    static constexpr float _editor_opt_wire_ = -0.005f;
    static constexpr float _wire_mr_ = -0.006f;        // a grid's cell wire
    static constexpr float _wire_place_mr_ = -0.007f;  // the placeable-cells outline
    static constexpr float _wire_place_empty_mr_ = -0.008f;

    // -1 draws the first rectangle before the second, 1 after, 0 same place.
    // Ends are exclusive.
    static int32_t CompareTo(engine::Vector2Int xIsoPos, engine::Vector2Int xSize, engine::Vector2Int yIsoPos,
                             engine::Vector2Int ySize);
    // A cell against a rectangle: -1 beyond its far end on an axis, 1 on or
    // before its first row or column, else 0.
    static int32_t CompareTo(engine::Vector2Int point, engine::Vector2Int IsoPos, engine::Vector2Int Size);
};

}  // namespace BF
