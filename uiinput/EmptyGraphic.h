#pragma once
// An invisible UI graphic: it draws nothing (its mesh is always empty and
// marking it dirty does nothing) but takes pointer hits anywhere in its
// rectangle while it is active and enabled, so an area can catch clicks
// without drawing cost. Its hit test is the graphic's own (the raycast
// filters above it, such as canvas groups, still apply). Each enabling still asks for one (empty) rebuild, so
// the canvas gives it a depth and raycasters count it as drawn.
#include "core/uitools/UISeams.h"
#include "engine/ui/canvas/Graphic.h"

namespace BF {

class EmptyGraphic : public engine::Graphic, public EmptyGraphicMark {
public:
    void SetMaterialDirty() override {}
    void SetVerticesDirty() override {}

protected:
    void OnEnable() override;
    void OnPopulateMesh(engine::VertexHelper& vh) override;
};

}  // namespace BF
