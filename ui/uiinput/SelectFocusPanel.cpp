/*
 * Joins a panel to the focus popup's life: enabling shows the popup, disabling releases everything
 * and then hides it, and the popup's hide is passed on to the panel.
 */
#include "ui/uiinput/SelectFocusPanel.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"
#include "ui/panels/UIPanelBase.h"

namespace BF {

void SelectFocusPanel::OnInit() {
    AutoSetSibling(false);
    panelBase = sceneObject()->GetComponent<UIPanelBase>();
}

void SelectFocusPanel::OnEnable() {
    SelectFocus::OnEnable();
    Show();
}

void SelectFocusPanel::OnDisable() {
    ReleaseAll();
    Hide();
}

void SelectFocusPanel::OnHide() {
    // The handle yields null if no panel was found or it has since been destroyed; then nothing is
    // hidden.
    if (UIPanelBase* p = panelBase.get()) p->Hide(true);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSelectFocusPanel) {
    using F = BF::SelectFocusPanel;
    engine::ComponentClass<F>(m, "BF.SelectFocusPanel")
        .Base<BF::SelectFocus>()
        .Field("panelBase", &F::panelBase);
}
