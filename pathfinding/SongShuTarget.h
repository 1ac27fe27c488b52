#pragma once
// SongShuTarget: an ambient squirrel that runs and jumps along a mover
// graph: it idles, picks a random other point, follows the route there
// segment by segment (walked links run, jump links leap), and rests in the
// middle of long runs. Stepped once per frame while enabled with the
// engine's frame time. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "anim/AnimatorWrappers.h"
#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "pathfinding/TargetMoveState.h"

namespace BF {

class MovePoints;
class PositionPath;
class SceneTargetSetDir;

class SongShuTarget : public CustomMonoUpdate, public TargetMoveState::ITarget {
public:
    // 0 start, 1 idle, 2 moving, 3 jumping.
    static constexpr int32_t kStart = 0, kIdle = 1, kMove = 2, kJump = 3;

    engine::Handle<MovePoints> points;
    engine::Handle<SceneTargetSetDir> target;
    int16_t startPoint = -1;      // -1: a random point
    rt::Ref<IAnimator> animator;  // made on the figure when unset
    float jumpAnimTime = 0;
    int32_t state = kStart;
    int16_t currentIndex = 0;
    float IdleMinTime = 2, IdleMaxTime = 5;
    float RunMinSpeed = 0.5f, RunMaxSpeed = 2;
    float MoveMinTime = 5, MoveMaxTime = 10;
    float JumpMinSpeed = 1, JumpMaxSpeed = 2;
    float AnimSpeedRun = 1;
    float enter_state_time = 0;
    float currentIdleTime = 0;
    std::shared_ptr<PositionPath> currentPath;
    int32_t currentPathIndex = 0;
    float rotMaxSpeed = 520;
    float zValue = 0;
    float readyJumpTime = 0, EndJumpTime = 0;
    int32_t jumpState = 0;  // 0 crouch, 1 flight, 2 landing
    float readyJump = 0.2f, endJump = 0.8f;
    std::string JumpAnim = "Run2";
    float currentJumpTime = 0;  // the flight's length
    float currentJumpDistance = 0;
    engine::Vector2 targetJumpPosition, sourceJumpPosition;
    std::string lastAnim;
    TargetMoveState moveState{this};
    float restMovetime = 0;

    // Stands on the start point and goes idle; done on the first step when
    // not called before.
    virtual void Init();
    // One frame of dt seconds (NaN or negative: none).
    virtual void Step(float dt);
    void SetPosition(float x, float y) override;
    // Whether the link a-b is jumped.
    virtual bool isJump(int32_t a, int32_t b);

protected:
    void Start() override { Init(); }
    void CustomUpdate() override;

    void GoIdle();
    void NextMove();
    void GoMove(engine::Vector2 a, engine::Vector2 b, engine::Vector2 dir, float length);
    // False (back to idle) when the jump would take no time or for ever.
    bool GoJump(engine::Vector2 a, engine::Vector2 b, engine::Vector2 dir, float length,
                float turnSpeed = 720);
    // One frame of the jump's phases; true once the landing has ended.
    bool StepJump();
    virtual void PlayAnim(const std::string& name, float speed);
    // A rest is due in the middle of a run: by default an idle.
    virtual void OnRestDue() { GoIdle(); }
    // One frame of state 3: by default the jump's phases, then the next segment.
    virtual void StepJumpState() {
        if (StepJump()) NextMove();
    }
    void TurnTo(engine::Vector2 dir, float speed);
    int32_t PointCount() const;
    bool inited_ = false;
    bool loggedPoints_ = false, loggedSpeed_ = false;
};

}  // namespace BF
