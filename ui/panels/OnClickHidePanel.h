#pragma once
// The click-outside catcher of a panel: an invisible graphic behind the
// panel's content (on the panel's object or its lowest camera layer), so a
// click that hits no content closes the panel. The panel base adds, enables
// and disables it through PanelSlots::setClickHidePanel. Main thread only.
#include "ui/dialogs/DialogBase.h"

namespace BF {

class UIPanelBase;

class OnClickHidePanel final : public OnClickEventBase {
public:
    engine::Handle<UIPanelBase> panelBase;

    // The catcher on `target`: added when missing and enabled, or (enable
    // false) an existing one disabled.
    static void Set(engine::SceneObject& target, bool enable);

protected:
    void OnInit() override;
    void OnClick() override;
};

}  // namespace BF
