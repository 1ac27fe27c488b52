#pragma once
// Reports whether a scroll view can scroll and which end it is at: `No`
// while the content fits the viewport, `Top` at the start (the top of a
// vertical view, the left end of a horizontal one, within 0.05), `Bottom`
// at the far end (within 0.05 of it), `TB` between. The state is re-read on
// each value change of the view; `onStateChange` hears changes. A missing
// scroll view or content reads `No` (logged once). Main thread only.
#include <cstdint>
#include <functional>

#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "engine/ui/controls/ScrollRect.h"

namespace BF {

class ScrollRectEvent : public engine::Behaviour {
public:
    enum class State : int32_t { No = 0, Top = 1, Bottom = 2, TB = 3 };

    engine::Handle<engine::ScrollRect> scrollRect;  // stored; its own when not set
    std::function<void(State)> onStateChange;
    State state = State::No;

    // The relay on sr's object (added when missing) with `onchange` as its
    // only listener; answers its current state.
    static State AddListener(engine::ScrollRect* sr, std::function<void(State)> onchange);
    // Watches sr (its own scroll view when none) and reports the state.
    void Set(engine::ScrollRect* sr);
    State CurrentState();
    void SetState(State s);
    void OnValueChange() { SetState(CurrentState()); }

    static constexpr float kNear = 0.05f;
    static constexpr float kFar = 0.95f;

protected:
    void Awake() override { Set(scrollRect.get()); }
    void OnDestroy() override;

private:
    void Unsubscribe();
    engine::Handle<engine::ScrollRect> watched_;
    engine::Event<engine::Vector2>::Listener listener_;
    bool logged_ = false;
};

}  // namespace BF
