/*
 * Steps a figure through idle, run and jump states, one frame at a time. When an idle runs out,
 * Step finds a route if there is none, and NextMove starts its next segment: runs are timed by
 * moveState, jumps by StepJump. Both place the figure through SetPosition, while turning goes to
 * target. The states share enter_state_time, so entering one resets it.
 */
#include "pathfinding/SongShuTarget.h"

#include <cmath>
#include <stdexcept>

#include "core/geometry/UtilityGeometry.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "pathfinding/MovePoints.h"
#include "pathfinding/PositionPath.h"
#include "pathfinding/SceneTargetSetDir.h"
#include "runtime/Builder.h"

namespace BF {

int32_t SongShuTarget::PointCount() const {
    MovePoints* mp = points.get();
    return mp ? int32_t(mp->points.size()) : 0;
}

// Only the first call does the work. zValue has to be read before SetPosition, which writes it
// back as the depth; in the other order the figure would drop to z 0.
void SongShuTarget::Init() {
    if (inited_) return;
    inited_ = true;
    zValue = transform()->position().z;
    if (SceneTargetSetDir* t = target.get()) t->SetAngle(float(engine::Random::Range(0, 359)));
    const int32_t n = PointCount();
    if (n > 0) {
        int32_t index = startPoint;
        if (index < 0 || index >= n) index = engine::Random::Range(0, n);
        const engine::Vector3 p = points->points[size_t(index)];
        SetPosition(p.x, p.y);
        currentIndex = int16_t(index);
    }
    if (!animator) animator = AnimatorFactory::Create(sceneObject());
    animator->baseAnimName("Idle01");
    jumpAnimTime = animator->GetAnimTime(JumpAnim);
    state = kStart;
}

void SongShuTarget::SetPosition(float x, float y) {
    transform()->position({x, y, zValue});
}

bool SongShuTarget::isJump(int32_t a, int32_t b) {
    MovePoints* mp = points.get();
    if (!mp) return false;
    try {
        return mp->GetLink(a, b).isJump;
    } catch (const std::out_of_range&) {
        return false;  // the route came from the links; a link removed since is walked
    }
}

// A jump clip restarts even right after another jump; other clips fade in only when the name
// changes, so a run over several segments keeps its cycle and just takes the new speed. A speed of
// zero or below, or NaN, becomes 1.
void SongShuTarget::PlayAnim(const std::string& name, float speed) {
    animator->animSpeed(speed > 0 ? speed : 1);
    if (name == JumpAnim || name != lastAnim) animator->CrossFade(name, 0.1f, nullptr);
    lastAnim = name;
}

void SongShuTarget::TurnTo(engine::Vector2 dir, float speed) {
    if (dir == engine::Vector2::zero()) return;  // no direction, no heading
    if (SceneTargetSetDir* t = target.get()) t->RotTo(Utility::Angle(dir), speed);
}

void SongShuTarget::GoIdle() {
    state = kIdle;
    enter_state_time = 0;
    currentIdleTime = engine::Random::Range(IdleMinTime, IdleMaxTime);
    PlayAnim("Idle01", 1);
}

// Segment i joins points i and i + 1, so points must hold one more entry than lengths.
// currentIndex is set to the segment's end before the figure gets there, ready to be the start of
// the next route.
void SongShuTarget::NextMove() {
    MovePoints* mp = points.get();
    while (mp && currentPath && currentPathIndex < int32_t(currentPath->lengths.size())) {
        const size_t i = size_t(currentPathIndex++);
        const int32_t a = currentPath->points[i]->index, b = currentPath->points[i + 1]->index;
        const engine::Vector2 pa(currentPath->points[i]->position), pb(currentPath->points[i + 1]->position);
        const float length = currentPath->lengths[i];
        currentIndex = int16_t(b);
        if (!(length > 0)) {
            SetPosition(pb.x, pb.y);  // a segment of no length: already there
            continue;
        }
        if (isJump(a, b))
            GoJump(pa, pb, currentPath->dirs[i], length);
        else
            GoMove(pa, pb, currentPath->dirs[i], length);
        return;
    }
    // Dropping the route and zeroing the run time makes the next idle choose a new route instead
    // of resuming a finished run.
    currentPath = nullptr;
    moveState.moveTotalTime = 0;
    GoIdle();
}

void SongShuTarget::GoMove(engine::Vector2 a, engine::Vector2 b, engine::Vector2 dir, float length) {
    const float speed = engine::Random::Range(RunMinSpeed, RunMaxSpeed);
    // The negated test also catches NaN. At zero or negative speed the run would never reach its
    // end. loggedSpeed_ is shared with GoJump, so one error line serves both.
    if (!(speed > 0) || !std::isfinite(speed)) {
        if (!loggedSpeed_)
            Log::Error("SongShuTarget: run speed {0} is not a positive number, it idles", speed);
        loggedSpeed_ = true;
        currentPath = nullptr;
        GoIdle();
        return;
    }
    state = kMove;
    enter_state_time = 0;
    moveState.MoveTo(length, a, b, dir, speed);
    PlayAnim("Run", moveState.moveSpeed / AnimSpeedRun);
    TurnTo(dir, rotMaxSpeed);
}

// T is the whole jump's time. For length 3 at speeds 1 and 2 it lies between 3 and 1.5; with T = 2
// and the default 0.2 and 0.8, the crouch takes 0.4, the flight 1.2 and the landing 0.4.
bool SongShuTarget::GoJump(engine::Vector2 a, engine::Vector2 b, engine::Vector2 dir, float length,
                           float turnSpeed) {
    const float T = engine::Random::Range(length / JumpMinSpeed, length / JumpMaxSpeed);
    if (!(T > 0) || !std::isfinite(T)) {
        if (!loggedSpeed_)
            Log::Error("SongShuTarget: jump speeds {0}..{1} give no jump time, it idles", JumpMinSpeed,
                       JumpMaxSpeed);
        loggedSpeed_ = true;
        currentPath = nullptr;
        GoIdle();
        return false;
    }
    state = kJump;
    enter_state_time = 0;
    // Fits the clip to the jump: a 1 second clip with T = 2 plays at half speed.
    PlayAnim(JumpAnim, jumpAnimTime / T);
    jumpState = 0;
    readyJumpTime = T * readyJump;
    EndJumpTime = T * (1 - endJump);
    currentJumpTime = T * (endJump - readyJump);
    currentJumpDistance = length;
    sourceJumpPosition = a;
    targetJumpPosition = b;
    TurnTo(dir, turnSpeed);
    return true;
}

// Leaving the crouch or the flight subtracts its length, so spare time counts toward the next
// phase: 0.5 seconds into a crouch of 0.4 starts the flight at 0.1. One long frame can pass
// through all three.
bool SongShuTarget::StepJump() {
    if (jumpState == 0 && enter_state_time >= readyJumpTime) {
        enter_state_time -= readyJumpTime;
        jumpState = 1;
    }
    if (jumpState == 1) {
        const float f = enter_state_time / currentJumpTime;
        if (f >= 1) {
            SetPosition(targetJumpPosition.x, targetJumpPosition.y);
            enter_state_time -= currentJumpTime;
            jumpState = 2;
        } else {
            const engine::Vector2 p = sourceJumpPosition + (targetJumpPosition - sourceJumpPosition) * f;
            SetPosition(p.x, p.y);
        }
    }
    return jumpState == 2 && enter_state_time >= EndJumpTime;
}

void SongShuTarget::CustomUpdate() {
    Step(engine::Time::deltaTime());
}

void SongShuTarget::Step(float dt) {
    Init();
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    enter_state_time += dt;
    switch (state) {
        case kStart:
            GoIdle();
            break;
        case kIdle: {
            if (enter_state_time < currentIdleTime) break;
            if (!currentPath) {
                const int32_t n = PointCount();
                if (n < 2) {
                    if (!loggedPoints_) Log::Error("SongShuTarget: {0} points, it needs two to move", n);
                    loggedPoints_ = true;
                    GoIdle();
                    break;
                }
                // A uniformly chosen point other than the current one.
                int32_t other = engine::Random::Range(0, n - 1);
                // Shifts the draw past the current point: with 5 points and currentIndex 2, draws
                // 0 and 1 stand, while 2 and 3 become 3 and 4.
                if (other >= currentIndex) ++other;
                currentPath = points->FindPath(currentIndex, other);
                if (!currentPath) {  // no route: another try after the next idle
                    GoIdle();
                    break;
                }
                currentPathIndex = 0;
            }
            // After a rest in mid-route the run time is above zero and moveState still holds the
            // segment and its elapsed time, so the run goes on where it stopped. NextMove here
            // would skip the rest of that segment.
            if (moveState.moveTotalTime > 0) {
                moveState.moveTotalTime = 0;
                restMovetime = engine::Random::Range(MoveMinTime, MoveMaxTime);
                state = kMove;
                enter_state_time = 0;
                PlayAnim("Run", moveState.moveSpeed / AnimSpeedRun);
            } else {
                NextMove();
            }
            break;
        }
        case kMove:
            // MoveTo leaves moveTotalTime alone, so running time adds up over segments and a rest
            // can fall due inside one; jumps add nothing.
            if (moveState.moveTotalTime >= restMovetime) {
                OnRestDue();  // a rest in the middle of the route
            } else if (moveState.Update(dt)) {
                NextMove();
            }
            break;
        case kJump:
            StepJumpState();
            break;
        default:
            break;
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSongShuTarget) {
    using namespace BF;
    // Init and Step are virtual, so calls through these member pointers reach a subclass's
    // override.
    engine::ComponentClass<SongShuTarget>(m, "BF.SongShuTarget")
        .Base<engine::Behaviour>()
        .Field("points", &SongShuTarget::points)
        .Field("target", &SongShuTarget::target)
        .Field("startPoint", &SongShuTarget::startPoint)
        .Field("state", &SongShuTarget::state)
        .Field("currentIndex", &SongShuTarget::currentIndex)
        .Field("IdleMinTime", &SongShuTarget::IdleMinTime)
        .Field("IdleMaxTime", &SongShuTarget::IdleMaxTime)
        .Field("RunMinSpeed", &SongShuTarget::RunMinSpeed)
        .Field("RunMaxSpeed", &SongShuTarget::RunMaxSpeed)
        .Field("MoveMinTime", &SongShuTarget::MoveMinTime)
        .Field("MoveMaxTime", &SongShuTarget::MoveMaxTime)
        .Field("JumpMinSpeed", &SongShuTarget::JumpMinSpeed)
        .Field("JumpMaxSpeed", &SongShuTarget::JumpMaxSpeed)
        .Field("AnimSpeedRun", &SongShuTarget::AnimSpeedRun)
        .Field("rotMaxSpeed", &SongShuTarget::rotMaxSpeed)
        .Field("readyJump", &SongShuTarget::readyJump)
        .Field("endJump", &SongShuTarget::endJump)
        .Field("JumpAnim", &SongShuTarget::JumpAnim)
        .Method("Init", &SongShuTarget::Init)
        .Method("Step", &SongShuTarget::Step);
}
