// Animator controllers arrive in bundles as JSON text. Any text gives a
// controller whose states, clips and events keep the rules the reader checks
// (and which reads back equal from its own stored form), or a refusal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/log/Report.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto quiet = engine::SetReportSink([](engine::LogType, std::string_view) {});
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::AnimatorController* c = engine::AnimatorController::FromJson(text, "fuzz.controller");
    if (!c) return 0;
    Check(!c->states().empty() && c->states().size() == c->animationClips().size());
    for (const auto& s : c->states()) {
        Check(std::isfinite(s.clip.length) && s.clip.length >= 0.0f);
        for (const auto& e : s.clip.events) Check(e.time >= 0.0f && e.time <= s.clip.length && e.message);
    }
    engine::AnimatorController* again = engine::AnimatorController::FromJson(c->ToJson(), "again");
    Check(again != nullptr && again->ToJson() == c->ToJson());
    engine::Object::DestroyImmediate(again);
    engine::Object::DestroyImmediate(c);
    return 0;
}
