/*
 * Starts a path tween whose setter writes each sampled point to the target's 3D anchored position;
 * a dead target ends the call before a tween is made.
 */
#include "core/util/UtilityDOPath.h"

#include "core/log/Log.h"

namespace Utility {

engine::Tween DOPath(engine::RectTransform* target, std::vector<engine::Vector3> path, float duration,
                     engine::PathType pathType, engine::Ease easeTpye, engine::PathMode pathMode, int resolution,
                     engine::Color) {
    if (!engine::IsAlive(target)) {
        Log::Error("Utility.DOPath: no target");
        return {};
    }
    if (resolution < 2) resolution = 1;
    // The setter keeps a handle instead of the raw pointer, so a step that runs after the rect
    // transform is gone finds null and writes nothing.
    engine::Handle<engine::RectTransform> weak(target);
    engine::Tween t = engine::TweenDriver::Path(
        [weak](engine::Vector3 v) {
            if (engine::RectTransform* rt = weak.get()) rt->anchoredPosition3D(v);
        },
        std::move(path), duration, pathType, pathMode, resolution);
    // Physics bodies are not driven by tweens here, so there is nothing to unmark.
    return t.SetTarget(target).SetEase(easeTpye).SetUpdate(engine::UpdateType::Normal, false);
}

}  // namespace Utility
