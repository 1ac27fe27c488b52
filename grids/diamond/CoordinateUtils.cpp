/*
 * Turns tile-map cells into local positions and draw depths, and registers both calculations with
 * the runtime under BF.CoordinateUtils. GridToLocal takes x and y from the tile map and its depth
 * from CalcZ, which reads the two static layer offsets on every call, so changing an offset
 * affects later results only.
 */
#include "grids/diamond/CoordinateUtils.h"

#include <cmath>

#include "runtime/Builder.h"
#include "runtime/TypeErrors.h"

namespace BF {

int32_t CoordinateUtils::NpcLayerOffZ = 70;
int32_t CoordinateUtils::GridLayerOffZ = 50;

engine::Vector2 CoordinateUtils::normalToRhomb(const engine::Vector2& point, float rad) {
    const float r = point.magnitude();
    const float a = std::atan2(point.y, point.x);
    return {r * std::cos(a + rad), r * std::sin(a + rad)};
}

// With size 10, cell (3, 2) of type 0 gives (2 * 10 + 3) * 0.1 - 70 = -67.7 at the initial
// offsets; type 1 gives -47.7.
float CoordinateUtils::CalcZ(float x, float y, float size, int32_t type) {
    return (y * size + x) * 0.1f - float(type != 0 ? GridLayerOffZ : NpcLayerOffZ);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGridsCoordinateUtils) {
    using BF::CoordinateUtils;
    rt::Class<CoordinateUtils> c(m, "BF.CoordinateUtils");
    c.Static();
    c.StaticField("NpcLayerOffZ", &CoordinateUtils::NpcLayerOffZ)
        .StaticField("GridLayerOffZ", &CoordinateUtils::GridLayerOffZ)
        .StaticMethod("normalToRhomb", &CoordinateUtils::normalToRhomb)
        .StaticMethod("CalcZ", rt::Overload<float, float, float, int32_t>(&CoordinateUtils::CalcZ))
        .StaticMethod("CalcZ",
                      rt::Overload<const engine::Vector2Int&, float, int32_t>(&CoordinateUtils::CalcZ))
        .StaticMethod("CalcZ",
                      rt::Overload<const engine::Vector3Int&, float, int32_t>(&CoordinateUtils::CalcZ))
        .StaticMethod("GridToLocal", +[](engine::Vector3Int cell, engine::Handle<engine::Tilemap> tilemap,
                                         engine::BoundsInt cellBounds, int32_t type) {
            return CoordinateUtils::GridToLocal(cell, tilemap.get(), cellBounds, type);
        });
}

namespace BF {

engine::Vector3 CoordinateUtils::GridToLocal(const engine::Vector3Int& cell, const engine::Tilemap* tilemap,
                                             const engine::BoundsInt& cellBounds, int32_t type) {
    // Checked before the first use of the pointer, since the registered wrapper passes
    // tilemap.get() straight through.
    if (!engine::IsAlive(static_cast<const engine::Object*>(tilemap))) throw rt::NullReferenceException();
    engine::Vector3 p = tilemap->CellToLocal({cell.x, cell.y, 0});
    p.y += tilemap->cellSize().y * 0.5f;
    // Replaces the z that CellToLocal returned; xMax serves as the row stride of the depth.
    p.z = CalcZ(cell, float(cellBounds.xMax()), type);
    return p;
}

}  // namespace BF
