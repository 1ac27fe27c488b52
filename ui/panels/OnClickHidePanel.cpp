/*
 * Hides the owning panel when a click lands on the catcher. The panel link is found at
 * initialisation, and Set tries again while the link is still empty. OnClick uses just that stored
 * handle, so a click does nothing while it gives null.
 */
#include "ui/panels/OnClickHidePanel.h"

#include "engine/objects/SceneObject.h"
#include "ui/panels/PanelCameraRoot.h"
#include "ui/panels/PanelSeams.h"
#include "ui/panels/UIPanelBase.h"

namespace BF {

void OnClickHidePanel::OnInit() {
    engine::SceneObject* go = sceneObject();
    if (UIPanelBase* p = go->GetComponent<UIPanelBase>()) {
        panelBase = p;
        return;
    }
    if (PanelCameraRoot* root = go->GetComponent<PanelCameraRoot>())
        panelBase = dynamic_cast<UIPanelBase*>(root->currentPanel.get());
}

void OnClickHidePanel::OnClick() {
    if (UIPanelBase* p = panelBase.get()) p->Hide(true);
}

void OnClickHidePanel::Set(engine::SceneObject& target, bool enable) {
    OnClickHidePanel* c = target.GetComponent<OnClickHidePanel>();
    if (!c) {
        // Disabling a target that has no catcher must not create one.
        if (!enable) return;
        c = target.AddComponent<OnClickHidePanel>();
    }
    if (c) {
        // A layer's owning panel may be set after the catcher was made.
        if (!c->panelBase.get()) c->OnInit();
        c->enabled(enable);
    }
}

void PanelSlots::ClickHidePanelDefault(engine::SceneObject& target, bool enable) {
    OnClickHidePanel::Set(target, enable);
}

}  // namespace BF
