/*
 * Turns a scroll view's value-changed event into a four-way state and passes it to one listener.
 * AddListener finds or adds the component and installs the callback. Set picks the view,
 * subscribes to it and reports once without comparing; later value changes go through
 * OnValueChange to SetState, which reports only a state that differs. The subscription is kept as
 * the pair watched_ and listener_, so it can be taken off the view it was put on even after
 * scrollRect was reassigned.
 */
#include "ui/screen/ScrollRectEvent.h"

#include <exception>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
// Runs the listener; what it throws is logged.
void Tell(const std::function<void(ScrollRectEvent::State)>& f, ScrollRectEvent::State s) {
    std::function<void(ScrollRectEvent::State)> run = f;  // the listener may replace itself
    try {
        run(s);
    } catch (const std::exception& e) {
        Log::Error("ScrollRectEvent.onStateChange: {0}", e.what());
    } catch (...) {
        Log::Error("ScrollRectEvent.onStateChange: unknown exception");
    }
}
}  // namespace

ScrollRectEvent::State ScrollRectEvent::AddListener(engine::ScrollRect* sr,
                                                    std::function<void(State)> onchange) {
    if (!sr || !engine::IsAlive(sr)) {
        Log::Error("ScrollRectEvent.AddListener: no scroll view");
        return State::No;
    }
    // A second call for the same object reuses the component, and the new callback then replaces
    // the earlier one.
    auto* e = sr->sceneObject()->GetComponent<ScrollRectEvent>();
    if (!e) e = sr->sceneObject()->AddComponent<ScrollRectEvent>();
    // Assigned once the component exists, so nothing reported while it was being added reaches
    // this callback; the caller learns the state from the return value.
    e->onStateChange = std::move(onchange);
    return e->state;
}

void ScrollRectEvent::Unsubscribe() {
    if (engine::ScrollRect* old = watched_.get())
        if (listener_) old->onValueChanged().RemoveListener(listener_);
    listener_.reset();
    watched_ = {};
}

void ScrollRectEvent::Set(engine::ScrollRect* sr) {
    if (!sr) sr = sceneObject()->GetComponent<engine::ScrollRect>();
    scrollRect = engine::Handle<engine::ScrollRect>(sr);
    state = CurrentState();
    // Dropping the earlier subscription first keeps at most one; otherwise every Set would leave
    // another handler on the view.
    Unsubscribe();
    if (sr) {
        // The handler holds a handle instead of `this`, so a value change that arrives after the
        // component is gone does nothing.
        engine::Handle<ScrollRectEvent> me(this);
        listener_ = sr->onValueChanged().AddListener([me](engine::Vector2) {
            if (ScrollRectEvent* e = me.get()) e->OnValueChange();
        });
        watched_ = engine::Handle<engine::ScrollRect>(sr);
    }
    // Written directly, not through SetState, so the listener is told even when the state is the
    // same as before.
    state = CurrentState();
    if (onStateChange) Tell(onStateChange, state);
}

ScrollRectEvent::State ScrollRectEvent::CurrentState() {
    engine::ScrollRect* sr = scrollRect.get();
    engine::RectTransform* content = sr ? sr->content() : nullptr;
    engine::RectTransform* view = sr ? sr->viewRect() : nullptr;
    if (!sr || !content || !view) {
        if (!logged_) {
            logged_ = true;
            Log::Error("ScrollRectEvent {0}: no scroll view or content; reads No", sceneObject()->name());
        }
        return State::No;
    }
    engine::Rect v = view->rect(), c = content->rect();
    // Horizontal is tested first, so a view that scrolls both ways is judged by its horizontal
    // axis alone.
    if (sr->horizontal()) {
        if (v.width >= c.width) return State::No;
        float x = sr->horizontalNormalizedPosition();
        // Position 0 is the left end: 0.03 gives Top, 0.5 gives TB, 0.97 gives Bottom.
        if (x <= kNear) return State::Top;
        if (x >= kFar) return State::Bottom;
        return State::TB;
    }
    if (v.height >= c.height) return State::No;
    float y = sr->verticalNormalizedPosition();
    // The vertical position runs the other way, with 1 at the top: 0.97 gives Top and 0.03 gives
    // Bottom.
    if (y <= kNear) return State::Bottom;
    if (y >= kFar) return State::Top;
    return State::TB;
}

void ScrollRectEvent::SetState(State s) {
    if (s == state) return;
    // Stored before the listener runs, so a listener that reads `state` sees the new value and
    // setting the same state from inside it ends at the check above.
    state = s;
    if (onStateChange) Tell(onStateChange, s);
}

void ScrollRectEvent::OnDestroy() {
    onStateChange = nullptr;
    Unsubscribe();
}

DURU_REGISTER_TYPES(RegisterScrollRectEvent) {
    using E = ScrollRectEvent;
    rt::Enum<E::State>(m, "BF.ScrollRectEvent+State")
        .Value("No", E::State::No)
        .Value("Top", E::State::Top)
        .Value("Bottom", E::State::Bottom)
        .Value("TB", E::State::TB);
    engine::ComponentClass<E>(m, "BF.ScrollRectEvent")
        .Base<engine::Behaviour>()
        .Field("scrollRect", &E::scrollRect)
        .Field("state", &E::state)
        .Attr<rt::NonSerializedAttribute>()
        .StaticMethod(
            "AddListener",
            +[](engine::Handle<engine::ScrollRect> sr, rt::Ref<rt::Delegate> onchange) {
                std::function<void(E::State)> f;
                // A null delegate leaves `f` empty, which clears the callback; otherwise the
                // lambda holds its own reference to the delegate.
                if (onchange) f = [onchange](E::State s) { onchange->Call(s); };
                return E::AddListener(sr.get(), std::move(f));
            })
        .Method(
            "Set", +[](E& e, engine::Handle<engine::ScrollRect> sr) { e.Set(sr.get()); })
        .Method("get_CurrentState", &E::CurrentState)
        .Method("SetState", &E::SetState)
        .Method("OnValueChange", &E::OnValueChange);
}

}  // namespace BF
