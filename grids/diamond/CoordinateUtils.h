#pragma once
// Depth values and plane rotation for tile-map cells.
#include <cstdint>

#include "engine/math/Vector.h"
#include "engine/tilemap/Tilemap.h"

namespace BF {

class CoordinateUtils {
public:
    // Depth offsets of the two kinds of tile-map content; changeable at run time.
    static int32_t NpcLayerOffZ;
    static int32_t GridLayerOffZ;

    // Rotates a point about the origin by rad radians, keeping its length.
    static engine::Vector2 normalToRhomb(const engine::Vector2& point, float rad);

    // Depth of a tile-map cell: (y·size + x) × 0.1 − the offset of its kind
    // (NpcLayerOffZ for type 0, GridLayerOffZ otherwise), in float.
    static float CalcZ(float x, float y, float size, int32_t type);
    static float CalcZ(const engine::Vector2Int& cell, float size, int32_t type) {
        return CalcZ(float(cell.x), float(cell.y), size, type);
    }
    // The cell's z is ignored.
    static float CalcZ(const engine::Vector3Int& cell, float size, int32_t type) {
        return CalcZ(float(cell.x), float(cell.y), size, type);
    }

    // Local position of a tile-map cell: the tile map's local point of cell
    // (cell.x, cell.y, 0) raised by half its cell height, at depth
    // CalcZ(cell, the bounds' maximum x, type). A null tile map raises
    // NullReferenceException.
    static engine::Vector3 GridToLocal(const engine::Vector3Int& cell, const engine::Tilemap* tilemap,
                                       const engine::BoundsInt& cellBounds, int32_t type);
};

}  // namespace BF
