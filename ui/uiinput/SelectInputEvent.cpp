/*
 * Moves a layout out of the way of the on-screen keyboard. Selecting the input starts a coroutine
 * that checks the keyboard's area each frame and applies state 1; deselecting ends it and returns
 * to state 0.
 */
#include "ui/uiinput/SelectInputEvent.h"

#include "core/tasks/CoroutineClassExtension.h"
#include "engine/content/EngineTypes.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "runtime/Registry.h"
#include "ui/states/StateRoot.h"

namespace BF {

void SelectInputEvent::OnSelect(engine::BaseEventData&) {
    isActive = true;
    if (stateRoot.get()) CoroutineClassExtension::BeginCoroutine(this, Follow());
}

void SelectInputEvent::OnDeselect(engine::BaseEventData&) {
    isActive = false;
    if (StateRoot* r = stateRoot.get()) r->CurrentState(0);
}

rt::Routine SelectInputEvent::Follow() {
    // The component may be destroyed between frames, so the loop asks this handle again after each
    // yield instead of relying on this.
    const engine::Handle<SelectInputEvent> self(this);
    last_ = engine::Rect{};
    while (SelectInputEvent* s = self.get()) {
        if (!s->isActive) co_return;
        const engine::Rect area = engine::TouchScreenKeyboard::area();
        StateRoot* root = s->stateRoot.get();
        // Acts only on a visible keyboard whose area has changed, so the state is not applied
        // again every frame.
        if (root && area.height != 0 && !(area == s->last_)) {
            s->last_ = area;
            for (size_t i = 0; i < root->elements.Count(); ++i) {
                rt::Ref<SR::Element> e = root->elements[i];
                // Only position elements with a second state can take the height: a 300 high
                // keyboard gives (0, 300, 0).
                if (!e || e->type() != SR::Type::Pos || !e->stateData || e->stateData.Count() < 2) continue;
                if (SR::ElementStateData* d = e->stateData[1].get())
                    d->vector3 = engine::Vector3{0, area.height, 0};
            }
            root->SetCurrentState(1, false);
        }
        co_yield nullptr;
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSelectInputEvent) {
    using F = BF::SelectInputEvent;
    engine::ComponentClass<F>(m, "BF.SelectInputEvent")
        .Base<engine::Behaviour>()
        .Field("stateRoot", &F::stateRoot)
        .Field("isActive", &F::isActive);
}
