#pragma once
// HeaderPart: one part of the shared header bar (a currency display, a back
// button...). A panel lists the parts it wants by name; each part shows,
// refreshes or hides with its own small animation (an AnimatorSet, optional).
//
// States: 0 released (object inactive), 1 opening, 2 shown, 3 closing,
// 4 hidden (object active, moved to local Z -10,000). A part without
// animator that is hidden stays in state 2 at Z -10,000, so it still takes
// the Escape key. Main thread only.
#include <cstdint>
#include <string>

#include "core/events/EventAgent.h"
#include "ui/panels/PanelSeams.h"
#include "ui/widgets/RedAndModuleMono.h"

namespace zel::Animator {
class AnimatorSet;
}

namespace BF {

class UIPanelBase;
class UIPanelHeader;

class HeaderPart : public RedAndModuleMono, public IHeaderPart {
public:
    using Header = PanelHeaderEntry;
    static constexpr float HideZ = -10000.0f;

    // ---- stored fields
    std::string type;  // matched against a header entry's partName
    engine::Handle<zel::Animator::AnimatorSet> animatorSet;

    // ---- run-time state
    engine::Handle<UIPanelHeader> parent;
    EventAgent::Ptr eventAgent;
    int32_t state = 0;
    int32_t currentState() const { return state; }

    void Init(UIPanelHeader* bar);
    void Show(Header& entry) override;
    void Hide() override;
    void Refresh(Header& entry) { OnRefresh(entry); }
    void Release();
    void ShowZ(bool visible);
    void OnAnimPlayEnd();

    // Overridable steps, in slot order.
    virtual void OnInit() = 0;
    virtual bool OnEscapeKey() { return false; }
    virtual void OnRefresh(Header& entry) = 0;
    virtual void OnShow(Header& entry) = 0;

protected:
    virtual void OnDestroyPart();
    virtual void OnHide() {}

    void OnDestroy() override { OnDestroyPart(); }
};

}  // namespace BF
