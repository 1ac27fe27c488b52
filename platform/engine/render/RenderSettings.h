#pragma once
// Global render settings: the active graphics tier, multi-sample
// anti-aliasing and the bloom image effect's on switch. Main thread only.
#include <cstdint>

namespace engine {

class RenderSettings {
public:
    static constexpr int32_t kTierCount = 3;  // tiers 0 (lowest) to 2

    static int32_t activeTier() noexcept;
    // A tier outside 0..2 is refused with an error; returns whether it was taken.
    static bool activeTier(int32_t tier);

    // Samples per pixel: 0 (off), 2, 4 or 8; anything else is refused.
    static int32_t antiAliasing() noexcept;
    static bool antiAliasing(int32_t samples);

    // The bloom image effect draws while this is on (on at start).
    static bool bloomEnabled() noexcept;
    static void bloomEnabled(bool on) noexcept;

    // Back to the start values (tier 2, no anti-aliasing, bloom on); tests.
    static void Reset() noexcept;
};

}  // namespace engine
