/*
 * Runs an ambient animal's cycle of hops and idles on a point graph. CustomUpdate feeds the frame
 * time to Step, which adds it to enter_state_time and, once a plain idle or a hop is over, lets
 * Choose draw the next action; a finished second idle goes to a plain idle first. Hop picks a
 * linked point and hands the jump to the base class.
 */
#include "pathfinding/TuZiTarget.h"

#include <cmath>

#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Random.h"
#include "pathfinding/MovePoints.h"
#include "runtime/Builder.h"

namespace BF {

void TuZiTarget::Init() {
    if (initedRabbit_) return;
    initedRabbit_ = true;
    SongShuTarget::Init();
    idle02Time = animator->GetAnimTime("Idle02");
}

void TuZiTarget::CustomUpdate() {
    Step(TimeReal::deltaTime());
}

void TuZiTarget::PlayAnim(const std::string& name, float speed) {
    animator->animSpeed(speed > 0 ? speed : 1);
    if (name == JumpAnim) {
        if (name == lastAnim)
            animator->Play(name, 0.05f, nullptr);
        else
            animator->CrossFade(name, 0.1f, nullptr);
    } else if (name != lastAnim) {
        animator->CrossFade(name, 0.1f, nullptr);
    }
    lastAnim = name;
}

// With the defaults 40 and 30, draws 0 to 40 hop, 41 to 70 play "Idle02" and 71 to 99 idle
// plainly.
void TuZiTarget::Choose() {
    const int32_t r = engine::Random::Range(0, 100);
    if (r <= moveV) {
        Hop();
    } else if (r > moveV + idle02V) {
        GoIdle();
    } else {
        state = kIdle02;
        enter_state_time = 0;
        PlayAnim("Idle02", 1);
    }
}

void TuZiTarget::Hop() {
    MovePoints* mp = points.get();
    const int32_t next = mp ? mp->RandomLinkIndex(currentIndex) : -1;  // none: logged by the graph
    if (next < 0 || next >= int32_t(mp->points.size())) {
        GoIdle();
        return;
    }
    const engine::Vector3 a = mp->points[size_t(currentIndex)], b = mp->points[size_t(next)];
    const float length = (b - a).magnitude();
    const engine::Vector2 d = engine::Vector2(b) - engine::Vector2(a);
    // Advanced before the jump starts, so the next draw uses the links of the landing point.
    currentIndex = int16_t(next);
    if (!(length > 0)) {
        SetPosition(b.x, b.y);  // a neighbour on the same spot: already there
        GoIdle();
        return;
    }
    GoJump(engine::Vector2(a), engine::Vector2(b), d.normalized(), length);
}

void TuZiTarget::Step(float dt) {
    Init();
    // A NaN added to enter_state_time would stay there and make every later time check false,
    // freezing the idle states.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    enter_state_time += dt;
    switch (state) {
        case kStart:
            Choose();
            break;
        case kIdle:
            if (enter_state_time >= currentIdleTime) Choose();
            break;
        case kIdle02:
            if (enter_state_time >= idle02Time) GoIdle();
            break;
        case kJump:
            if (StepJump()) Choose();
            break;
        default:
            break;
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTuZiTarget) {
    using namespace BF;
    engine::ComponentClass<TuZiTarget>(m, "BF.TuZiTarget")
        .Base<SongShuTarget>()
        .Field("moveV", &TuZiTarget::moveV)
        .Field("idle02V", &TuZiTarget::idle02V)
        .Method("Init", &TuZiTarget::Init)
        .Method("Step", &TuZiTarget::Step);
}
