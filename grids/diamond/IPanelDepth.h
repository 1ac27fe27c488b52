#pragma once
// The sorting depth of a group of UI canvases, as the grids and the scene
// hold it without seeing the UI: the UI's PanelDepth implements it.
#include <cstdint>

namespace BF {

class IPanelDepth {
public:
    virtual ~IPanelDepth() = default;
    // Each canvas gets depth plus its own offset; nothing when depth is the
    // last one set or there are no canvases.
    virtual void SetDepth(int32_t depth) = 0;
};

}  // namespace BF
