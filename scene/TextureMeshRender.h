#pragma once
// Two plain texture rectangles: a texture on a rectangle mesh built in code,
// anchored at its lower left corner, width × 0.01 by height × 0.01 units,
// drawn with "Unlit/TransparentEx". TextureMeshRender hangs under a diamond
// grid; TMR stands on its own. Both run Init and Refresh when created;
// owners call Refresh after changing the texture or the size.
#include "engine/objects/Component.h"
#include "grids/diamond/DiamondChildren.h"
#include "scene/TextureMeshParts.h"

namespace BF {

class TextureMeshRender : public DiamondChildren, public TextureRectParts {
public:
    void Init();
    void Refresh();

protected:
    void Awake() override;
};

class TMR : public engine::Behaviour, public TextureRectParts {
public:
    void Init();
    void Refresh();

protected:
    void Awake() override;
};

}  // namespace BF
