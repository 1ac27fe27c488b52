#pragma once
// XianHeTarget: an ambient crane that stands, takes off and flies between
// the stand and fly points of a FlyPoints set. It drives the engine
// animator's state machine directly: the integer "StateID" (1 stand, 2 fly)
// and the trigger "Idle02"; the take-off animation's events "OnBeginFly" and
// "OnBeginDrop" start the flight. Stepped once per frame while enabled with
// TimeReal's frame time. Main thread only.
#include <cstdint>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/animation/Animator.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "pathfinding/FlyPoints.h"
#include "pathfinding/TargetMoveState.h"

namespace BF {

class SceneTargetSetDir;

class XianHeTarget : public CustomMonoUpdate, public TargetMoveState::ITarget {
public:
    // 1 idle, 2 flying, 3 second idle, 4 waiting for the take-off.
    static constexpr int32_t kIdle = 1, kFly = 2, kIdle02 = 3, kTakeOff = 4;

    engine::Handle<FlyPoints> points;
    engine::Handle<SceneTargetSetDir> target;
    engine::Handle<engine::Animator> animator;  // found among the children when unset
    float idleMinTime = 2, idleMaxTime = 5;
    float flyMinSpeed = 0.2f, flyMaxSpeed = 1;
    int32_t idle02 = 50;
    float zValue = -800;
    int32_t state = 0;
    float enter_state_time = 0;
    float currentIdleTime = 0;
    const FlyPoints::Point* current = nullptr;
    bool isLastMoveEnd = false;  // the current goal is a fly point
    bool landing = false;        // "StateID" went back to 1 before the end
    TargetMoveState moveState{this};

    void Init();
    void Step(float dt);
    void SetPosition(float x, float y) override;
    // The take-off animation's events.
    void OnBeginFly() { state = kFly; }
    void OnBeginDrop() { state = kFly; }

    const engine::MessageTable* messageTable() const override;

protected:
    void Start() override { Init(); }
    void CustomUpdate() override;

private:
    void GoIdle();
    void GoIdle2();
    // False (standing again) when no speed is drawn.
    bool GoMove(const FlyPoints::Point* point);
    void SetStateID(int32_t id);
    bool inited_ = false, loggedPoints_ = false, loggedSpeed_ = false, loggedAnimator_ = false;
};

}  // namespace BF
