#pragma once
// UI.Label: a UI text that rebuilds only when its rect really changes size.
// Without a font it draws nothing (no built-in font stands in). Drawing
// records the rect's size in last_size. On a resize while active: outside a
// layout rebuild a changed size marks the vertices dirty and the layout is
// marked dirty in any case; during a layout rebuild only a changed size
// marks the vertices dirty. Main thread only.
#include "engine/math/Vector.h"
#include "engine/ui/layout/Text.h"

namespace UI {

class Label : public engine::Text {
public:
    engine::Vector2 last_size{-1000, -1000};

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;
    const engine::MessageTable* messageTable() const override;
    void OnRectTransformDimensionsChange();
};

}  // namespace UI
