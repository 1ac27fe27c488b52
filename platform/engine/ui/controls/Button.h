#pragma once
// A UI button: a selectable whose click (a press and a release over it with
// the left pointer button) or submit raises onClick. Press() is that click
// from code: it raises onClick when the button is active, enabled and
// interactable (canvas groups included). A submit shows the pressed look,
// then, after the fade duration, the current state again.
#include "engine/objects/Event.h"
#include "engine/ui/controls/Selectable.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    using ButtonClickedEvent = Event<>;

    // Stored.
    ButtonClickedEvent onClick;

    void Press();
    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;

private:
    rt::Routine FinishSubmit();
    RoutineHandle submit_;
};

}  // namespace engine
