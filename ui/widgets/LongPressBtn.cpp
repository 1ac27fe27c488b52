/*
 * Turns pointer events and frame time into press, long press and click events for two components.
 * Pointer down opens a press and clears its clock; CustomUpdate adds frame time while the press is
 * open and switches to the long-press phase at timeToTrigger. Pointer up or exit closes the press.
 * `hadLongPress` outlives the press, so that the click which follows the release can be told from
 * a short one. Listeners may run arbitrary code, so LongPressBtn checks that it is still alive
 * after its completing event.
 */
#include "ui/widgets/LongPressBtn.h"

#include <cmath>
#include <vector>

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Registry.h"
#include "ui/panels/UISystem.h"
#include "ui/panels/Waiting.h"
#include "uiinput/EventHandler.h"
#include "uiinput/InputSystem.h"

namespace BF {

namespace longpress {

// The slot is returned by reference, so assigning to it replaces the lookup for all later calls.
// The default asks for the panel manager on each call and gives null while there is no manager or
// no waiting panel.
std::function<engine::SceneObject*()>& BusyOverlayRoot() {
    static std::function<engine::SceneObject*()> slot = []() -> engine::SceneObject* {
        UISystem* ui = UISystem::instance();
        Waiting* w = ui ? ui->Waiting() : nullptr;
        return w ? w->root.get() : nullptr;
    };
    return slot;
}

// Compares names, not identity: the object hit must itself bear the root's name, so a child of the
// overlay with another name does not count. An empty slot or a null root gives false.
bool IsOverBusyOverlay(const engine::PointerEventData& e) {
    engine::SceneObject* over = e.pointerCurrentRaycast.gameObject.get();
    if (!over) return false;
    const auto& slot = BusyOverlayRoot();
    engine::SceneObject* root = slot ? slot() : nullptr;
    return root && root->name() == over->name();
}

}  // namespace longpress

// ---- LongPressBtn

void LongPressBtn::HideTips() {
    if (engine::SceneObject* t = tipsRoot.get()) t->SetActive(false);
}

// Leaves `hadLongPress` set on purpose: the release resets the press before the click arrives, and
// OnPointerClick still needs to know that a long press took place. The next pointer down clears
// it.
void LongPressBtn::ResetPress() {
    isPress = false;
    isLongPress = false;
    HideTips();
}

void LongPressBtn::OnEnable() {
    CustomMonoUpdate::OnEnable();
    // A press left open when the component was disabled must not go on counting once it is enabled
    // again.
    ResetPress();
}

void LongPressBtn::OnPointerDown(engine::PointerEventData&) {
    isPress = true;
    isLongPress = false;
    hadLongPress = false;
    pressTime = 0;
    onPointDown.Invoke();
}

void LongPressBtn::OnPointerUp(engine::PointerEventData&) {
    // Listeners run before the reset, so they can still read the state of the press that is
    // ending.
    onPointUp.Invoke();
    ResetPress();
}

void LongPressBtn::OnPointerClick(engine::PointerEventData&) {
    if (!hadLongPress) onClick.Invoke();
}

void LongPressBtn::OnPointerExit(engine::PointerEventData& e) {
    // The overlay can appear under a held pointer and cause an exit although the user has not let
    // go, so the press stays open.
    if (longpress::IsOverBusyOverlay(e)) return;
    ResetPress();
}

// With the default times the long press starts after about 0.8 s and completes about 0.5 s later,
// near 1.3 s. The frame that starts it adds nothing to `longPressTime`, so the second phase counts
// from the next frame.
void LongPressBtn::CustomUpdate() {
    if (!isPress) return;
    const float dt = TimeReal::deltaTime();
    pressTime += dt;
    if (isLongPress) {
        longPressTime += dt;
        engine::Image* tips = progressTips.get();
        // Fills in proportion to the second phase: 0.25 s of 0.5 s gives 0.5.
        if (tipsRoot.get() && tips) tips->fillAmount(longPressTime / intervalTime);
        if (longPressTime >= intervalTime) {
            // The listener may destroy this component or end the press, so the handle is tested
            // before any member is read.
            engine::Handle<LongPressBtn> self(this);
            onLongPressClick.Invoke();
            if (!self.get() || !isPress) return;
            // When the pointer up reaches this component, its own OnPointerUp closes the press and
            // the fallback below is skipped.
            SendPointerUp();
            // What lies under the pointer may not pass the pointer up on (the
            // busy overlay, another object): a press still open ends here, so
            // the long press completes once and does not fire every frame.
            if (self.get() && isPress) {
                engine::PointerEventData own;
                OnPointerUp(own);
            }
        }
    } else if (pressTime >= timeToTrigger) {
        isLongPress = true;
        hadLongPress = true;
        longPressTime = 0;
        onLongPressDown.Invoke();
        if (engine::SceneObject* t = tipsRoot.get()) t->SetActive(true);
        if (engine::Image* tips = progressTips.get()) tips->fillAmount(0);
    }
}

void LongPressBtn::SendPointerUp() {
    engine::EventSystem* es = engine::EventSystem::current();
    if (!es) return;
    engine::PointerEventData e;
    e.pointerId = InputSystem::touchCount() > 0 ? InputSystem::GetTouch(0).fingerId : -1;
    const engine::Vector3 m = InputSystem::mousePosition();
    const engine::Vector2 at{m.x, m.y};
    // Without a usable position nothing is sent; CustomUpdate then finds the press still open and
    // closes it itself.
    if (!std::isfinite(at.x) || !std::isfinite(at.y)) {
        Log::Error("LongPressBtn: pointer position is not finite; no pointer up sent");
        return;
    }
    e.position = at;
    e.pressPosition = at;
    e.button = engine::PointerEventData::InputButton::Left;
    static std::vector<engine::RaycastResult> s_results;  // main thread only
    s_results.clear();
    es->RaycastAll(e, s_results);
    // Handles: a handler may destroy objects of later hits.
    std::vector<engine::Handle<engine::SceneObject>> hits;
    hits.reserve(s_results.size());
    for (const auto& r : s_results) hits.push_back(r.gameObject);
    // Emptied before any handler runs, because a handler could lead back here and reuse the shared
    // list. The sending loop works on its own handles.
    s_results.clear();
    for (const auto& h : hits)
        if (engine::SceneObject* go = h.get())
            EventHandler::ExecuteHierarchy(go, e, engine::ExecuteEvents::pointerUpHandler());
}

// ---- LongPressEvent

void LongPressEvent::ResetFM() {
    // The curve's exceptions are logged and go no further, so a failing curve does not break the
    // press that called it.
    if (!_FM) return;
    try {
        _FM->Reset();
    } catch (const std::exception& ex) {
        Log::Error("LongPressEvent: rate curve Reset failed: {0}", std::string(ex.what()));
    } catch (...) {
        Log::Error("LongPressEvent: rate curve Reset failed");
    }
}

void LongPressEvent::SetFM(rt::Ref<IFrequencyModulator> fm) {
    _FM = std::move(fm);
    ResetFM();
}

void LongPressEvent::OnEnable() {
    CustomMonoUpdate::OnEnable();
    isPress = false;
    ResetFM();
}

void LongPressEvent::OnPointerDown(engine::PointerEventData&) {
    isPress = true;
    isLongPress = false;
    hadLongPress = false;
    pressTime = 0;
    onPointDown.Invoke();
}

void LongPressEvent::OnPointerUp(engine::PointerEventData&) {
    onPointUp.Invoke();
    // Tested before the flag is cleared, so the end of a long press is reported once: after an
    // exit has reported it, a later pointer up finds the flag false.
    if (isLongPress) onLongPressUp.Invoke();
    isPress = false;
    isLongPress = false;
}

void LongPressEvent::OnPointerClick(engine::PointerEventData&) {
    if (!hadLongPress) onClick.Invoke();
}

void LongPressEvent::OnPointerExit(engine::PointerEventData& e) {
    if (longpress::IsOverBusyOverlay(e)) return;
    // Leaving the object ends the long press for its listeners but raises no onPointUp.
    if (isLongPress) onLongPressUp.Invoke();
    isPress = false;
    isLongPress = false;
}

void LongPressEvent::CustomUpdate() {
    if (!isPress) return;
    const float dt = TimeReal::deltaTime();
    pressTime += dt;
    if (isLongPress) {
        longPressTime += dt;
        tempTime += dt;
        if (tempTime >= intervalTime) {
            // Subtracting keeps the remainder, so beats do not drift: at 0.51 s the beat fires and
            // 0.01 s counts towards the next. At most one beat fires per frame.
            tempTime -= intervalTime;
            onLongPress.Invoke();
        }
        // Every frame: skip the event's call set-up when nobody listens.
        if (onLongPressTime.GetPersistentEventCount() + onLongPressTime.GetRuntimeListenerCount() > 0)
            onLongPressTime.Invoke(longPressTime);
        if (_FM) {
            bool due = false;
            try {
                // `FMTimes` goes in by reference and the trigger passes on what the curve left
                // there. If the curve throws, `due` stays false and nothing is raised.
                due = _FM->Execute(longPressTime, FMTimes);
            } catch (const std::exception& ex) {
                Log::Error("LongPressEvent: rate curve Execute failed: {0}", std::string(ex.what()));
            } catch (...) {
                Log::Error("LongPressEvent: rate curve Execute failed");
            }
            if (due) onLongPressFMTrigger.Invoke(FMTimes);
        }
    } else if (pressTime >= timeToTrigger) {
        isLongPress = true;
        hadLongPress = true;
        longPressTime = 0;
        tempTime = 0;
        // Each long press starts with a fresh curve, before listeners hear of it.
        ResetFM();
        onLongPressDown.Invoke();
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLongPress) {
    using namespace BF;
    engine::EventClass<OnFMTrigger>(m, "BF.OnFMTrigger");
    rt::Class<IFrequencyModulator>(m, "BF.IFrequencyModulator")
        .Interface()
        .Method("Reset", &IFrequencyModulator::Reset);
    engine::ComponentClass<LongPressBtn>(m, "BF.LongPressBtn")
        .Base<engine::Behaviour>()
        .Field("timeToTrigger", &LongPressBtn::timeToTrigger)
        .Field("intervalTime", &LongPressBtn::intervalTime)
        .Field("tipsRoot", &LongPressBtn::tipsRoot)
        .Field("progressTips", &LongPressBtn::progressTips)
        .Field("onPointDown", &LongPressBtn::onPointDown)
        .Field("onPointUp", &LongPressBtn::onPointUp)
        .Field("onClick", &LongPressBtn::onClick)
        .Field("onLongPressDown", &LongPressBtn::onLongPressDown)
        .Field("onLongPressClick", &LongPressBtn::onLongPressClick)
        .Method("ResetPress", &LongPressBtn::ResetPress);
    // The two times are compile-time constants in this component, so unlike those of LongPressBtn
    // they are not registered as fields.
    engine::ComponentClass<LongPressEvent>(m, "BF.LongPressEvent")
        .Base<engine::Behaviour>()
        .Field("onPointDown", &LongPressEvent::onPointDown)
        .Field("onPointUp", &LongPressEvent::onPointUp)
        .Field("onClick", &LongPressEvent::onClick)
        .Field("onLongPressDown", &LongPressEvent::onLongPressDown)
        .Field("onLongPress", &LongPressEvent::onLongPress)
        .Field("onLongPressUp", &LongPressEvent::onLongPressUp)
        .Field("onLongPressTime", &LongPressEvent::onLongPressTime)
        .Field("onLongPressFMTrigger", &LongPressEvent::onLongPressFMTrigger)
        .Method("SetFM", &LongPressEvent::SetFM);
}
