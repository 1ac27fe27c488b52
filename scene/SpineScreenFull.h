#pragma once
// Scales a UI skeleton so that its child rectangle covers its parent
// rectangle: each frame, s = parent height / child height when the child is
// lower, else parent width / child width when it is narrower, else 1; the
// skeleton's local scale becomes (s, s, s). Does nothing while any of the
// three is missing.
#include "core/timers/CustomMonoUpdate.h"
#include "engine/animation/Skeleton.h"
#include "engine/objects/RectTransform.h"

namespace BF {

class SpineScreenFull : public CustomMonoUpdate {
public:
    engine::Handle<engine::SkeletonGraphic> spine;
    engine::Handle<engine::RectTransform> parent, child;

    void Refresh();

protected:
    void CustomUpdate() override { Refresh(); }
};

}  // namespace BF
