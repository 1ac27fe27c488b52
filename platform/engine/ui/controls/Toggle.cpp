/*
 * Implements an on/off control and the group that keeps its members exclusive. A click or submit
 * flips the toggle through Set, which stores the state, lets the group switch the other members
 * off, fades the graphic and then notifies. The group holds handles to its registered toggles,
 * which join on enable and leave on disable. Both sides call each other, so the new state must be
 * stored before the group is told, and listeners run in between may destroy toggles.
 */
#include "engine/ui/controls/Toggle.h"

#include <algorithm>

#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Graphic.h"

namespace engine {

// ---- toggle -----------------------------------------------------------------------------

void Toggle::group(ToggleGroup* g) {
    SetToggleGroup(g, true);
    PlayEffect(true);
}

void Toggle::SetToggleGroup(ToggleGroup* newGroup, bool setMemberValue) {
    // Leaving comes before joining, so that re-registering with the same group works. With
    // setMemberValue false m_Group is kept: OnDisable leaves the list but OnEnable can find the
    // group again.
    if (ToggleGroup* old = m_Group.get()) old->UnregisterToggle(this);
    if (setMemberValue) m_Group = Handle<ToggleGroup>(newGroup);
    if (newGroup && IsActive()) {
        newGroup->RegisterToggle(this);
        // A toggle that joins while on takes over, and the other members are switched off.
        if (m_IsOn) newGroup->NotifyToggleOn(this);
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    SetToggleGroup(m_Group.get(), false);
    PlayEffect(true);
}

void Toggle::Start() { PlayEffect(true); }

void Toggle::OnDisable() {
    SetToggleGroup(nullptr, false);
    Selectable::OnDisable();
}

void Toggle::Set(bool value, bool sendCallback) {
    if (m_IsOn == value) return;
    m_IsOn = value;
    ToggleGroup* g = m_Group.get();
    Handle<Toggle> self(this);
    if (g && g->isActiveAndEnabled() && IsActive()) {
        // The group may overrule a switch-off: if this was the last one on and the group does not
        // allow none, it goes back on. AnyTogglesOn already sees the new state, so when B is
        // switched on, A finds B on and may stay off.
        if (m_IsOn || (!g->AnyTogglesOn() && !g->allowSwitchOff())) {
            m_IsOn = true;
            g->NotifyToggleOn(this, sendCallback);
        }
    }
    if (!self.get()) return;  // a member's listener destroyed this one
    PlayEffect(toggleTransition == ToggleTransition::None);
    // The group may have kept it on: then nothing changed and nothing is sent.
    if (sendCallback && m_IsOn == value) onValueChanged.Invoke(m_IsOn);
}

void Toggle::InternalToggle() {
    if (!IsActive() || !IsInteractable()) return;
    isOn(!m_IsOn);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    InternalToggle();
}

void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void Toggle::PlayEffect(bool instant) {
    // A fade still running would keep writing its own alpha against the new target.
    if (fade_) {
        StopCoroutine(fade_);
        fade_ = {};
    }
    Graphic* g = graphic.get();
    CanvasRenderer* cr = g ? g->canvasRenderer() : nullptr;
    if (!cr) return;
    const float target = m_IsOn ? 1.0f : 0.0f;
    if (instant || !isActiveAndEnabled()) {
        cr->SetAlpha(target);
        return;
    }
    // Starts from the alpha shown now, so a toggle reversed halfway does not jump.
    fade_ = StartCoroutine(FadeGraphic(cr->GetAlpha(), target));
}

rt::Routine Toggle::FadeGraphic(float from, float to) {
    float elapsed = 0;
    for (;;) {
        // Yields before the first step, so the alpha starts changing on the next frame.
        co_yield nullptr;
        elapsed += Time::unscaledDeltaTime();
        const float t = std::clamp(elapsed / kFadeSeconds, 0.0f, 1.0f);
        // Looked up again on each step, since the graphic may be gone after a yield.
        Graphic* g = graphic.get();
        CanvasRenderer* cr = g ? g->canvasRenderer() : nullptr;
        if (!cr) break;
        // Fading from 0.4 to 0, the halfway step gives 0.2. The clamp on t makes the last step
        // land on the target.
        cr->SetAlpha(from + (to - from) * t);
        if (t >= 1) break;
    }
    // Clears the handle so that PlayEffect does not try to stop a finished fade.
    fade_ = {};
}

// ---- group ------------------------------------------------------------------------------

void ToggleGroup::RegisterToggle(Toggle* toggle) {
    if (!toggle) return;
    for (const auto& h : m_Toggles)
        if (h.get() == toggle) return;
    m_Toggles.push_back(Handle<Toggle>(toggle));
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
    // Also drops handles whose toggles have been destroyed.
    std::erase_if(m_Toggles, [toggle](const Handle<Toggle>& h) { return !h.get() || h.get() == toggle; });
}

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (const auto& h : m_Toggles)
        if (Toggle* t = h.get()) out.push_back(t);
    return out;
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
    const bool member = std::any_of(m_Toggles.begin(), m_Toggles.end(),
                                    [toggle](const Handle<Toggle>& h) { return toggle && h.get() == toggle; });
    // A toggle outside the group must not switch its members off, so the call is reported and
    // changes nothing.
    if (!member) {
        ReportError("Toggle {0} is not part of ToggleGroup {1}",
                    engine::IsAlive(toggle) ? toggle->name() : std::string("null"), name());
        return;
    }
    // Listeners may change the members; walk a copy and skip the gone.
    const std::vector<Handle<Toggle>> members = m_Toggles;
    for (const auto& h : members) {
        Toggle* t = h.get();
        if (!t || t == toggle) continue;
        if (sendCallback) t->isOn(false);
        else t->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    return std::any_of(m_Toggles.begin(), m_Toggles.end(), [](const Handle<Toggle>& h) {
        Toggle* t = h.get();
        return t && t->isOn();
    });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (const auto& h : m_Toggles)
        if (Toggle* t = h.get(); t && t->isOn()) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    for (const auto& h : m_Toggles)
        if (Toggle* t = h.get(); t && t->isOn()) return t;
    return nullptr;
}

void ToggleGroup::EnsureValidState() {
    // Must come first: front() below is dereferenced without a null check.
    std::erase_if(m_Toggles, [](const Handle<Toggle>& h) { return !h.get(); });
    if (!m_AllowSwitchOff && !AnyTogglesOn() && !m_Toggles.empty()) {
        Toggle* first = m_Toggles.front().get();
        first->isOn(true);
        // Set tells the group just when both are active and enabled, so this call covers an
        // inactive group too.
        if (engine::IsAlive(first)) NotifyToggleOn(first);
    }
    std::vector<Toggle*> on = ActiveToggles();
    if (on.size() > 1) {
        Handle<Toggle> keep(on.front());
        // Held as handles because switching one off can run listeners that destroy another. With A
        // and C on, A stays on as the earlier registered and C goes off.
        std::vector<Handle<Toggle>> rest(on.begin() + 1, on.end());
        for (const auto& h : rest)
            if (Toggle* t = h.get(); t && t != keep.get()) t->isOn(false);
    }
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool old = m_AllowSwitchOff;
    // Lifted for the loop; otherwise Set would turn the last member back on. The copy below lets
    // listeners change the membership meanwhile.
    m_AllowSwitchOff = true;
    const std::vector<Handle<Toggle>> members = m_Toggles;
    for (const auto& h : members) {
        if (Toggle* t = h.get()) {
            if (sendCallback) t->isOn(false);
            else t->SetIsOnWithoutNotify(false);
        }
    }
    m_AllowSwitchOff = old;
}

}  // namespace engine
