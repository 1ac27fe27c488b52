#pragma once
// Sizing an element from another element's size.
//
// TargetSizeFitter follows its target's width and height (plus `size` on
// each axis; a component at or below -1 does not follow on that axis) within
// minimum and maximum limits (-1: no limit), once per late frame while
// dirty. It becomes dirty when the target changes, when the target's size
// changes (through the target's RectTransformEvent) and on SetDirty. Its
// `childs` are updated first, in array order, so a fitter that follows one
// of them sees the child's new size in the same pass. A fitter already
// being updated in the pass (childs that lead back to it) is skipped with
// one logged error. Main thread only.
#include <cstdint>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/RectTransform.h"
#include "runtime/Collections.h"

namespace BF {

class TargetSizeFitter : public CustomMonoLateUpdate {
public:
    // Stored.
    engine::Handle<engine::RectTransform> rect;
    rt::ArrayOf<engine::Handle<TargetSizeFitter>> childs;
    engine::Vector2 size{-1.0f, -1.0f};
    float MinWidthLimit = -1.0f;
    float MinHeightLimit = -1.0f;
    float PreferWidthLimit = -1.0f;
    float PreferHeightLimit = -1.0f;
    bool isDirty = false;

    float minWidth() const noexcept { return MinWidthLimit; }
    float minHeight() const noexcept { return MinHeightLimit; }
    float preferWidth() const noexcept { return PreferWidthLimit; }
    float preferHeight() const noexcept { return PreferHeightLimit; }
    float curWidth();
    float curHeight();
    // Its own rect transform, looked up on first use.
    engine::RectTransform* self();

    // Follows `target` instead: the old target loses its relay, the new one
    // reports its size changes here, and the fitter becomes dirty.
    void SetRectTransform(engine::RectTransform* target);
    void SetDirty() { isDirty = true; }
    // The childs first, then its own size from the target and the limits.
    void UpdateNow();
    void UpdateChilds();

protected:
    void Awake() override;
    void CustomLateUpdate() override;

private:
    // Listens on the target's relay (replacing the relay's earlier listener).
    void Listen(engine::RectTransform* target);
    // One axis: the new size, or the current one when nothing applies.
    float Fit(float current, float target, float add, float minLimit, float maxLimit, int axis);

    engine::Handle<engine::RectTransform> self_;
    bool updating_ = false;
    bool loggedCycle_ = false;
    bool loggedValue_ = false;
};

}  // namespace BF
