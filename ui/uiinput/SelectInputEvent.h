#pragma once
// Lifts a layout by the on-screen keyboard's height while its input is
// selected: the state switcher's position elements get the height as their
// second state and the switcher goes to state 1; deselecting goes back to 0.
// The height is in screen pixels and is set as a local position. Main thread only.
#include "engine/math/Rect.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "runtime/Routine.h"

namespace BF {

class StateRoot;

class SelectInputEvent : public engine::Behaviour,
                         public engine::ISelectHandler,
                         public engine::IDeselectHandler {
public:
    engine::Handle<StateRoot> stateRoot;
    bool isActive = false;

    void OnSelect(engine::BaseEventData& eventData) override;
    void OnDeselect(engine::BaseEventData& eventData) override;

private:
    rt::Routine Follow();
    engine::Rect last_{};
};

}  // namespace BF
