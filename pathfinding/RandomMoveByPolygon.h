#pragma once
// RandomMoveByPolygon: an ambient creature that roams inside a polygon (the
// points of a tween path): it rests, walks to a random point inside, and
// sometimes leaps out of the water, showing its skinned mesh opaque for the
// leap. Stepped once per frame while enabled, on TimeReal's real time since
// start-up. Main thread only.
#include <cstdint>
#include <vector>

#include "anim/AnimatorWrappers.h"
#include "anim/Path.h"
#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {
class SkinnedMeshRenderer;
}

namespace BF {

class SceneTargetSetDir;

class RandomMoveByPolygon : public CustomMonoUpdate {
public:
    // Draws of a random point before the creature gives up and rests.
    static constexpr int32_t kMaxDraws = 1000;

    engine::Handle<SceneTargetSetDir> target;
    engine::Handle<zel::Animator::TweenPath> polygon;
    float stopTime = 2;
    float moveSpeed = 1;
    int32_t jump = 0;  // percent of moves that end in a leap
    float setAlphaBegin = 0.1f;
    float setAlphaEnd = 1.15f;
    engine::Handle<engine::SkinnedMeshRenderer> skinnedMesh;  // found among the children when unset
    rt::Ref<IAnimator> animator;                              // made on the target when unset

    // 0 rest, 1 moving, 2 leaping.
    int32_t state = 0;
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;

    // Reads the polygon, makes the animator and plays "Idle01"; done on the
    // first step when not called before.
    void Init();
    // A walk to point (x and y); a zero speed or distance leaves it resting.
    void MoveTo(engine::Vector2 point);
    // A point inside the polygon, drawn uniformly in its bounds; false after
    // kMaxDraws rejected draws or without a polygon of three points.
    bool RandomPoint(engine::Vector2& point);
    // The figure's z at height y: -5 at the top of the bounds, -10 at the bottom.
    float ZAt(float y) const;
    // One frame, on TimeReal's real time since start-up.
    void Step();

protected:
    void Start() override { Init(); }
    void CustomUpdate() override { Step(); }

private:
    void Rest(float now);
    void Jump(float now);
    void OnJumpEnd();
    void SetAlpha(float alpha);
    void Play(const char* name, AnimEnd onEnd = nullptr);

    bool inited_ = false;
    std::vector<engine::Vector2> points_;
    float lastMoveTime_ = 0;
    float moveBegin_ = 0, duration_ = 0;
    engine::Vector2 from_, to_;
    float jumpBegin_ = 0;
    bool alphaBeginDone_ = false, alphaEndDone_ = false;
    bool loggedPolygon_ = false, loggedDraws_ = false, loggedSpeed_ = false, loggedMesh_ = false;
};

}  // namespace BF
