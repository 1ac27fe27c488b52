/*
 * Ties the shared pickers to the panel's life through prepared_, and switches the hierarchy view
 * on and off with the panel.
 */
#include "ui/panels/UIRuntimeInspectorPanel.h"

#include "engine/objects/SceneObject.h"

namespace BF {

using namespace engine::inspector;

void UIRuntimeInspectorPanel::OnInit() {
    if (prepared_) return;
    prepared_ = true;
    // Both branches call Prepare, so the one Release in OnDestroy has its match even when the
    // asset already names a picker, which is then kept.
    if (!colorPicker.get())
        colorPicker = ColorPicker::Prepare();
    else
        ColorPicker::Prepare();
    if (!objectReferencePicker.get())
        objectReferencePicker = ObjectReferencePicker::Prepare();
    else
        ObjectReferencePicker::Prepare();
}

void UIRuntimeInspectorPanel::OnShow(rt::Object) {
    if (RuntimeHierarchy* h = hierarchy.get()) h->sceneObject()->SetActive(true);
}

void UIRuntimeInspectorPanel::OnHide() {
    if (RuntimeHierarchy* h = hierarchy.get()) h->sceneObject()->SetActive(false);
}

void UIRuntimeInspectorPanel::OnDestroy() {
    UIPanelBase::OnDestroy();
    // Without a finished OnInit there is nothing to release.
    if (!prepared_) return;
    prepared_ = false;
    ColorPicker::Release();
    ObjectReferencePicker::Release();
}

}  // namespace BF
