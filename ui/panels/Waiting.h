#pragma once
// The counted busy overlay of the UI root. Every wait the user sits through
// (a panel loading, a request expecting its reply, the start-up update check)
// opens one with Show and closes it with Hide. While any is open the root is
// shown at once; the busy indicator under it shows only once the latest wait
// has lasted WaitTime, so short waits show no indicator. Closing more waits
// than were opened is logged and counts as closing all of them. The panel
// manager owns the one instance (stored with it: root, show, WaitTime).
// Registered "BF.Waiting". Main thread only.
#include <cstdint>

#include "core/timers/TimerFrame.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Object.h"

namespace BF {

class Waiting final : public rt::Instance {
public:
    Waiting() = default;
    ~Waiting() override;
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

    int32_t count = 0;
    float WaitTime = 0.5f;
    engine::Handle<engine::SceneObject> root;  // the overlay
    engine::Handle<engine::SceneObject> show;  // the busy indicator under it
    float last_show_time = 0.0f;
    TimerFrame::Handle update_frame;  // the delay check while it runs

    // Count 0, no delay check, root and indicator hidden.
    void Init();
    // Opens one wait; each one restarts the indicator's delay.
    void Show();
    // Closes one wait.
    void Hide() { HideCount(1); }
    // Closes n waits. Reaching 0 hides the overlay; going below 0 logs
    // "Waiting count:{0}" with the count reached and then acts as reaching 0.
    // A negative n is refused with an error line and changes nothing.
    void HideCount(int32_t n);

private:
    void StopCheck();
};

}  // namespace BF
