#pragma once
// Mesh effects over a vertex helper's triangle stream from a start index.
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/render/VertexHelper.h"

namespace ZEL {

class Effect {
public:
    // Each vertex from `start` gets a copy moved by `distance` in the effect
    // colour drawn under it (the shadow first, the vertex after it).
    static void Shadow(engine::VertexHelper& vh, int32_t start, engine::Color color,
                       engine::Vector2 distance);
    // Four shadows, at (+x, +y), (+x, -y), (-x, +y) and (-x, -y).
    static void Outline(engine::VertexHelper& vh, int32_t start, engine::Color color,
                        engine::Vector2 distance);
};

}  // namespace ZEL
