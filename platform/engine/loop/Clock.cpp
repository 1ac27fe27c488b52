#include "engine/loop/Clock.h"

#include <chrono>

namespace engine {

int64_t RealClock::NowTicks() const {
    using namespace std::chrono;
    return duration_cast<duration<int64_t, std::ratio<1, TicksPerSecond>>>(steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace engine
