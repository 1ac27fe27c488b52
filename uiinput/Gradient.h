#pragma once
// A vertical two-colour gradient over a graphic's mesh: each vertex takes the
// colour between gradientBottom (at the lowest vertex) and gradientTop (at
// the highest) by its height, in place of its own colour. A mesh whose
// vertices all share one height takes gradientBottom.
#include "engine/math/Color.h"
#include "engine/ui/canvas/Graphic.h"

namespace BF {

class Gradient : public engine::BaseMeshEffect {
public:
    engine::Color32 gradientTop{255, 255, 255, 255};
    engine::Color32 gradientBottom{0, 0, 0, 255};

    // The graphic the effect works on (null without one).
    engine::Graphic* target() const { return graphic(); }

    void ModifyMesh(engine::VertexHelper& vh) override;

    // Per byte channel, a + (b - a) * t with t clamped to 0..1, cut toward zero.
    static engine::Color32 Lerp32(engine::Color32 a, engine::Color32 b, float t) noexcept;
};

}  // namespace BF
