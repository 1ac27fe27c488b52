#pragma once
// An image that draws its sprite in the left half of its rectangle and the
// same sprite mirrored left to right in the right half, simple or
// nine-sliced; other types (and no sprite) draw as the engine's image.
// SetNativeSize gives twice the sprite's size in units.
#include "engine/ui/canvas/Image.h"

namespace BF {

class MirrorImage : public engine::Image {
public:
    void SetNativeSize() override;

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    void GenerateSimple(engine::VertexHelper& vh);
    void GenerateSliced(engine::VertexHelper& vh);
};

}  // namespace BF
