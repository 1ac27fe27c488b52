/*
 * Keeps the look of a control in step with pointer, selection and whether it may be used. Pointer
 * handlers and the setters that affect the look change a flag or setting and call
 * EvaluateAndTransitionToSelectionState, which boils the flags down to one state and has
 * DoStateTransition tint the target graphic or swap its sprite. Tints fade in a coroutine kept in
 * fade_, one at a time. Selection belongs to the EventSystem: this code asks for a change, and
 * hasSelection_ follows through OnSelect and OnDeselect. Enabled instances are also listed in one
 * static vector of handles.
 */
#include "engine/ui/controls/Selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Registry.h"

namespace engine {

namespace {
// The vector is created on first use, so it does not depend on the order in which static objects
// are set up.
std::vector<Handle<Selectable>>& All() {
    static std::vector<Handle<Selectable>> all;
    return all;
}
}  // namespace

// ---- the list of all ------------------------------------------------------------------

std::vector<Selectable*> Selectable::allSelectablesArray() {
    // The result is a snapshot, so the caller may enable or disable selectables while walking it.
    // The raw pointers do not notice when an object is destroyed meanwhile.
    std::vector<Selectable*> out;
    AllSelectablesNoAlloc(out);
    return out;
}

// Counts only handles that still resolve, so the number agrees with what AllSelectablesNoAlloc
// returns and may be less than the size of the list.
int32_t Selectable::allSelectableCount() {
    int32_t n = 0;
    for (const auto& h : All())
        if (h.get()) ++n;
    return n;
}

int32_t Selectable::AllSelectablesNoAlloc(std::vector<Selectable*>& out) {
    // Clearing keeps the vector's capacity, so a caller that passes the same one again allocates
    // only when the list has outgrown it.
    out.clear();
    for (const auto& h : All())
        if (Selectable* s = h.get()) out.push_back(s);
    return int32_t(out.size());
}

void Selectable::Register() {
    // The flag keeps an instance from being listed twice, as Unregister removes one matching
    // entry.
    if (registered_) return;
    registered_ = true;
    All().push_back(Handle<Selectable>(this));
}

void Selectable::Unregister() {
    if (!registered_) return;
    registered_ = false;
    auto& all = All();
    // Entries are matched by id, which does not need the handle to resolve to an object.
    const int32_t id = GetInstanceID();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].id() != id) continue;
        // The last entry fills the gap, so nothing has to be shifted but the order is not kept:
        // taking B out of A, B, C, D leaves A, D, C.
        all[i] = all.back();
        all.pop_back();
        break;
    }
    // Entries whose objects went without a disable (none should) are dropped too.
    std::erase_if(all, [](const Handle<Selectable>& h) { return h.get() == nullptr; });
}

// ---- settings ---------------------------------------------------------------------------

void Selectable::navigation(const Navigation& n) {
    // Navigation has no effect on the look, so no transition follows.
    if (n == m_Navigation) return;
    m_Navigation = n;
}

void Selectable::transition(Transition t) {
    // Setting the same value again returns early, which keeps a running fade from being restarted
    // for nothing.
    if (t == m_Transition) return;
    m_Transition = t;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::colors(const ColorBlock& c) {
    // The numbers are tested before the comparison and the block is refused whole, so the old
    // colours stay as well. A fade duration of 0 is allowed and means an instant change.
    if (!std::isfinite(c.fadeDuration) || c.fadeDuration < 0 || !std::isfinite(c.colorMultiplier)) {
        ReportError("Selectable '{0}': colour block refused (fade duration {1}, multiplier {2})", name(),
                    c.fadeDuration, c.colorMultiplier);
        return;
    }
    if (c == m_Colors) return;
    m_Colors = c;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::spriteState(const SpriteState& s) {
    if (s == m_SpriteState) return;
    m_SpriteState = s;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::targetGraphic(Graphic* g) {
    if (m_TargetGraphic.get() == g) return;
    m_TargetGraphic = Handle<Graphic>(g);
    EvaluateAndTransitionToSelectionState();
}

// Null when the target graphic is not an Image; DoSpriteSwap then changes nothing.
Image* Selectable::image() const { return dynamic_cast<Image*>(m_TargetGraphic.get()); }

void Selectable::interactable(bool v) {
    if (v == m_Interactable) return;
    m_Interactable = v;
    // A control that can no longer be used gives up the selection. This is left out while the
    // EventSystem is in the middle of a selection change, so that no second change starts inside
    // the first.
    if (!m_Interactable) {
        EventSystem* es = EventSystem::current();
        if (es && es->currentSelectedGameObject() == sceneObject() && !es->alreadySelecting())
            es->SetSelectedGameObject(nullptr);
    }
    EvaluateAndTransitionToSelectionState();
}

// The group half is a cached answer, refreshed by OnEnable and OnCanvasGroupChanged, so that this
// test need not ask the canvas groups each time.
bool Selectable::IsInteractable() const { return groupsAllowInteraction_ && m_Interactable; }

// The order of the tests is the ranking. A control that is selected and under the pointer shows
// Selected, and one held down shows Pressed whether or not it is selected. The flags are still
// kept while it is disabled, so it takes up the right state once it can be used again.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (isPointerDown_) return SelectionState::Pressed;
    if (hasSelection_) return SelectionState::Selected;
    if (isPointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

// ---- lifecycle --------------------------------------------------------------------------

void Selectable::Awake() {
    // A graphic on the same object serves as the target when none was stored.
    if (!m_TargetGraphic.get()) m_TargetGraphic = Handle<Graphic>(GetComponent<Graphic>());
    // Stored data may carry what the setter refuses.
    if (!std::isfinite(m_Colors.fadeDuration) || m_Colors.fadeDuration < 0 || !std::isfinite(m_Colors.colorMultiplier)) {
        ReportError("Selectable '{0}': stored colour block refused (fade duration {1}, multiplier {2}); defaults used",
                    name(), m_Colors.fadeDuration, m_Colors.colorMultiplier);
        // Only the two checked numbers go back to their defaults; the stored colours are kept.
        m_Colors.fadeDuration = ColorBlock{}.fadeDuration;
        m_Colors.colorMultiplier = ColorBlock{}.colorMultiplier;
    }
}

// Group permission and selection are read before the transition because the state is derived from
// them. The transition is instant, so the control appears in its proper state and does not fade
// into it.
void Selectable::OnEnable() {
    Register();
    groupsAllowInteraction_ = CanvasGroup::AllowsInteraction(transform());
    EventSystem* es = EventSystem::current();
    // Covers an object that was already selected when this component was enabled, for which no new
    // OnSelect need come.
    if (es && es->currentSelectedGameObject() == sceneObject()) hasSelection_ = true;
    isPointerDown_ = false;
    DoStateTransition(currentSelectionState(), true);
}

// Leaves the list first, then drops the flags and the tint or sprite, so nothing of the old state
// shows when the control is enabled again.
void Selectable::OnDisable() {
    Unregister();
    InstantClearState();
}

const MessageTable* Selectable::messageTable() const {
    // Built on the first call and shared by later ones. It starts from the table of Behaviour, so
    // the two entries here add to the inherited messages.
    static const MessageTable table =
        MessageTable::Builder<Selectable>(Behaviour::messageTable())
            .Add(messages::OnCanvasGroupChanged.text(), &Selectable::OnCanvasGroupChanged)
            .Add(messages::OnTransformParentChanged.text(), &Selectable::OnTransformParentChanged)
            .Build();
    return &table;
}

void Selectable::OnCanvasGroupChanged() {
    const bool allow = CanvasGroup::AllowsInteraction(transform());
    // The message may come without any change for this control; returning here avoids restarting a
    // fade.
    if (allow == groupsAllowInteraction_) return;
    groupsAllowInteraction_ = allow;
    EvaluateAndTransitionToSelectionState();
}

// A new parent can place the control under other canvas groups, so the same check is made.
void Selectable::OnTransformParentChanged() { OnCanvasGroupChanged(); }

// ---- transitions ------------------------------------------------------------------------

void Selectable::EvaluateAndTransitionToSelectionState() {
    // Nothing is drawn while inactive. The flags are already updated by then, and OnEnable applies
    // the state they give.
    if (!IsActive()) return;
    DoStateTransition(currentSelectionState(), false);
}

// Writes to the graphic without the IsActive test that DoStateTransition makes, so it does not
// depend on the control still counting as active during OnDisable. White stands for no tint and a
// null sprite for no override.
void Selectable::InstantClearState() {
    isPointerInside_ = false;
    isPointerDown_ = false;
    hasSelection_ = false;
    switch (m_Transition) {
        case Transition::ColorTint: StartColorTween(Color::white(), true); break;
        case Transition::SpriteSwap: DoSpriteSwap(nullptr); break;
        default: break;
    }
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    if (!IsActive()) return;
    // Tint and sprite are both looked up, and the transition mode then decides which is used.
    // Normal leaves the sprite null, so the swap takes away the override of the previous state.
    Color tint;
    Sprite* sprite = nullptr;
    switch (state) {
        case SelectionState::Normal: tint = m_Colors.normalColor; break;
        case SelectionState::Highlighted:
            tint = m_Colors.highlightedColor;
            sprite = m_SpriteState.highlightedSprite.get();
            break;
        case SelectionState::Pressed:
            tint = m_Colors.pressedColor;
            sprite = m_SpriteState.pressedSprite.get();
            break;
        case SelectionState::Selected:
            tint = m_Colors.selectedColor;
            sprite = m_SpriteState.selectedSprite.get();
            break;
        case SelectionState::Disabled:
            tint = m_Colors.disabledColor;
            sprite = m_SpriteState.disabledSprite.get();
            break;
    }
    switch (m_Transition) {
        case Transition::ColorTint: {
            // The block is public: a multiplier written past the setter must not tint with NaN.
            const float mul = std::isfinite(m_Colors.colorMultiplier) ? m_Colors.colorMultiplier : 1.0f;
            StartColorTween(tint * mul, instant);
            break;
        }
        case Transition::SpriteSwap: DoSpriteSwap(sprite); break;
        default: break;  // animation triggers have no animator here
    }
}

void Selectable::StartColorTween(Color target, bool instant) {
    // An older fade is stopped before anything else, even if there turns out to be nothing to
    // tint. Two fades at once would write their colours to the same renderer in turn.
    if (fade_) {
        StopCoroutine(fade_);
        fade_ = {};
    }
    Graphic* g = m_TargetGraphic.get();
    if (!g) return;
    CanvasRenderer* cr = g->canvasRenderer();
    if (!cr) return;
    const float duration = m_Colors.fadeDuration;
    // A NaN or infinite duration would leave a fade that never ends (or tints with NaN).
    if (instant || !(duration > 0) || !std::isfinite(duration) || !isActiveAndEnabled()) {
        cr->SetColor(target);
        return;
    }
    // The fade starts from the colour shown now, not from that of the previous state. A fade cut
    // off halfway therefore carries on from there without a jump.
    fade_ = StartCoroutine(FadeTint(cr->GetColor(), target, duration));
}

// The parameters are taken by value, so the coroutine's frame holds its own copies and they stay
// valid across the yields.
rt::Routine Selectable::FadeTint(Color from, Color to, float duration) {
    float elapsed = 0;
    for (;;) {
        // Yielding first means the first change of colour comes on a later step, after some time
        // has passed.
        co_yield nullptr;
        // Unscaled time lets controls fade while game time is paused, for instance in a pause
        // menu.
        elapsed += Time::unscaledDeltaTime();
        // The clamp makes the last step land exactly on the target: with a duration of 0.1 and
        // frames of 0.03, t runs 0.3, 0.6, 0.9 and then 1 instead of 1.2.
        const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
        // Looked up again on each step, since the graphic may have been replaced or destroyed
        // during the wait. Without a renderer the fade simply ends.
        Graphic* g = m_TargetGraphic.get();
        CanvasRenderer* cr = g ? g->canvasRenderer() : nullptr;
        if (!cr) break;
        cr->SetColor(Color::Lerp(from, to, t));
        if (t >= 1) break;
    }
    // Forgets the finished coroutine, so StartColorTween does not try to stop it later.
    fade_ = {};
}

void Selectable::DoSpriteSwap(Sprite* sprite) {
    if (Image* img = image()) img->overrideSprite(sprite);
}

// ---- navigation -------------------------------------------------------------------------

Selectable* Selectable::FindSelectableOnLeft() const {
    // Neighbours come only from the links set by hand in Explicit mode. In the other modes the
    // result is null, which Navigate takes as no move. The three methods below work alike.
    return m_Navigation.mode == Navigation::Mode::Explicit ? m_Navigation.selectOnLeft.get() : nullptr;
}
Selectable* Selectable::FindSelectableOnRight() const {
    return m_Navigation.mode == Navigation::Mode::Explicit ? m_Navigation.selectOnRight.get() : nullptr;
}
Selectable* Selectable::FindSelectableOnUp() const {
    return m_Navigation.mode == Navigation::Mode::Explicit ? m_Navigation.selectOnUp.get() : nullptr;
}
Selectable* Selectable::FindSelectableOnDown() const {
    return m_Navigation.mode == Navigation::Mode::Explicit ? m_Navigation.selectOnDown.get() : nullptr;
}

void Selectable::Navigate(AxisEventData& eventData, Selectable* target) {
    // A linked target that is inactive or not interactable ends the move; the search does not go
    // on to that target's own neighbour, and the selection stays where it is.
    if (!target || !target->IsActive() || !target->IsInteractable()) return;
    EventSystem* es = EventSystem::current();
    if (es && !es->alreadySelecting()) es->SetSelectedGameObject(target->sceneObject(), eventData);
}

// The event is passed along to the selection change, so handlers there can see which move caused
// it.
void Selectable::OnMove(AxisEventData& eventData) {
    switch (eventData.moveDir) {
        case MoveDirection::Left: Navigate(eventData, FindSelectableOnLeft()); break;
        case MoveDirection::Right: Navigate(eventData, FindSelectableOnRight()); break;
        case MoveDirection::Up: Navigate(eventData, FindSelectableOnUp()); break;
        case MoveDirection::Down: Navigate(eventData, FindSelectableOnDown()); break;
        case MoveDirection::None: break;
    }
}

// ---- pointer and selection ---------------------------------------------------------------

void Selectable::Select() {
    EventSystem* es = EventSystem::current();
    // Turned down while a selection change is running, so a select handler that calls this cannot
    // start another inside it.
    if (!es || es->alreadySelecting()) return;
    es->SetSelectedGameObject(sceneObject());
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    // The handle is taken before the selection call, whose handlers may destroy this object;
    // afterwards only the handle can tell.
    Handle<Selectable> self(this);
    // With navigation mode None a press does not select the control, but it still shows as
    // pressed.
    if (IsInteractable() && m_Navigation.mode != Navigation::Mode::None) {
        if (EventSystem* es = EventSystem::current()) es->SetSelectedGameObject(sceneObject(), eventData);
    }
    if (!self.get()) return;  // destroyed by a select handler
    // Set after selecting, so OnSelect first moves the control to Selected and the call below then
    // to Pressed. On a control that is not interactable the flag is set as well, but Disabled
    // outranks it.
    isPointerDown_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    // The state falls back to Selected if the control has the selection, otherwise to Highlighted
    // if the pointer is still inside, otherwise to Normal.
    isPointerDown_ = false;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    isPointerInside_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(PointerEventData&) {
    // Leaving with the button held does not end the pressed look, because isPointerDown_ stays set
    // and ranks higher.
    isPointerInside_ = false;
    EvaluateAndTransitionToSelectionState();
}

// The flag is set on the event and not where the selection is requested, so it also follows
// selections made elsewhere.
void Selectable::OnSelect(BaseEventData&) {
    hasSelection_ = true;
    EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(BaseEventData&) {
    hasSelection_ = false;
    EvaluateAndTransitionToSelectionState();
}

// ---- registration -------------------------------------------------------------------------

DURU_REGISTER_TYPES(RegisterSelectableTypes) {
    rt::Enum<Selectable::Transition>(m, "OrrinEngine.UI.Selectable+Transition")
        .Value("None", Selectable::Transition::None)
        .Value("ColorTint", Selectable::Transition::ColorTint)
        .Value("SpriteSwap", Selectable::Transition::SpriteSwap)
        .Value("Animation", Selectable::Transition::Animation);
    rt::Enum<Selectable::SelectionState>(m, "OrrinEngine.UI.Selectable+SelectionState")
        .Value("Normal", Selectable::SelectionState::Normal)
        .Value("Highlighted", Selectable::SelectionState::Highlighted)
        .Value("Pressed", Selectable::SelectionState::Pressed)
        .Value("Selected", Selectable::SelectionState::Selected)
        .Value("Disabled", Selectable::SelectionState::Disabled);
    rt::Enum<Navigation::Mode>(m, "OrrinEngine.UI.Navigation+Mode")
        .Value("None", Navigation::Mode::None)
        .Value("Horizontal", Navigation::Mode::Horizontal)
        .Value("Vertical", Navigation::Mode::Vertical)
        .Value("Automatic", Navigation::Mode::Automatic)
        .Value("Explicit", Navigation::Mode::Explicit);
    // The registered names differ from the C++ member names, so renaming a member here leaves its
    // registered name as it was. The same goes for SpriteState and Navigation below.
    rt::Class<ColorBlock>(m, "OrrinEngine.UI.ColorBlock")
        .Field("m_NormalColor", &ColorBlock::normalColor)
        .Field("m_HighlightedColor", &ColorBlock::highlightedColor)
        .Field("m_PressedColor", &ColorBlock::pressedColor)
        .Field("m_SelectedColor", &ColorBlock::selectedColor)
        .Field("m_DisabledColor", &ColorBlock::disabledColor)
        .Field("m_ColorMultiplier", &ColorBlock::colorMultiplier)
        .Field("m_FadeDuration", &ColorBlock::fadeDuration);
    rt::Class<SpriteState>(m, "OrrinEngine.UI.SpriteState")
        .Field("m_HighlightedSprite", &SpriteState::highlightedSprite)
        .Field("m_PressedSprite", &SpriteState::pressedSprite)
        .Field("m_SelectedSprite", &SpriteState::selectedSprite)
        .Field("m_DisabledSprite", &SpriteState::disabledSprite);
    rt::Class<Navigation>(m, "OrrinEngine.UI.Navigation")
        .Field("m_Mode", &Navigation::mode)
        .Field("m_SelectOnUp", &Navigation::selectOnUp)
        .Field("m_SelectOnDown", &Navigation::selectOnDown)
        .Field("m_SelectOnLeft", &Navigation::selectOnLeft)
        .Field("m_SelectOnRight", &Navigation::selectOnRight);
    // The fields are registered directly and not through the setters, so values written that way
    // skip the setters' checks; Awake tests the colour block for that reason. The set_ methods do
    // go through the setters and so update the look. Graphics cross this boundary as handles, not
    // as raw pointers.
    ComponentClass<Selectable>(m, "OrrinEngine.UI.Selectable")
        .Base<Behaviour>()
        .Field("m_Navigation", &Selectable::m_Navigation).NonPublic().Attr<SerializeField>()
        .Field("m_Transition", &Selectable::m_Transition).NonPublic().Attr<SerializeField>()
        .Field("m_Colors", &Selectable::m_Colors).NonPublic().Attr<SerializeField>()
        .Field("m_SpriteState", &Selectable::m_SpriteState).NonPublic().Attr<SerializeField>()
        .Field("m_Interactable", &Selectable::m_Interactable).NonPublic().Attr<SerializeField>()
        .Field("m_TargetGraphic", &Selectable::m_TargetGraphic).NonPublic().Attr<SerializeField>()
        .Method("get_interactable", +[](Selectable& s) { return s.interactable(); })
        .Method("set_interactable", +[](Selectable& s, bool v) { s.interactable(v); })
        .Method("IsInteractable", +[](Selectable& s) { return s.IsInteractable(); })
        .Method("IsActive", +[](Selectable& s) { return s.IsActive(); })
        .Method("Select", +[](Selectable& s) { s.Select(); })
        .Method("get_targetGraphic", +[](Selectable& s) { return Handle<Graphic>(s.targetGraphic()); })
        .Method("set_targetGraphic", +[](Selectable& s, Handle<Graphic> g) { s.targetGraphic(g.get()); });
}

}  // namespace engine
