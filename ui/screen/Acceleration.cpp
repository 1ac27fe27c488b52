/*
 * Moves the elements every frame first and only then, when a sample is due, reads the
 * accelerometer. The sample reaches the motion through offsetPosition, so it takes effect on the
 * next frame. Rest positions are read once, on the first run, and later positions are worked out
 * relative to them.
 */
#include "ui/screen/Acceleration.h"

#include <algorithm>
#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/input/Input.h"
#include "engine/loop/Time.h"
#include "runtime/Registry.h"

namespace BF {

engine::Vector3 Acceleration::acceleration() {
    const engine::Vector3 a = engine::Input::acceleration();
    return {a.x, a.y, 0};
}

void Acceleration::CustomUpdate() {
    if (!started_) {
        started_ = true;
        if (elements.empty()) {
            enabled(false);
            return;
        }
        for (Element& e : elements)
            if (engine::RectTransform* rt = e.trans.get()) {
                const engine::Vector2 p = rt->anchoredPosition;
                e.startPosition = {p.x, p.y, 0};
                e.offsetPosition = {0, 0};
            }
    }
    const float t = engine::Time::unscaledDeltaTime() * Speed;
    for (Element& e : elements) {
        engine::RectTransform* rt = e.trans.get();
        if (!rt) continue;
        const engine::Vector2 start{e.startPosition.x, e.startPosition.y};
        // An offset shorter than about 0.32 counts as rest: (0.3, 0) gives 0.09 and snaps back,
        // (0.4, 0) gives 0.16 and moves.
        if (e.offsetPosition.sqrMagnitude() <= 0.1f) {
            rt->anchoredPosition = start;
            continue;
        }
        // The clamp keeps a long frame from overshooting the target. With k = 0.5 and an offset of
        // 10, the distance from rest goes 0, 5, 7.5.
        const float k = std::clamp(e.Speed * t, 0.0f, 1.0f);
        const engine::Vector2 d = engine::Vector2(rt->anchoredPosition) - start;
        const engine::Vector2 next = d + (e.offsetPosition - d) * k;
        if (std::isfinite(next.x) && std::isfinite(next.y)) rt->anchoredPosition = start + next;
    }
    const float now = engine::Time::realtimeSinceStartup();
    if (last_update_time < 0 || now - last_update_time >= 0.1f) {
        // Stamped before the sample is checked, so after a bad one the old offsets stay in force
        // for another 0.1 s.
        last_update_time = now;
        const engine::Vector3 a = acceleration();
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) return;  // a bad sample is skipped
        for (Element& e : elements) e.offsetPosition = {a.x * Shaft.x, a.y * Shaft.y};
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterAcceleration) {
    using namespace BF;
    engine::ComponentClass<Acceleration>(m, "BF.Acceleration")
        .Base<engine::Behaviour>()
        .Field("Shaft", &Acceleration::Shaft)
        .Field("Speed", &Acceleration::Speed)
        .Field("last_update_time", &Acceleration::last_update_time);
}
