/*
 * Takes the per-frame time sample from an installed source or, without one, from the engine
 * clocks, and publishes it through atomics.
 */
#include "core/timers/TimeReal.h"

#include "core/log/Log.h"
#include "engine/loop/Time.h"

namespace BF {

namespace {
std::function<FrameTimes()>& FrameSource() {
    static std::function<FrameTimes()> source;
    return source;
}
}  // namespace

void TimeReal::SetFrameSource(std::function<FrameTimes()> source) {
    FrameSource() = std::move(source);
}

void TimeReal::Update() {
    try {
        // An empty function counts as no source, so installing one brings the engine clocks back.
        const auto& source = FrameSource();
        const FrameTimes t = source ? source()
                                    : FrameTimes{engine::Time::deltaTime(), engine::Time::smoothDeltaTime(),
                                                 engine::Time::realtimeSinceStartup()};
        s_deltaTime.store(t.deltaTime, std::memory_order_relaxed);
        s_smoothDeltaTime.store(t.smoothDeltaTime, std::memory_order_relaxed);
        s_realtimeSinceStartup.store(t.realtimeSinceStartup, std::memory_order_relaxed);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    // Outside the try block, so the date still advances when the source throws; the frame times
    // then keep their previous values.
    Now = rt::DateTime::Now();
}

}  // namespace BF
