#pragma once
// DiamondRandomWayRender: the grid child of the batched random ground renderer.
#include "tilerender/DiamondRWRBase.h"
#include "tilerender/WayRandomRenderer.h"

namespace BF {

class DiamondRandomWayRender : public DiamondRWRBase<WayRandomRenderer2> {
protected:
    const char* what() const override { return "DiamondRandomWayRender"; }
};

}  // namespace BF
