#pragma once
// The geometry of an isometric (diamond) grid: the two unit axes opened by a
// diamond angle, the cell edge, and conversions between cells and points.
// Point-to-cell works in fixed point at scale 10000 on the precomputed
// 1000-long axes. Instances never change after construction, so the
// path-finding threads read them without locks. All arithmetic is float32.
#include <array>
#include <cstdint>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

class DiamondInfo final : public rt::Instance {
public:
    // Full opening angle in degrees and the whole cell's edge in world units.
    DiamondInfo(float angle, float size);

    // The numbered presets 0 to 3; another index raises IndexOutOfRangeException.
    static const rt::Ref<DiamondInfo>& Get(int32_t index);
    // The preset of tile-map cells (angle 70, size 1.14).
    static const rt::Ref<DiamondInfo>& tile_info();

    // Read-only after construction.
    float angle = 0;
    float size = 0;
    // Fixed-point cell edge: [0] for multiple 1, [1] for multiple 2.
    std::array<int32_t, 2> size_int{};
    // Of the half angle.
    float sinA = 0, cosA = 0, tanA = 0;
    engine::Vector3 xDir, yDir;
    engine::Vector2 xDir2, yDir2;
    // xDir2 and yDir2 times 1000.
    engine::Vector2 xDir2000, yDir2000;

    // Scratch points shared by every caller that wants them (main thread
    // only); nothing here uses them, so the worker threads never touch them.
    static std::array<engine::Vector2, 3> Temps;

    // The cell edge at a subdivision: size × (1 / multiple).
    float GetSize(int32_t multiple) const { return size * (1.0f / float(multiple)); }
    // size_int[multiple - 1]; a multiple other than 1 or 2 raises IndexOutOfRangeException.
    int32_t SizeInt(int32_t multiple) const;

    // Local point of cell (x, y): its corner nearest the grid origin, z 0.
    // Inline: the overlay builders call it once a cell.
    engine::Vector3 GetPosition(int32_t x, int32_t y, int32_t multiple) const {
        const float e = GetSize(multiple);
        const float ex = e * float(x), ey = e * float(y);
        return {ex * xDir.x + ey * yDir.x, ex * xDir.y + ey * yDir.y, 0.0f};
    }
    engine::Vector2 GetPosition2D(int32_t x, int32_t y, int32_t multiple) const;
    engine::Vector2 GetPosition2D(int32_t x, int32_t y) const;
    // Into the caller's storage; the 3D form writes only t.x and t.y.
    void GetPosition2D(int32_t x, int32_t y, engine::Vector2& t) const;
    void GetPosition3D(int32_t x, int32_t y, engine::Vector3& t) const;

    // Bounding rectangle (x, y, width, height) of xCount × yCount cells whose
    // cell (0, 0) corner is at the origin.
    engine::Rect GetSize(int32_t xCount, int32_t yCount, int32_t multiple) const;

    // Intersection of the infinite lines p1-p2 and p3-p4. Parallel lines set
    // (0, 0), log an error and give false.
    static bool LineSegmentsIntersection(const engine::Vector2& p1, const engine::Vector2& p2,
                                         const engine::Vector2& p3, const engine::Vector2& p4,
                                         engine::Vector2& intersection);

    // Signed axis coordinates (lenX, lenY) of pos relative to startPos.
    engine::Vector2 ToPosition(const engine::Vector2& startPos, const engine::Vector2& pos) const;
    // Cell of signed axis coordinates: floor of v × 10000 / SizeInt(multiple),
    // except one lower where v × 10000 is exactly a negative whole multiple.
    engine::Vector2Int ToIndex(float x, float y, int32_t multiple) const;
    // The cell under pos when startPos is where the grid's cell (0, 0) starts.
    engine::Vector2Int PositionToIndex(const engine::Vector2& startPos, const engine::Vector2& pos,
                                       int32_t multiple) const;
};

}  // namespace BF
