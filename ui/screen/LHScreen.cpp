/*
 * Passes the device's notch state and landscape side to every enabled switcher. Instances enter
 * the shared list in OnEnable and leave it in OnDisable; the first one in starts the late callback
 * and the last one out cancels it. OnUpdate compares fresh answers with the shared flags and calls
 * UpdateData on the instances only when one differs. The subclasses merely map the two flags to a
 * state number.
 */
#include "ui/screen/LHScreen.h"

#include <algorithm>
#include <exception>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Application.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "ui/screen/iPhoneX.h"

namespace BF {

void LHScreen::OnEnable() {
    isSetStart = false;
    // Applies the last shared answers, not a fresh reading; if they are out of date, the next
    // OnUpdate corrects this instance along with the others.
    UpdateData(is_iPhoneX, is_left);
    // The state change runs callers' code, which may have disabled this again
    // (or disabled and enabled it, which listed it already).
    if (!isActiveAndEnabled()) return;
    if (std::none_of(lists.begin(), lists.end(),
                     [this](const engine::Handle<LHScreen>& h) { return h.get() == this; }))
        lists.emplace_back(this);
    if (!late_update_frame || !frameOwner_.IsCurrent()) {  // a handle of an earlier manager is stale
        const auto& timers = TimerMgrObj::Instance();
        if (!timers) {
            Log::Error("LHScreen: no frame-callback manager, notch changes are not followed");
            return;
        }
        late_update_frame = timers->AddLateUpdate(0, [] { return OnUpdate(); });
        frameOwner_.Issued();
    }
}

// Handles whose object is gone are dropped in the same pass, so they cannot keep the list from
// becoming empty and the callback from being cancelled.
void LHScreen::OnDisable() {
    std::erase_if(lists, [this](const engine::Handle<LHScreen>& h) { return !h || h.get() == this; });
    if (lists.empty()) frameOwner_.Cancel(late_update_frame);
}

bool LHScreen::OnUpdate() {
    const bool notched = iPhoneX::isPhoneX(), left = iPhoneX::isLeftPhoneX();
    if (notched == is_iPhoneX && left == is_left) return true;
    // Both flags are stored before anyone is told. An instance enabled during the loop is missing
    // from the copy, but its own OnEnable already reads the new values.
    is_iPhoneX = notched;
    is_left = left;
    // A copy: an instance's states may enable or disable others.
    const std::vector<engine::Handle<LHScreen>> now = lists;
    for (const auto& h : now) {
        LHScreen* s = h.get();
        if (!s || !s->isActiveAndEnabled()) continue;  // gone or disabled by an earlier one's change
        // Caught per instance, so one that throws neither keeps the rest from switching nor lets
        // the exception out of the frame callback.
        try {
            s->UpdateData(notched, left);
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Error("LHScreen.UpdateData: an unknown exception");
        }
    }
    return true;
}

// Puts the shared state back to its start: no instances, no callback, no notch. Instances still
// enabled are not listed again until their next OnEnable.
void LHScreen::ResetStatics() {
    lists.clear();
    frameOwner_.Cancel(late_update_frame);
    is_iPhoneX = is_left = false;
}

void iPhoneXLR::UpdateData(bool isIPhoneX, bool isLeft) {
    // The side counts only with a notch: notched left gives 1, notched right 2, and no notch gives
    // 0 on either side.
    SetCurrentState(isIPhoneX ? (isLeft ? 1 : 2) : 0, true);
}

void iPhoneXSR::UpdateData(bool isIPhoneX, bool) {
    CurrentState(isIPhoneX ? 1 : 0);
}

void IPhoneXOverlay::Start() {
    if (engine::Application::isPlaying()) engine::Object::DontDestroyOnLoad(sceneObject());
}

void IPhoneXOverlay::Update() {
    const engine::Vector3 scale = isRightLandscape ? engine::Vector3(-1, 1, 1) : engine::Vector3(1, 1, 1);
    // A negative x scale mirrors the overlay. It is written only when it differs, yet checked
    // every frame, so a scale set elsewhere does not last.
    if (transform()->localScale() != scale) transform()->localScale(scale);
}

void IPhoneXOverlay::OnDestroy() {
    // A later overlay may have replaced this one in Awake; its entry must survive the older one's
    // destruction.
    if (instance.get() == this) instance = nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLHScreen) {
    using namespace BF;
    engine::ComponentClass<LHScreen>(m, "BF.LHScreen")
        .Base<CustomState>()
        .Method("UpdateData", &LHScreen::UpdateData);
    engine::ComponentClass<iPhoneXLR>(m, "BF.iPhoneXLR").Base<LHScreen>();
    engine::ComponentClass<iPhoneXSR>(m, "BF.iPhoneXSR").Base<LHScreen>();
    using O = IPhoneXOverlay;
    engine::ComponentClass<O>(m, "BF.IPhoneXOverlay")
        .Base<engine::Behaviour>()
        .Field("landscapeOverlay", &O::landscapeOverlay)
        .Field("portraitOvelay", &O::portraitOvelay)
        .Field("showFrame", &O::showFrame)
        .Field("showSafeArea", &O::showSafeArea)
        .Field("showDangerArea", &O::showDangerArea)
        .Field("isRightLandscape", &O::isRightLandscape)
        .Field("frameColor", &O::frameColor)
        .Field("safeColor", &O::safeColor)
        .Field("dangerColor", &O::dangerColor);
}
