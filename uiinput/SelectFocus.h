#pragma once
// A popup that closes itself when the UI selection moves outside it.
//
// Shown, the popup selects its own object; a press elsewhere deselects it and
// the popup hides, unless the press landed in one of its focus areas (its own
// subtree and any added) or on its toggle button, or a popup opened from
// inside it is taking the selection. A pressed child inside it gets a
// SelectListener that reports that child's own deselection back here, so a
// later press outside still closes the popup; a listener disabled while it
// holds the selection hands the selection back to the popup. Hiding drops
// every listener. Main thread only.
#include <vector>

#include "core/events/EventAgentMono.h"
#include "engine/objects/Event.h"
#include "engine/objects/EventTrigger.h"
#include "engine/objects/Object.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {
class Button;
class Transform;
class SceneObject;
}  // namespace engine

namespace BF {

class SelectFocus : public EventAgentMono,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler,
                    public engine::ISelectHandler,
                    public engine::IDeselectHandler {
public:
    using SelectEvent = engine::Event<engine::BaseEventData*>;

    // Put on a pressed child of a shown popup.
    class SelectListener : public engine::Behaviour,
                           public engine::ISelectHandler,
                           public engine::IDeselectHandler,
                           public engine::IPointerDownHandler {
    public:
        SelectEvent onSelect, onDeselect;
        std::function<void()> fallback;

        void OnSelect(engine::BaseEventData& e) override { onSelect.Invoke(&e); }
        void OnDeselect(engine::BaseEventData& e) override { onDeselect.Invoke(&e); }
        void OnPointerDown(engine::PointerEventData& e) override;

    protected:
        void OnDisable() override;
    };

    // The object a popup is selecting while it opens; null at all other times.
    static engine::Handle<engine::SceneObject> wannaSelect;

    engine::Button* ToggleButton() const { return m_ToggleButton.get(); }
    // Moves the toggle reaction from the old button's click to the new one's.
    void ToggleButton(engine::Button* button);
    bool AutoSetSibling() const noexcept { return _autoSetSibling; }
    void AutoSetSibling(bool v) noexcept { _autoSetSibling = v; }
    engine::Transform* Self();
    bool isShown() const noexcept { return hadShow; }

    void Init();
    void Show();
    virtual void Hide();
    void OnToggle();

    void OnPointerDown(engine::PointerEventData&) override {}
    void OnPointerUp(engine::PointerEventData&) override {}
    void OnSelect(engine::BaseEventData&) override {}
    void OnDeselect(engine::BaseEventData& e) override { OnFocusOut(e); }

    // Stored.
    engine::Handle<engine::Button> m_ToggleButton;
    bool _autoSetSibling = true;
    engine::Event<> OnShowEvent, OnHideEvent;

    // Subtrees that count as inside the popup (its own is added at Init).
    std::vector<engine::Handle<engine::Transform>> FocusAreaTrans;
    std::vector<engine::Handle<SelectListener>> ChildSelectListeners;
    engine::Handle<engine::Transform> Canvas, Original;
    engine::Handle<SelectFocus> parentSelectFocus;

protected:
    void OnEnable() override { Init(); }
    // Base: deactivates the object, so popups start hidden.
    virtual void OnInit();
    virtual void OnShow();
    virtual void OnHide();
    virtual void OnFocusOut(engine::BaseEventData& eventData);

    bool InFocusArea(const engine::SceneObject* go) const;

    engine::Handle<engine::Transform> self;
    bool hasInit = false;
    bool hadShow = false;

private:
    engine::Event<>::Listener toggleReaction_;
    engine::Handle<engine::Button> toggleListened_;
};

}  // namespace BF
