/*
 * Turns left clicks and submits into onClick, and after a submit runs a coroutine that holds the
 * pressed look for the fade duration.
 */
#include "engine/ui/controls/Button.h"

#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"

namespace engine {

void Button::Press() {
    if (!IsActive() || !IsInteractable()) return;
    onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != PointerEventData::InputButton::Left) return;
    Press();
}

void Button::OnSubmit(BaseEventData&) {
    Handle<Button> self(this);
    Press();
    // A listener may have destroyed, disabled or locked the button.
    if (!self.get() || !IsActive() || !IsInteractable()) return;
    DoStateTransition(SelectionState::Pressed, false);
    // A submit during the fade replaces the running routine, so the wait starts over.
    if (submit_) StopCoroutine(submit_);
    submit_ = StartCoroutine(FinishSubmit());
}

rt::Routine Button::FinishSubmit() {
    const float duration = colors().fadeDuration;
    float elapsed = 0;
    // Testing after the yield means even a zero duration waits once before the look is restored.
    do {
        co_yield nullptr;
        elapsed += Time::unscaledDeltaTime();
    } while (elapsed < duration);
    submit_ = {};
    DoStateTransition(currentSelectionState(), false);
}

}  // namespace engine
