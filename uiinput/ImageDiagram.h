#pragma once
// A filled regular polygon of `vertexCount` corners around the pivot, the
// first corner at the top and the others clockwise, fitted to the smaller
// side of the rectangle. Fewer than 3 corners draw nothing, and so do more
// than a UI mesh holds (65534 corners and the centre), logged once.
#include <cstdint>

#include "engine/ui/canvas/Graphic.h"

namespace BF {

class ImageDiagram : public engine::Graphic {
public:
    int32_t vertexCount = 30;  // stored

    static constexpr int32_t kMaxVertices = 65535;

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    bool reported_ = false;
};

}  // namespace BF
