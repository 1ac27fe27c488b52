#pragma once
// The point-in-polygon test on 2D points (or the x and y of 3D points). Pure.
#include <span>

#include "engine/math/Vector.h"

namespace BF {

class MathToon {
public:
    // The even-odd crossing test; the last vertex joins the first. An empty
    // polygon contains nothing.
    static bool IsPointInPolygon(engine::Vector2 p, std::span<const engine::Vector2> vertexs);
    // The same on x and y of 3D points.
    static bool IsPointInPolygon(engine::Vector3 p, std::span<const engine::Vector3> vertexs);
};

}  // namespace BF
