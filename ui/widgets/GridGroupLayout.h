#pragma once
// Places the children on the ground plane of a 3D scene: `XCount` columns
// `XSpace` apart along x, rows `YSpace` apart along z, centred on the
// object. Rows are counted as n / XCount in whole numbers, so a partial
// last row lies beyond the centred block. Only Set() lays out. An `XCount`
// below 1 or spacings that are no numbers place nothing (one logged error).
// Main thread only.
#include <cstdint>

#include "engine/objects/Component.h"
#include "ui/widgets/LayoutChildren.h"

namespace BF {

class GridGroupLayout : public engine::Behaviour {
public:
    // Stored.
    int32_t XCount = 3;
    float XSpace = 1.0f;
    float YSpace = 1.0f;

    void Set();

private:
    LogOnce logged_;
};

}  // namespace BF
