#pragma once
// UIRuntimeInspectorPanel: a debug panel hosting the runtime object
// inspector's views. It prepares the shared pickers on init, shows the
// hierarchy view while the panel is shown, and releases the pickers when it
// is destroyed. Main thread only.
#include "engine/inspector/RuntimeInspector.h"
#include "ui/panels/UIPanelBase.h"

namespace BF {

class UIRuntimeInspectorPanel : public UIPanelBase {
public:
    engine::Handle<engine::inspector::RuntimeHierarchy> hierarchy;
    engine::Handle<engine::inspector::RuntimeInspector> inspector;
    engine::Handle<engine::inspector::ColorPicker> colorPicker;
    engine::Handle<engine::inspector::ObjectReferencePicker> objectReferencePicker;

protected:
    void OnInit() override;
    void OnShow(rt::Object args) override;
    void OnHide() override;
    void OnDestroy() override;

private:
    bool prepared_ = false;
};

}  // namespace BF
