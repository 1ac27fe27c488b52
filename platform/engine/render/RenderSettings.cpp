/*
 * Keeps the render settings in one file-local struct that the static accessors read and write
 * directly, with no locking. The checked setters test a value before storing it, so a refused call
 * reports an error and leaves the previous setting in force.
 */
#include "engine/render/RenderSettings.h"

#include "engine/log/Report.h"

namespace engine {
namespace {
struct State {
    int32_t tier = 2;
    int32_t antiAliasing = 0;
    bool bloom = true;
};
State g_state;
}  // namespace

int32_t RenderSettings::activeTier() noexcept { return g_state.tier; }

bool RenderSettings::activeTier(int32_t tier) {
    if (tier < 0 || tier >= kTierCount) {
        ReportError("RenderSettings.activeTier: {0} is not a graphics tier (0 to 2)", tier);
        return false;
    }
    g_state.tier = tier;
    return true;
}

int32_t RenderSettings::antiAliasing() noexcept { return g_state.antiAliasing; }

bool RenderSettings::antiAliasing(int32_t samples) {
    if (samples != 0 && samples != 2 && samples != 4 && samples != 8) {
        ReportError("RenderSettings.antiAliasing: {0} samples is not 0, 2, 4 or 8", samples);
        return false;
    }
    g_state.antiAliasing = samples;
    return true;
}

bool RenderSettings::bloomEnabled() noexcept { return g_state.bloom; }
void RenderSettings::bloomEnabled(bool on) noexcept { g_state.bloom = on; }
// A fresh State takes its values from the member initializers above, so a field added there is
// reset too.
void RenderSettings::Reset() noexcept { g_state = State{}; }

}  // namespace engine
