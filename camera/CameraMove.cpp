/*
 * Moves a transform towards a goal in x and y. SetPosition stores the goal and clears isDone, or
 * jumps through SetNow in immediate mode; LateUpdate then covers part of the remaining way per
 * call until it is within maxMoveDistance and snaps to the goal.
 */
#include "camera/CameraMove.h"

#include <algorithm>

#include "engine/objects/Transform.h"

namespace BF {

void CameraMove::SetPosition(engine::Vector2 position) {
    if (model == MoveMode::Immediate) {
        SetNow(position);
        return;
    }
    // Compares with the last goal, not with where the transform is, so tiny goal changes don't
    // restart a finished move.
    if (engine::Vector2::Distance(currentPosition, position) <= threshold) return;
    currentPosition = position;
    isDone = false;
}

void CameraMove::SetNow(engine::Vector2 position) {
    currentPosition = position;
    if (engine::Transform* t = transform.get()) t->position({position.x, position.y, zValue});
    isDone = true;
}

bool CameraMove::LateUpdate(float deltaTime) {
    engine::Transform* moved = transform.get();
    if (isDone || !moved) return false;
    const engine::Vector3 p = moved->position();
    const engine::Vector2 now{p.x, p.y};
    if (engine::Vector2::Distance(now, currentPosition) <= maxMoveDistance) {
        moved->position({currentPosition.x, currentPosition.y, zValue});
        isDone = true;
        return true;
    }
    // A fraction of the remaining way, so the move slows towards the goal. With speed 0.3 a frame
    // of 1/60 s covers about 5.6 % and a long one at most 11.1 %; a larger speed value moves
    // slower, and 0 or less jumps.
    const float t = speed > 0 ? std::clamp(std::min(maxDeltaTime, deltaTime) / speed, 0.f, 1.f) : 1.f;
    const engine::Vector2 next = engine::Vector2::Lerp(now, currentPosition, t);
    moved->position({next.x, next.y, zValue});
    return true;
}

}  // namespace BF
