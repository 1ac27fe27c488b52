/*
 * Decides the draw order of cell rectangles from their positions and exclusive ends, testing for
 * separation along an axis before looking at overlaps.
 */
#include "grids/diamond/DiamondMisc.h"

#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

int32_t DiamondMisc::CompareTo(engine::Vector2Int xIsoPos, engine::Vector2Int xSize,
                               engine::Vector2Int yIsoPos, engine::Vector2Int ySize) {
    if (xIsoPos == yIsoPos) return 0;
    const engine::Vector2Int xMax = xIsoPos + xSize, yMax = yIsoPos + ySize;
    if (xIsoPos.x >= yMax.x || xIsoPos.y >= yMax.y) return -1;
    // Cell (0, 0) against cell (1, 0), both of size 1, ends at x 1 where the other starts, so it
    // gives 1 and is drawn later, in front.
    if (xMax.x <= yIsoPos.x || xMax.y <= yIsoPos.y) return 1;
    // Only overlapping rectangles get here; the larger y end goes first, then the larger x start.
    if (xMax.y != yMax.y) return xMax.y > yMax.y ? -1 : 1;
    if (xIsoPos.x != yIsoPos.x) return xIsoPos.x > yIsoPos.x ? -1 : 1;
    return 0;
}

int32_t DiamondMisc::CompareTo(engine::Vector2Int point, engine::Vector2Int IsoPos, engine::Vector2Int Size) {
    const engine::Vector2Int max = IsoPos + Size;
    // The far end is tested first and wins: (5, 0) against a 3 by 3 rectangle at (0, 0) gives -1
    // although it lies on the first row.
    if (point.x >= max.x || point.y >= max.y) return -1;
    if (point.x <= IsoPos.x) return 1;
    if (point.y <= IsoPos.y) return 1;
    return 0;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondMisc) {
    using V = engine::Vector2Int;
    rt::Class<BF::DiamondMisc> c(m, "BF.DiamondMisc");
    c.Static();
    c.StaticMethod("CompareTo", static_cast<int32_t (*)(V, V, V, V)>(&BF::DiamondMisc::CompareTo))
        .StaticMethod("CompareTo", static_cast<int32_t (*)(V, V, V)>(&BF::DiamondMisc::CompareTo));
}
