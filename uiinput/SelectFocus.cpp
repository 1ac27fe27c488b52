/*
 * Opens and closes a popup by following the UI selection. Show selects the popup's object, so
 * losing that selection later ends in OnFocusOut, which either keeps the popup open, passes the
 * watch on to a pressed child's listener, or hides this popup and possibly the one around it. Init
 * has to come first, because it records the parent, canvas and focus area the other steps use;
 * both OnEnable and Show call it. Hooks and events may destroy the popup, so code that goes on
 * after them holds a handle and checks it.
 */
#include "uiinput/SelectFocus.h"

#include <algorithm>

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/events/EventData.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Registry.h"

namespace BF {

engine::Handle<engine::SceneObject> SelectFocus::wannaSelect;

namespace {

// Does nothing while the event system is already changing the selection, so a select or deselect
// handler that ends up here cannot start a nested change.
void SelectInCurrent(engine::SceneObject* go) {
    engine::EventSystem* es = engine::EventSystem::current();
    if (es && go && !es->alreadySelecting()) es->SetSelectedGameObject(go);
}

}  // namespace

// ---- SelectListener

void SelectFocus::SelectListener::OnPointerDown(engine::PointerEventData&) {
    // Selecting the pressed child makes its own OnDeselect report the next press elsewhere.
    SelectInCurrent(sceneObject());
}

void SelectFocus::SelectListener::OnDisable() {
    engine::EventSystem* es = engine::EventSystem::current();
    // Only the listener that holds the selection may hand it back; otherwise disabling some other
    // child would steal the selection from whatever has it now.
    if (!fallback || !es || es->currentSelectedGameObject() != sceneObject()) return;
    std::function<void()> f = fallback;  // the callback may clear it
    f();
}

// ---- SelectFocus

void SelectFocus::ToggleButton(engine::Button* button) {
    // The reaction is taken off the button it was added to, not off m_ToggleButton, because that
    // public field may already name another button.
    if (engine::Button* old = toggleListened_.get(); old && toggleReaction_)
        old->onClick.RemoveListener(toggleReaction_);
    toggleReaction_ = nullptr;
    toggleListened_ = nullptr;
    m_ToggleButton = button;
    if (!button) return;
    // The click handler captures a handle, so a button that outlives the popup finds null and does
    // nothing.
    const engine::Handle<SelectFocus> h(this);
    toggleReaction_ = button->onClick.AddListener([h] {
        if (SelectFocus* s = h.get()) s->OnToggle();
    });
    toggleListened_ = button;
}

engine::Transform* SelectFocus::Self() {
    if (!self.get()) self = transform();
    return self.get();
}

void SelectFocus::Init() {
    if (hasInit) return;
    // Show's SetActive(true) can come back here through OnEnable; without this flag the second run
    // would reach OnInit and deactivate the popup just being shown.
    hasInit = true;
    // The nearest enclosing popup among active objects (this one's own
    // object does not count: a popup is never its own parent).
    parentSelectFocus = nullptr;
    for (engine::Transform* t = Self()->parent(); t; t = t->parent()) {
        engine::SceneObject* go = t->sceneObject();
        if (!go || !go->activeInHierarchy()) continue;
        if (auto* p = go->GetComponent<SelectFocus>(); p && p != this) {
            parentSelectFocus = p;
            break;
        }
    }
    // A button that was stored in the field has no click reaction yet; passing it through the
    // setter adds one.
    ToggleButton(m_ToggleButton.get());
    Original = Self()->parent();
    engine::Transform* canvas = nullptr;
    for (engine::Transform* t = Self(); t && !canvas; t = t->parent())
        if (t->sceneObject() && t->sceneObject()->GetComponent<engine::Canvas>()) canvas = t;
    // With no canvas on the popup or above it, the current parent serves as the place Show moves
    // it to.
    Canvas = canvas ? canvas : Self()->parent();
    FocusAreaTrans.push_back(Self());
    OnInit();
}

void SelectFocus::OnInit() {
    sceneObject()->SetActive(false);
}
void SelectFocus::OnShow() {
    sceneObject()->SetActive(true);
}
void SelectFocus::OnHide() {
    sceneObject()->SetActive(false);
}

void SelectFocus::Show() {
    const engine::Handle<SelectFocus> h(this);
    Init();
    if (!h.get() || hadShow) return;
    hadShow = true;
    // Moving the popup to the end of the canvas's children draws it over its siblings there; Hide
    // puts it back under Original.
    if (_autoSetSibling && Canvas.get()) {
        Self()->SetParent(Canvas.get(), true);
        Self()->SetAsLastSibling();
    }
    OnShow();
    if (!h.get()) return;
    // Set just around the selection call: a popup that loses the selection during it can see in
    // OnFocusOut that the newcomer lies in its own focus area, and stays open.
    wannaSelect = sceneObject();
    SelectInCurrent(sceneObject());
    // Static, so it is cleared before asking whether this popup survived; a stale value would keep
    // other popups from closing.
    wannaSelect = nullptr;
    if (!h.get()) return;
    OnShowEvent.Invoke();
}

void SelectFocus::Hide() {
    if (!hadShow) return;
    // Cleared before anything else, so a Hide reached again from the callbacks below returns at
    // once.
    hadShow = false;
    std::vector<engine::Handle<SelectListener>> listeners;
    // The listeners are emptied before OnHide deactivates the children. Otherwise a selected child
    // being disabled would run its fallback and select the popup that is closing.
    listeners.swap(ChildSelectListeners);
    for (auto& l : listeners) {
        if (SelectListener* s = l.get()) {
            s->onSelect.RemoveAllListeners();
            s->onDeselect.RemoveAllListeners();
            s->fallback = nullptr;
        }
    }
    const engine::Handle<SelectFocus> h(this);
    if (_autoSetSibling && Original.get()) Self()->SetParent(Original.get(), true);
    OnHide();
    if (!h.get()) return;
    OnHideEvent.Invoke();
}

void SelectFocus::OnToggle() {
    // Goes by the object's own active flag, so an inactive ancestor does not count as hidden.
    if (sceneObject()->activeSelf())
        Hide();
    else
        Show();
}

bool SelectFocus::InFocusArea(const engine::SceneObject* go) const {
    if (!go) return false;
    const engine::Transform* t = go->transform();
    return std::any_of(FocusAreaTrans.begin(), FocusAreaTrans.end(),
                       [t](const engine::Handle<engine::Transform>& a) {
                           // The handle of a destroyed area gives null and matches nothing.
                           const engine::Transform* area = a.get();
                           return area && (t == area || t->IsChildOf(area));
                       });
}

void SelectFocus::OnFocusOut(engine::BaseEventData& eventData) {
    // A popup opened from inside this one is taking the selection.
    if (engine::SceneObject* w = wannaSelect.get(); w && InFocusArea(w)) return;
    const engine::Handle<SelectFocus> h(this);
    // Runs after Hide, whose callbacks may have destroyed this popup, hence the check first. It
    // closes only the nearest enclosing popup, and spares it when the press landed in its focus
    // area.
    auto hideParent = [this, &h](engine::SceneObject* target) {
        if (!h.get()) return;
        SelectFocus* parent = parentSelectFocus.get();
        if (!parent || parent == this) return;
        if (target && parent->InFocusArea(target)) return;
        parent->Hide();
    };
    // Only a pointer event tells where the press landed; for other event data the target stays
    // null and the popup closes.
    auto* pe = dynamic_cast<engine::PointerEventData*>(&eventData);
    engine::SceneObject* hit = pe ? pe->pointerPressRaycast.gameObject.get() : nullptr;
    engine::SceneObject* target =
        hit ? engine::ExecuteEvents::GetEventHandler(hit, engine::ExecuteEvents::pointerDownHandler())
            : nullptr;
    if (target) {
        engine::Button* toggle = m_ToggleButton.get();
        // The toggle button's click will call OnToggle. Hiding already on the press would let that
        // click find the popup inactive and open it again.
        if (target == sceneObject() || (toggle && target == toggle->sceneObject())) return;
        if (InFocusArea(hit)) {
            auto* listener = target->GetComponent<SelectListener>();
            if (!listener) listener = target->AddComponent<SelectListener>();
            if (!listener) return;
            const bool known = std::any_of(ChildSelectListeners.begin(), ChildSelectListeners.end(),
                                           [listener](const auto& l) { return l.get() == listener; });
            // A child pressed repeatedly is hooked once; a second hook would run OnFocusOut twice
            // for one deselection.
            if (!known) {
                listener->onDeselect.AddListener([h](engine::BaseEventData* e) {
                    if (SelectFocus* s = h.get(); s && e) s->OnFocusOut(*e);
                });
                listener->fallback = [h] {
                    if (SelectFocus* s = h.get()) SelectInCurrent(s->sceneObject());
                };
                ChildSelectListeners.emplace_back(listener);
            }
            return;
        }
        Hide();
        hideParent(target);
        return;
    }
    Hide();
    // Without a target the parent's focus area cannot be consulted, so the parent closes too.
    hideParent(nullptr);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSelectFocus) {
    using F = BF::SelectFocus;
    engine::ComponentClass<F::SelectListener>(m, "BF.SelectFocus+SelectListener").Base<engine::Behaviour>();
    // Only the button, the sibling flag and the two events are registered as fields; canvas,
    // original parent and focus areas come from Init at run time.
    engine::ComponentClass<F>(m, "BF.SelectFocus")
        .Base<BF::EventAgentMono>()
        .Field("m_ToggleButton", &F::m_ToggleButton)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("_autoSetSibling", &F::_autoSetSibling)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("OnShowEvent", &F::OnShowEvent)
        .Field("OnHideEvent", &F::OnHideEvent)
        .Method(
            "Show", +[](F& f) { f.Show(); })
        .Method(
            "Hide", +[](F& f) { f.Hide(); })
        .Method(
            "OnToggle", +[](F& f) { f.OnToggle(); })
        .Method(
            "get_AutoSetSibling", +[](F& f) { return f.AutoSetSibling(); })
        .Method(
            "set_AutoSetSibling", +[](F& f, bool v) { f.AutoSetSibling(v); });
}
