/*
 * Creates and drops the single shared manager, guarded by a flag.
 */
#include "core/timers/MainTimer.h"

namespace BF {

void MainTimer::CreateInstance() {
    if (IsCreate) return;
    IsCreate = true;
    sInstance = std::make_shared<MainTimer>();
}

void MainTimer::ReleaseInstance() {
    // The local keeps the manager alive while Release runs.
    if (std::shared_ptr<MainTimer> instance = std::move(sInstance)) instance->Release();
    sInstance.reset();
    IsCreate = false;
}

}  // namespace BF
