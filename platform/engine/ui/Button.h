#pragma once
// A UI button, as data: its click event and whether it takes clicks. Press()
// is what a click does; the event system's dispatch comes with the controls.
#include "engine/objects/Component.h"
#include "engine/objects/Event.h"

namespace engine {

class Button : public Behaviour {
public:
    using ButtonClickedEvent = Event<>;

    ButtonClickedEvent onClick;
    bool interactable = true;

    // Raises onClick when the button is active, enabled and interactable.
    void Press();
};

}  // namespace engine
