#pragma once
// TargetMoveState: a timed straight-line move of one target from a source
// point toward a target point at a fixed speed (main thread).
#include "engine/math/Vector.h"

namespace BF {

class TargetMoveState {
public:
    // What is moved.
    class ITarget {
    public:
        virtual ~ITarget() = default;
        virtual void SetPosition(float x, float y) = 0;
        virtual void SetPosition(engine::Vector2 point) { SetPosition(point.x, point.y); }
    };

    explicit TargetMoveState(ITarget* target) : target_(target) {}

    // Starts a move of `distance` along `dir` from `source`, ending at `target`.
    void MoveTo(float distance, engine::Vector2 source, engine::Vector2 target, engine::Vector2 dir,
                float moveSpeed);
    // The time the move still needs (negative once it is over).
    float leftTime() const { return distance / moveSpeed - currentTime; }
    // Advances the move by delta; true once the target stands on the end.
    bool Update(float delta);

    float distance = 0;
    engine::Vector2 source;
    engine::Vector2 target;
    engine::Vector2 dir;
    float moveSpeed = 0;
    float currentTime = 0;
    float moveTotalTime = -1;  // the time moved so far over every move; -1 before the first

private:
    ITarget* target_;
};

}  // namespace BF
