/*
 * Toggles a named panel on click, hiding it when visible and otherwise calling the hot code's open
 * callback.
 */
#include "ui/panels/OpenPanel.h"

#include <exception>

#include "core/log/Log.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/UISystem.h"

namespace BF {

void OpenPanel::OnPointerClick(engine::PointerEventData&) {
    Toggle();
}

void OpenPanel::Toggle() {
    if (panelName.empty()) return;
    try {
        // Checked before the visible test, so a failed condition blocks closing as well as
        // opening.
        if (!conditionId.empty() && IsOpenCondition && !IsOpenCondition(conditionId, isPop)) return;
        UIPanelBase* p = UISystem::Get(panelName);
        if (p && p->isVisible()) {
            p->Hide(true);
            return;
        }
        if (OpenFunc) OpenFunc(panelName);
    } catch (...) {
        Log::Error("OpenPanel:{0} {1} failed", name(), panelName);
        Log::Exception(std::current_exception());
    }
}

}  // namespace BF
