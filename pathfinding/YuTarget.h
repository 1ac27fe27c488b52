#pragma once
// YuTarget: an ambient fish that swims along mover-graph routes like the
// squirrel (every link swum), and sometimes leaps in place instead of
// resting, showing its skinned mesh opaque for the middle of the leap. It
// only records where it is; YuZRoot places the figures in depth order.
// Stepped once per frame while enabled with TimeReal's frame time.
//
// YuZRoot: orders the fish below it each frame by their y (ascending, ties
// in the order they had) and stands fish i at z startZ + i x interval.
// Main thread only.
#include <vector>

#include "pathfinding/SongShuTarget.h"

namespace engine {
class SkinnedMeshRenderer;
}

namespace BF {

class YuTarget : public SongShuTarget {
public:
    int32_t jump = 10;                             // percent of due rests that become a leap
    float JumpMinTime = 0.6f, JumpMaxTime = 1.5f;  // times the animation's length
    float currentLeapTime = 0;
    engine::Handle<engine::SkinnedMeshRenderer> skinnedMesh;  // found among the children when unset
    float sourceAlpha = 1;                                    // read when it starts
    engine::Vector2 currentPosition;

    YuTarget();

    void Init() override;
    void Step(float dt) override;
    void SetPosition(float x, float y) override { currentPosition = {x, y}; }
    bool isJump(int32_t, int32_t) override { return false; }

protected:
    void CustomUpdate() override;
    void OnRestDue() override;
    void StepJumpState() override;

private:
    void SetAlpha(float alpha);
    bool initedFish_ = false, opaque_ = false, restored_ = false, loggedMesh_ = false;
};

class YuZRoot : public CustomMonoUpdate {
public:
    float startZ = 0;
    float interval = 0.2f;
    std::vector<engine::Handle<YuTarget>> targets;

    // Collects the fish below it; with none it disables itself.
    void Collect();
    // Orders and places the fish (skipping destroyed ones).
    void Place();

protected:
    void Awake() override { Collect(); }
    void CustomUpdate() override { Place(); }

private:
    std::vector<YuTarget*> scratch_;
};

}  // namespace BF
