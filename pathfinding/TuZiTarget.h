#pragma once
// TuZiTarget: an ambient rabbit that hops between neighbouring points of a
// mover graph. After an idle or a landing it draws what comes next: a hop
// (r <= moveV), its second idle animation, or a plain idle
// (r > moveV + idle02V), r in [0, 100). Stepped once per frame while
// enabled with TimeReal's frame time. Main thread only.
#include "pathfinding/SongShuTarget.h"

namespace BF {

class TuZiTarget : public SongShuTarget {
public:
    static constexpr int32_t kIdle02 = 2;

    int32_t moveV = 40;
    int32_t idle02V = 30;
    float idle02Time = 0;  // the length of "Idle02"

    TuZiTarget() { JumpAnim = "Run"; }

    void Init() override;
    void Step(float dt) override;

protected:
    void CustomUpdate() override;
    // A repeat of the jump animation restarts it; others cross-fade when new.
    void PlayAnim(const std::string& name, float speed) override;

private:
    void Choose();
    void Hop();
    bool initedRabbit_ = false;
};

}  // namespace BF
