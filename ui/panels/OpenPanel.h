#pragma once
// OpenPanel: makes a UI element a toggle for a named panel. A click hides the
// panel when it is visible (ShowAniming or Show) and otherwise asks the hot
// code to open it (OpenFunc); an optional condition (IsOpenCondition) must
// hold first. Main thread only.
#include <functional>
#include <string>

#include "engine/objects/Component.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace BF {

class OpenPanel : public engine::Behaviour, public engine::IPointerClickHandler {
public:
    std::string panelName;
    std::string conditionId;
    bool isPop = false;

    // Set by the hot code.
    static inline std::function<bool(const std::string& conditionId, bool isPop)> IsOpenCondition;
    static inline std::function<void(const std::string& panelName)> OpenFunc;

    void OnPointerClick(engine::PointerEventData& eventData) override;
    // The click's effect.
    void Toggle();
};

}  // namespace BF
