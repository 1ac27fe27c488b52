#pragma once
// The path tween of UI elements.
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/RectTransform.h"
#include "engine/tween/Tween.h"

namespace Utility {

// Moves `target`'s 3D anchored position along `path` in `duration` seconds
// (engine::TweenDriver::Path): the rect transform is the tween's target, so
// the tween dies with it, and it advances in the normal update group on
// scaled time. A resolution below 2 becomes 1. `gizmoColor` is not used.
// A null target is logged and gives an inactive tween.
engine::Tween DOPath(engine::RectTransform* target, std::vector<engine::Vector3> path, float duration,
                     engine::PathType pathType = engine::PathType::Linear,
                     engine::Ease easeTpye = engine::DefaultEase,
                     engine::PathMode pathMode = engine::PathMode::Full3D, int resolution = 10,
                     engine::Color gizmoColor = engine::Color(1.0f, 1.0f, 1.0f, 1.0f));

}  // namespace Utility
