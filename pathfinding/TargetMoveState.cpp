/*
 * Moves a target along a straight line by working out its place from the source and the elapsed
 * time on each update.
 */
#include "pathfinding/TargetMoveState.h"

namespace BF {

void TargetMoveState::MoveTo(float dist, engine::Vector2 from, engine::Vector2 to, engine::Vector2 heading,
                             float speed) {
    distance = dist;
    source = from;
    target = to;
    dir = heading;
    moveSpeed = speed;
    currentTime = 0;
}

bool TargetMoveState::Update(float delta) {
    if (moveTotalTime < 0) moveTotalTime = 0;
    moveTotalTime += delta;
    currentTime += delta;
    // The target is put on the exact end point, so overshoot is cut off.
    if (distance <= currentTime * moveSpeed) {
        if (target_ != nullptr) target_->SetPosition(target);
        return true;
    }
    if (target_ != nullptr) target_->SetPosition(source + currentTime * moveSpeed * dir);
    return false;
}

}  // namespace BF
