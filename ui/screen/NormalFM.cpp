/*
 * Turns a growing press time into repeat events by adding up the time passed between calls. Both
 * classes share one built-in rule; FMDelegate uses it only when neither of its hooks is set. Reset
 * has to come before a new press, because each step is measured from the last input time.
 */
#include "ui/screen/NormalFM.h"

#include <cmath>
#include <exception>
#include <string>

#include "core/log/Log.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// Reports one event at most and keeps only the fraction: a time of 2.5 gives times 1 and leaves
// 0.5.
bool NormalRule(float& time, int32_t& times) {
    if (time >= 1.0f) {
        times = 1;
        time = std::fmod(time, 1.0f);
        return true;
    }
    times = 0;
    return false;
}

// Callers copy the boxes back even after a failure, so whatever a hook wrote before throwing still
// counts.
template <class F>
bool Guarded(const char* what, F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        Log::Error("FMDelegate.{0} failed: {1}", std::string(what), std::string(e.what()));
    } catch (...) {
        Log::Error("FMDelegate.{0} failed", std::string(what));
    }
    return false;
}

}  // namespace

void NormalFM::Reset() {
    time = 0;
    lastInputTime = 0;
}

bool NormalFM::Execute(float inputTime, int32_t& times) {
    // inputTime is a running total, not a step, so the previous value is subtracted.
    time += inputTime - lastInputTime;
    lastInputTime = inputTime;
    return OnExecute(inputTime, time, times);
}

bool NormalFM::OnExecute(float, float& t, int32_t& times) {
    return NormalRule(t, times);
}

void FMDelegate::Reset() {
    time = 0;
    lastInputTime = 0;
}

bool FMDelegate::Execute(float inputTime, int32_t& times) {
    // This hook wins over onExecute and bypasses the accumulator: time and lastInputTime stay as
    // they were.
    if (execute) {
        intValue->value = 0;
        // Calling a copy lets the hook replace or clear the field while it runs.
        auto fn = execute;
        bool r = Guarded("execute", [&] { return fn(inputTime, intValue); });
        times = intValue->value;
        return r;
    }
    time += inputTime - lastInputTime;
    lastInputTime = inputTime;
    if (onExecute) {
        // The box carries the accumulated time in and the hook's remainder out; a hook that never
        // lowers it sees it keep growing.
        floatValue->value = time;
        intValue->value = 0;
        auto fn = onExecute;
        bool r = Guarded("onExecute", [&] { return fn(inputTime, floatValue, intValue); });
        time = floatValue->value;
        times = intValue->value;
        return r;
    }
    return NormalRule(time, times);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterFrequencyModulators) {
    using namespace BF;
    rt::Class<NormalFM>(m, "BF.NormalFM")
        .Base<IFrequencyModulator>()
        .Field("time", &NormalFM::time)
        .Field("lastInputTime", &NormalFM::lastInputTime)
        .Method("Reset", &NormalFM::Reset);
    rt::Class<FMDelegate>(m, "BF.FMDelegate")
        .Base<IFrequencyModulator>()
        .Field("time", &FMDelegate::time)
        .Field("lastInputTime", &FMDelegate::lastInputTime)
        .Method("Reset", &FMDelegate::Reset);
}
