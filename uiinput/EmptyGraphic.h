#pragma once
// An invisible UI graphic: it draws nothing (its mesh is always empty and
// marking it dirty does nothing) but takes pointer hits anywhere in its
// rectangle while it is active and enabled, so an area can catch clicks
// without drawing cost.
#include "core/uitools/UISeams.h"
#include "engine/ui/Graphic.h"

namespace BF {

class EmptyGraphic : public engine::Graphic, public EmptyGraphicMark {
public:
    void SetMaterialDirty() override {}
    void SetVerticesDirty() override {}
    bool Raycast(engine::Vector2 sp, const engine::Camera* eventCamera) override;

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;
};

}  // namespace BF
