#include "core/tasks/WaitForSeconds.h"

#include "core/log/Log.h"

namespace BF {

namespace {
WaitForSeconds::ArmTimer& MainTimerSlot() {
    static WaitForSeconds::ArmTimer slot;
    return slot;
}
}  // namespace

rt::Ref<WaitForSeconds> WaitForSeconds::Create(float time) {
    auto w = rt::MakeRef<WaitForSeconds>();
    w->m_Seconds = time;
    return w;
}

void WaitForSeconds::SetMainTimer(ArmTimer arm) {
    MainTimerSlot() = std::move(arm);
}

bool WaitForSeconds::HasMainTimer() {
    return static_cast<bool>(MainTimerSlot());
}

void WaitForSeconds::OnYield(std::function<void()> onEnd) {
    auto& arm = MainTimerSlot();
    if (!arm) {
        // Without a main timer the wait cannot end; the task goes on next Update.
        Log::Error("WaitForSeconds: no main timer!");
        onEnd();
        return;
    }
    arm(m_Seconds, std::move(onEnd));
}

}  // namespace BF
