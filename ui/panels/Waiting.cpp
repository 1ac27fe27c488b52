#include "ui/panels/Waiting.h"

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// The clock is read as float seconds: a wait that lasted WaitTime to within
// this much counts as lasted (0.9 - 0.4 reads as 0.49999997).
constexpr float kClockSlack = 1e-5f;

void SetActive(const engine::Handle<engine::SceneObject>& h, bool value) {
    if (engine::SceneObject* go = h.get()) go->SetActive(value);
}

}  // namespace

Waiting::~Waiting() { StopCheck(); }

void Waiting::StopCheck() {
    update_frame.Cannel();
    update_frame = nullptr;
}

void Waiting::Init() {
    count = 0;
    StopCheck();
    SetActive(root, false);
    SetActive(show, false);
}

void Waiting::Show() {
    ++count;
    last_show_time = TimeReal::realtimeSinceStartup();
    if (count != 1) return;
    SetActive(root, true);
    SetActive(show, false);
    if (update_frame) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        // No frame callbacks (a tool or a test without them): the indicator
        // would never come, so it shows at once.
        Log::Warning("Waiting.Show: no frame-callback manager, the indicator shows at once");
        SetActive(show, true);
        return;
    }
    // Cancelled by StopCheck before this object goes away.
    update_frame = mgr->AddUpdate([this]() -> bool {
        if (TimeReal::realtimeSinceStartup() - last_show_time + kClockSlack < WaitTime) return true;
        update_frame = nullptr;
        SetActive(show, true);
        return false;
    });
}

void Waiting::HideCount(int32_t n) {
    // A negative n would open waits that nothing closes, and the overlay
    // would stay up for good.
    if (n < 0) {
        Log::Error("Waiting.HideCount: {0} waits cannot be closed; nothing changed", n);
        return;
    }
    count -= n;
    if (count > 0) return;
    if (count < 0) {
        Log::Error("Waiting count:{0}", count);
        count = 0;
    }
    StopCheck();
    SetActive(root, false);
    SetActive(show, false);
}

DURU_REGISTER_TYPES(RegisterWaiting) {
    rt::Class<Waiting>(m, "BF.Waiting")
        .Serializable()
        .Field("WaitTime", &Waiting::WaitTime)
        .Field("root", &Waiting::root)
        .Field("show", &Waiting::show)
        .Method("Init", &Waiting::Init)
        .Method("Show", &Waiting::Show)
        .Method("Hide", &Waiting::Hide)
        .Method("HideCount", &Waiting::HideCount)
        .Field("count", &Waiting::count).Attr<rt::NonSerializedAttribute>();
}

}  // namespace BF
