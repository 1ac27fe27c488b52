#pragma once
// Press-and-hold components. LongPressBtn is a hold-to-confirm button: held
// timeToTrigger seconds it starts the long press and shows a filling tips
// image, held intervalTime more it fires onLongPressClick once and ends the
// press. LongPressEvent repeats while held: a beat every 0.5 s, the running
// hold time every frame and an optional rate curve. A click after a long press
// is not a click. Leaving the object ends the press, except when the pointer
// is now over the busy overlay. Main thread only.
#include <cstdint>
#include <functional>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/objects/Event.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/events/ExecuteEvents.h"
#include "ui/widgets/IFrequencyModulator.h"

namespace BF {

namespace longpress {
// The busy overlay's root; by default the panel manager's. Replaceable.
std::function<engine::SceneObject*()>& BusyOverlayRoot();
// Whether the object under the pointer has the busy overlay root's name.
bool IsOverBusyOverlay(const engine::PointerEventData& e);
}  // namespace longpress

class LongPressBtn : public CustomMonoUpdate,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IPointerClickHandler,
                     public engine::IPointerExitHandler {
public:
    float timeToTrigger = 0.8f;
    float intervalTime = 0.5f;
    engine::Handle<engine::SceneObject> tipsRoot;
    engine::Handle<engine::Image> progressTips;
    engine::Event<> onPointDown, onPointUp, onClick, onLongPressDown, onLongPressClick;

    bool isPress = false, isLongPress = false, hadLongPress = false;
    float pressTime = 0, longPressTime = 0;

    // Ends the press and hides the tips.
    void ResetPress();

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;
    void OnPointerExit(engine::PointerEventData& e) override;

protected:
    void OnEnable() override;
    void CustomUpdate() override;

private:
    void HideTips();
    // Sends a pointer up to what lies under the pointer now.
    void SendPointerUp();
};

class LongPressEvent : public CustomMonoUpdate,
                       public engine::IPointerDownHandler,
                       public engine::IPointerUpHandler,
                       public engine::IPointerClickHandler,
                       public engine::IPointerExitHandler {
public:
    static constexpr float timeToTrigger = 0.8f;
    static constexpr float intervalTime = 0.5f;
    using OnLongPressTime = engine::Event<float>;
    using OnFMTrigger = BF::OnFMTrigger;

    engine::Event<> onPointDown, onPointUp, onClick, onLongPressDown, onLongPress, onLongPressUp;
    OnLongPressTime onLongPressTime;
    OnFMTrigger onLongPressFMTrigger;
    rt::Ref<IFrequencyModulator> _FM;
    int32_t FMTimes = 0;

    bool isPress = false, isLongPress = false, hadLongPress = false;
    float pressTime = 0, longPressTime = 0, tempTime = 0;

    // Stores the rate curve and resets it.
    void SetFM(rt::Ref<IFrequencyModulator> fm);

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;
    void OnPointerExit(engine::PointerEventData& e) override;

protected:
    void OnEnable() override;
    void CustomUpdate() override;

private:
    void ResetFM();
};

}  // namespace BF
