/*
 * Holds compile-time constants only; the deleted constructor rules out instances. From
 * _editor_wire_ down, each value lies 0.001 below the one before.
 */
#pragma once
// Depth offsets (local z) of a hexagon grid's children.
namespace BF {

class HexmapMisc {
public:
    HexmapMisc() = delete;
    static constexpr float _layer_z_ = -0.001f;
    static constexpr float _editor_terrrain_mr_ = -0.0f;
    // Equal to _layer_z_, so these two share a depth.
    static constexpr float _editor_mr_ = -0.001f;
    static constexpr float _editor_wire_ = -0.002f;
    static constexpr float _current_editor_wire_ = -0.003f;
    static constexpr float _editor_data_wire_ = -0.004f;
    static constexpr float _editor_opt_wire_ = -0.005f;
    static constexpr float _wire_mr_ = -0.006f;
    static constexpr float _wire_place_mr_ = -0.007f;
    static constexpr float _wire_place_empty_mr_ = -0.008f;
};

}  // namespace BF
