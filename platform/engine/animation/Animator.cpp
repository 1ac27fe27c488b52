#include "engine/animation/Animator.h"

#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/loop/Time.h"

namespace engine {

namespace {
const std::string kNoState;
}

bool Animator::Play(std::string_view stateName, float normalizedTime) {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name != stateName) continue;
        current_ = static_cast<int32_t>(i);
        const float n = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
        time_ = n * states[i].length;
        return true;
    }
    ReportError("Animator.Play: {0} has no state '{1}'", name(), std::string(stateName));
    return false;
}

void Animator::Rebind() {
    current_ = 0;
    time_ = 0.0f;
    ++rebinds_;
}

void Animator::Step(float seconds) {
    if (states.empty() || !std::isfinite(seconds)) return;
    time_ += seconds * speed;
}

const std::string& Animator::currentStateName() const {
    return states.empty() ? kNoState : states[static_cast<size_t>(current_)].name;
}

float Animator::normalizedTime() const noexcept {
    if (states.empty()) return 0.0f;
    const AnimatorState& s = states[static_cast<size_t>(current_)];
    if (!(s.length > 0.0f)) return 1.0f;
    const float n = time_ / s.length;
    if (s.loop) return n - std::floor(n);
    return n < 1.0f ? n : 1.0f;
}

void Animator::Update() { Step(Time::deltaTime()); }

DURU_REGISTER_TYPES(RegisterAnimator) {
    ComponentClass<Animator>(m, "OrrinEngine.Animator")
        .Base<Behaviour>()
        .Field("speed", &Animator::speed)
        .Method("Rebind", &Animator::Rebind);
}

}  // namespace engine
