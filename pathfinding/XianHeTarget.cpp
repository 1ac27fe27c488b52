/*
 * Drives an ambient bird through standing, a second idle, take-off and flight. Step runs a small
 * state machine: when an idle time is over it either plays the second idle or calls GoMove, which
 * loads moveState with a straight flight to the next point. That flight does not advance until an
 * animation event, delivered through messageTable, switches the state to kFly. On arrival the bird
 * flies on from a point of type 1 and stands at one of another type.
 */
#include "pathfinding/XianHeTarget.h"

#include <cmath>

#include "core/geometry/UtilityGeometry.h"
#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Random.h"
#include "engine/objects/Message.h"
#include "engine/objects/Transform.h"
#include "pathfinding/SceneTargetSetDir.h"
#include "runtime/Builder.h"

namespace BF {

const engine::MessageTable* XianHeTarget::messageTable() const {
    // Built once and shared by all instances; it starts from the Behaviour table so that the
    // inherited messages keep working.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<XianHeTarget>(Behaviour::messageTable())
            .Add("OnBeginFly", &XianHeTarget::OnBeginFly)
            .Add("OnBeginDrop", &XianHeTarget::OnBeginDrop)
            .Build();
    return &table;
}

void XianHeTarget::SetPosition(float x, float y) {
    // Depth stays at zValue whatever the flight does, since moves are planar.
    transform()->position({x, y, zValue});
}

void XianHeTarget::SetStateID(int32_t id) {
    if (engine::Animator* a = animator.get()) {
        a->SetInteger("StateID", id);
    } else if (!loggedAnimator_) {
        Log::Error("XianHeTarget: {0} has no animator", name());
        loggedAnimator_ = true;
    }
}

// Reached from Start and from each Step, whichever comes first; the flag makes later calls return
// at once.
void XianHeTarget::Init() {
    if (inited_) return;
    inited_ = true;
    if (!animator) animator = GetComponentInChildren<engine::Animator>(true);
    FlyPoints* fp = points.get();
    if (fp && !fp->allPoints.empty()) {
        current = fp->NextStandPoint(nullptr);
        if (current) SetPosition(current->point.x, current->point.y);
    }
    if (SceneTargetSetDir* t = target.get()) t->SetAngle(float(engine::Random::Range(180, 270)));
    GoIdle();
}

void XianHeTarget::GoIdle() {
    state = kIdle;
    enter_state_time = 0;
    landing = false;
    SetStateID(1);
    currentIdleTime = engine::Random::Range(idleMinTime, idleMaxTime);
}

void XianHeTarget::GoIdle2() {
    state = kIdle02;
    enter_state_time = 0;
    if (engine::Animator* a = animator.get()) a->SetTrigger("Idle02");
    currentIdleTime = engine::Random::Range(idleMinTime, idleMaxTime);
}

// Prepares the flight but leaves state alone on success, so a bird already in kFly keeps flying
// and one that was standing is put into kTakeOff by the caller. On failure it has already gone
// back to idle.
bool XianHeTarget::GoMove(const FlyPoints::Point* point) {
    if (!point) {  // no point to go to
        GoIdle();
        return false;
    }
    const engine::Vector3 here = transform()->position();
    const engine::Vector2 from{here.x, here.y}, to{point->point.x, point->point.y};
    const engine::Vector2 d = to - from;
    const float distance = d.magnitude();
    const float speed = engine::Random::Range(flyMinSpeed, flyMaxSpeed);
    // Written as a negation so that NaN is refused as well as zero and negative speeds.
    if (!(speed > 0) || !std::isfinite(speed)) {
        if (!loggedSpeed_)
            Log::Error("XianHeTarget: fly speed {0} is not a positive number, it stands", speed);
        loggedSpeed_ = true;
        GoIdle();
        return false;
    }
    // Two points on the same spot have no direction; dividing by the zero distance would give NaN,
    // and the facing is left as it was.
    const engine::Vector2 dir = distance > 0 ? d / distance : engine::Vector2::zero();
    if (distance > 0)
        if (SceneTargetSetDir* t = target.get()) t->RotTo(Utility::Angle(dir), 360);
    SetStateID(2);
    moveState.MoveTo(distance, from, to, dir, speed);
    current = point;
    isLastMoveEnd = point->type == 1;
    landing = false;
    return true;
}

void XianHeTarget::CustomUpdate() {
    Step(TimeReal::deltaTime());
}

void XianHeTarget::Step(float dt) {
    Init();
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    enter_state_time += dt;
    FlyPoints* fp = points.get();
    switch (state) {
        case kIdle: {
            if (enter_state_time < currentIdleTime) break;
            // The draw is from 0 to 99: with idle02 at 50, values 50 to 99 play the second idle
            // and 0 to 49 try to fly.
            if (engine::Random::Range(0, 100) >= idle02) {
                GoIdle2();
                break;
            }
            if (!fp || fp->allPoints.size() < 2) {
                if (!loggedPoints_)
                    Log::Error("XianHeTarget: {0} stand and fly points, it needs two to fly",
                               int32_t(fp ? fp->allPoints.size() : 0));
                loggedPoints_ = true;
                // Draws a new idle time, so the check is repeated after a wait and not on each
                // frame.
                GoIdle();
                break;
            }
            // The state may change only on success. After a failed GoMove the bird is idle, and
            // kTakeOff would leave it waiting for events of a take-off that never began.
            if (GoMove(fp->NextPoint(current))) state = kTakeOff;
            break;
        }
        case kFly:
            if (moveState.Update(dt)) {
                if (isLastMoveEnd && fp && fp->allPoints.size() >= 2) {
                    GoMove(fp->NextPoint(current));  // on to the next point, still flying
                } else {                             // a stand point reached (or the points are gone)
                    GoIdle();
                }
            } else if (!isLastMoveEnd && !landing && moveState.leftTime() <= 0.2f) {
                landing = true;  // the landing starts early
                SetStateID(1);
            }
            break;
        case kIdle02:
            if (enter_state_time >= currentIdleTime) GoIdle();
            break;
        default:  // waiting for the take-off events
            break;
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterXianHeTarget) {
    using namespace BF;
    engine::ComponentClass<XianHeTarget>(m, "BF.XianHeTarget")
        .Base<engine::Behaviour>()
        .Field("points", &XianHeTarget::points)
        .Field("target", &XianHeTarget::target)
        .Field("idleMinTime", &XianHeTarget::idleMinTime)
        .Field("idleMaxTime", &XianHeTarget::idleMaxTime)
        .Field("flyMinSpeed", &XianHeTarget::flyMinSpeed)
        .Field("flyMaxSpeed", &XianHeTarget::flyMaxSpeed)
        .Field("idle02", &XianHeTarget::idle02)
        .Field("zValue", &XianHeTarget::zValue)
        .Field("state", &XianHeTarget::state)
        .Method("Init", &XianHeTarget::Init)
        .Method("Step", &XianHeTarget::Step)
        .Method("OnBeginFly", &XianHeTarget::OnBeginFly)
        .Method("OnBeginDrop", &XianHeTarget::OnBeginDrop);
}
