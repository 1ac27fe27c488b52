#pragma once
// A whole panel as a focus popup: shown while enabled, and a press outside it
// hides the panel through its own (animated) hide. Main thread only.
#include "engine/objects/Object.h"
#include "uiinput/SelectFocus.h"

namespace BF {

class UIPanelBase;

class SelectFocusPanel : public SelectFocus {
public:
    engine::Handle<UIPanelBase> panelBase;

protected:
    void OnEnable() override;
    void OnDisable() override;
    // Keeps the panel where it is and active; finds the panel base.
    void OnInit() override;
    // Asks the panel to hide with its animation.
    void OnHide() override;
};

}  // namespace BF
