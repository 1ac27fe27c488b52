#pragma once
// A wait of a number of seconds on the application's main timer. A wait object
// serves one yield: it arms its timer and is done. Wait objects are shared by
// count between the routine and the runner, so each Create makes a new one.
#include <functional>

#include "core/tasks/IYield.h"

namespace BF {

class WaitForSeconds final : public IYield {
public:
    // Arms a one-call timer of `seconds` on the main timer that calls `action`.
    using ArmTimer = std::function<void(float seconds, std::function<void()> action)>;

    static rt::Ref<WaitForSeconds> Create(float time);

    // The main timer seam, filled by the application when it makes its main
    // timer and cleared when it releases it. Main thread only.
    static void SetMainTimer(ArmTimer arm);
    static bool HasMainTimer();

    void OnYield(std::function<void()> onEnd) override;

    float m_Seconds = 0;
};

}  // namespace BF
