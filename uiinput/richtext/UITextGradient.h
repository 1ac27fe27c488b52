#pragma once
// A three-stop vertical gradient per glyph: each glyph quad of the triangle
// stream (six vertices: top-left, top-right, bottom-right, bottom-right,
// bottom-left, top-left) is split at half height into two quads of six
// vertices each; top vertices take colorTop (as bytes), middle ones colorCenter and
// bottom ones colorBottom. With MultiplyTextColor each colour is multiplied
// byte by byte with the vertex's own ((a * b) >> 8); the middle vertices use
// the half-way blend of the top and bottom own colours. A stream whose
// length is not a multiple of six (another effect ran first) keeps its
// leftover vertices unchanged.
#include <span>
#include <vector>

#include "engine/math/Color.h"
#include "engine/ui/canvas/Graphic.h"

namespace BF {

class UITextGradient : public engine::BaseMeshEffect {
public:
    engine::Color colorTop{1, 1, 1, 1};
    engine::Color colorCenter{0.5f, 0.5f, 0.5f, 1};
    engine::Color colorBottom{0, 0, 0, 1};
    bool MultiplyTextColor = false;

    void ModifyMesh(engine::VertexHelper& vh) override;

    // The gradient stream of `in` into `out` (cleared first): twelve
    // vertices per whole glyph, then the leftover vertices as they were.
    void Apply(std::span<const engine::UIVertex> in, std::vector<engine::UIVertex>& out) const;

    static engine::Color32 Multiply(engine::Color32 a, engine::Color32 b) noexcept;

private:
    std::vector<engine::UIVertex> stream_;
    std::vector<engine::UIVertex> out_;
    std::vector<int32_t> indices_;
};

}  // namespace BF
