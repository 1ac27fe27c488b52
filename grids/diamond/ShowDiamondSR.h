#pragma once
// A selection display attached to a grid: edge arrows and a tinted quad over
// its layer 0. Hide detaches it so it can serve another grid.
#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "grids/diamond/ArrowDiamond.h"
#include "grids/diamond/DiamondRenderer.h"

namespace BF {

class IDiamondGridBase;

class ShowDiamondSR : public engine::Behaviour {
public:
    engine::Handle<ArrowDiamond> arrow;
    engine::Handle<DiamondRenderer> dr;
    engine::Handle<IDiamondGridBase> currentGB;

    // Attaches under gb at its origin and shows itself.
    void Set(IDiamondGridBase* gb);
    void ShowArrow();
    void HideArrow();
    // The quad over layer 0 in color at alpha 0.5.
    void ShowWire(engine::Color color);
    void SetWireColor(engine::Color color);
    void HideWire();
    // Hides itself, the arrows and the quad, and detaches from any parent.
    void Hide();
};

}  // namespace BF
