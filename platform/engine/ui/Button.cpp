/*
 * Raises a button's click event, but drops clicks it cannot take.
 */
#include "engine/ui/Button.h"

#include "engine/objects/SceneObject.h"

namespace engine {

void Button::Press() {
    if (!interactable || !isActiveAndEnabled()) return;
    onClick.Invoke();
}

}  // namespace engine
