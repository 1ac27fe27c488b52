#pragma once
// An image's sprite clipped to a disc around the rectangle's pivot: a fan of
// 100 segments (102 vertices, the last repeating the first rim point) whose
// radius is the rectangle's width times the pivot's x. A rectangle without
// area draws nothing.
#include <cstdint>

#include "engine/ui/canvas/Image.h"

namespace BF {

class CircleImage : public engine::Image {
public:
    int32_t circleVertexCount = 102;
    int32_t segementCount = 100;

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;
};

}  // namespace BF
