/*
 * Drives a creature through a small state machine: rest, walk, and sometimes leap. Step runs it by
 * comparing real time with the moment the current state began. After stopTime at rest, RandomPoint
 * picks a goal and MoveTo starts a timed straight walk; on arrival a random draw chooses between
 * Rest and Jump. The leap ends through the animation's callback, OnJumpEnd, not through Step. Init
 * must come first, as it supplies the polygon, its bounds and the animator, so Step calls it every
 * time.
 */
#include "pathfinding/RandomMoveByPolygon.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/MathToon.h"
#include "core/geometry/UtilityGeometry.h"
#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "pathfinding/SceneTargetSetDir.h"
#include "runtime/Builder.h"

namespace BF {

void RandomMoveByPolygon::Init() {
    if (inited_) return;
    // Set at once, so the repeated calls from Start and Step return immediately. The polygon is
    // therefore read a single time, and moving it later has no effect.
    inited_ = true;
    points_.clear();
    if (zel::Animator::TweenPath* path = polygon.get()) {
        const rt::ListOf<engine::Vector3> wps = path->wps();
        for (size_t i = 0; i < wps.Count(); ++i) {
            // Corners are stored in world form because MoveTo and Step work with the world
            // position.
            const engine::Vector3 w = path->localPointToWorld(wps[i]);
            points_.emplace_back(w.x, w.y);
        }
    }
    if (!points_.empty()) {
        xMin = xMax = points_[0].x;
        yMin = yMax = points_[0].y;
        for (const engine::Vector2& p : points_) {
            xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
            yMin = std::min(yMin, p.y), yMax = std::max(yMax, p.y);
        }
    }
    if (!skinnedMesh) skinnedMesh = GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
    if (!animator) {
        SceneTargetSetDir* t = target.get();
        animator = AnimatorFactory::Create(t ? t->sceneObject() : sceneObject());
    }
    animator->baseAnimName("Idle01");
    Play("Idle01");
    state = 0;
    // The first walk starts only after a full stopTime from here.
    lastMoveTime_ = TimeReal::realtimeSinceStartup();
}

float RandomMoveByPolygon::ZAt(float y) const {
    const float height = yMax - yMin;
    // Written as a negation so that a NaN height also ends here instead of reaching the division.
    if (!(height > 0)) return -5;  // a flat polygon: the top
    // With bounds from 0 to 4, y = 1 gives 3 / 4 * -5 - 5 = -8.75.
    return (yMax - y) / height * -5.0f - 5.0f;
}

bool RandomMoveByPolygon::RandomPoint(engine::Vector2& point) {
    if (points_.size() < 3) {
        if (!loggedPolygon_)
            Log::Error("RandomMoveByPolygon: the polygon has {0} points, it stays", int32_t(points_.size()));
        loggedPolygon_ = true;
        return false;
    }
    // Draws in the bounding box and rejects what falls outside, which keeps accepted points even
    // over the polygon. One that fills half its box takes two draws on average; a very thin one
    // may use up the limit.
    for (int32_t i = 0; i < kMaxDraws; ++i) {
        const engine::Vector2 p{engine::Random::Range(xMin, xMax), engine::Random::Range(yMin, yMax)};
        if (MathToon::IsPointInPolygon(p, points_)) {
            point = p;
            return true;
        }
    }
    if (!loggedDraws_)
        Log::Error("RandomMoveByPolygon: no point inside the polygon after {0} draws, it rests", kMaxDraws);
    loggedDraws_ = true;
    return false;
}

void RandomMoveByPolygon::Play(const char* name, AnimEnd onEnd) {
    if (animator) animator->CrossFade(name, 0.1f, std::move(onEnd));
}

// Reads the colour, changes only alpha and writes it back, so the tint is kept. A missing mesh or
// material is logged once per creature.
void RandomMoveByPolygon::SetAlpha(float alpha) {
    engine::SkinnedMeshRenderer* mesh = skinnedMesh.get();
    engine::Material* material = mesh ? mesh->material() : nullptr;
    if (!material) {
        if (!loggedMesh_) Log::Error("RandomMoveByPolygon: {0} has no skinned mesh with a material", name());
        loggedMesh_ = true;
        return;
    }
    engine::Color c = material->color();
    c.a = alpha;
    material->color(c);
}

void RandomMoveByPolygon::Rest(float now) {
    state = 0;
    lastMoveTime_ = now;
    Play("Idle01");
}

void RandomMoveByPolygon::MoveTo(engine::Vector2 point) {
    const float now = TimeReal::realtimeSinceStartup();
    const engine::Vector3 p = transform()->position();
    from_ = {p.x, p.y};
    to_ = point;
    const engine::Vector2 d = to_ - from_;
    const float distance = d.magnitude();
    duration_ = distance / moveSpeed;
    // A zero speed gives an infinite duration and a negative speed a negative one. Both are
    // refused here, so Step can divide by duration_ and the heading below can divide by distance.
    if (!(distance > 0) || !std::isfinite(duration_) || !(duration_ > 0)) {
        // Nowhere to go, or no speed to go with: no heading to take either.
        if (!(moveSpeed > 0) && !loggedSpeed_) {
            Log::Error("RandomMoveByPolygon: move speed {0} is not a positive number, it rests", moveSpeed);
            loggedSpeed_ = true;
        }
        // Resting restarts the pause, so the next attempt comes after stopTime and not on the next
        // frame.
        Rest(now);
        return;
    }
    moveBegin_ = now;
    if (SceneTargetSetDir* t = target.get()) t->RotTo(Utility::Angle(d / distance), 270);
    state = 1;
    Play("Run");
}

void RandomMoveByPolygon::Jump(float now) {
    // Set before Play because OnJumpEnd ignores a callback that arrives in another state.
    state = 2;
    jumpBegin_ = now;
    alphaBeginDone_ = alphaEndDone_ = false;
    engine::Transform* t = transform();
    engine::Vector3 local = t->localPosition();
    // The shift lasts through the leap because state 2 does not write the position; the next walk
    // replaces z with the value from ZAt.
    local.z += 5;
    t->localPosition(local);
    // The id and the pointer (small enough to need no heap): the callback
    // does nothing once the creature is gone.
    const int32_t id = GetInstanceID();
    RandomMoveByPolygon* self = this;
    Play("Idle02", [id, self] {
        // The id is looked up before self is used; comparing the pointer does not dereference it,
        // so a destroyed creature is never touched.
        if (engine::Object::FindByInstanceID(id) == self) self->OnJumpEnd();
    });
}

void RandomMoveByPolygon::OnJumpEnd() {
    // A MoveTo called during the leap has already changed the state, and the late callback must
    // not replace that walk.
    if (state != 2) return;
    // Repeated here because the animation may finish before setAlphaEnd is reached, and Step
    // handles the fade only in state 2.
    SetAlpha(0.6f);
    engine::Vector2 p;
    if (RandomPoint(p))
        MoveTo(p);
    else
        Rest(TimeReal::realtimeSinceStartup());
}

void RandomMoveByPolygon::Step() {
    Init();
    const float now = TimeReal::realtimeSinceStartup();
    switch (state) {
        case 0:
            if (now - lastMoveTime_ >= stopTime) {
                engine::Vector2 p;
                if (RandomPoint(p))
                    MoveTo(p);
                else
                    lastMoveTime_ = now;  // try again after the next rest
            }
            break;
        case 1: {
            // The clamp stops a late frame from overshooting: 2.3 seconds into a 2 second walk
            // gives 1, which places the creature at its goal.
            const float t = std::clamp((now - moveBegin_) / duration_, 0.0f, 1.0f);
            const engine::Vector2 p = from_ + (to_ - from_) * t;
            transform()->position({p.x, p.y, ZAt(p.y)});
            if (t >= 1) {
                // A jump of 0 never leaps, since the draw is not below 0; 25 leaps after about a
                // quarter of the walks.
                if (engine::Random::Range(0, 100) < jump)
                    Jump(now);
                else
                    Rest(now);
            }
            break;
        }
        case 2: {
            const float elapsed = now - jumpBegin_;
            // The flags make each change happen once per leap. If one slow frame passes both
            // times, both blocks run in this order and alpha ends at 0.6.
            if (!alphaBeginDone_ && elapsed >= setAlphaBegin) {
                alphaBeginDone_ = true;
                SetAlpha(1);
            }
            if (!alphaEndDone_ && elapsed >= setAlphaEnd) {
                alphaEndDone_ = true;
                SetAlpha(0.6f);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterRandomMoveByPolygon) {
    using namespace BF;
    // The strings are the registered names, separate from the C++ members, so renaming a member
    // does not require changing them.
    engine::ComponentClass<RandomMoveByPolygon>(m, "BF.RandomMoveByPolygon")
        .Base<engine::Behaviour>()
        .Field("target", &RandomMoveByPolygon::target)
        .Field("polygon", &RandomMoveByPolygon::polygon)
        .Field("stopTime", &RandomMoveByPolygon::stopTime)
        .Field("moveSpeed", &RandomMoveByPolygon::moveSpeed)
        .Field("jump", &RandomMoveByPolygon::jump)
        .Field("setAlphaBegin", &RandomMoveByPolygon::setAlphaBegin)
        .Field("setAlphaEnd", &RandomMoveByPolygon::setAlphaEnd)
        .Field("skinnedMesh", &RandomMoveByPolygon::skinnedMesh)
        .Field("state", &RandomMoveByPolygon::state)
        .Method("Init", &RandomMoveByPolygon::Init)
        .Method("Step", &RandomMoveByPolygon::Step);
}
