#pragma once
// The local epoch of server dates: timestamps from the server count from
// 1970-01-01 00:00 UTC and are shown in the local zone's standard time (no
// daylight saving). The network codec's date reader keeps it here, below the
// network layer, because the timestamp helpers of the base layer read it too.
// Defined beside those helpers (UtilityTime.cpp), which share its epoch code.
#include <cstdint>

class DateProxy {
public:
    // Ticks of 1970-01-01 00:00 UTC plus the local standard offset, fixed on
    // first use.
    static int64_t server_local_sub();
};

namespace Utility::testing {
// Forgets the local epochs fixed so far (the server one and Utility's), so the
// next use reads the local standard offset again.
void ResetLocalEpochs();
}  // namespace Utility::testing
