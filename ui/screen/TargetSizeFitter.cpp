/*
 * Collects size changes in a dirty flag and does the sizing later, in CustomLateUpdate, so several
 * changes before it cost one UpdateNow. UpdateNow runs the childs through UpdateChilds, clears the
 * flag, then puts each axis through Fit and writes only a size that differs. Changes of the target
 * arrive through the relay that Listen hooks up, and updating_ stops fitters that refer to each
 * other from recursing without end.
 */
#include "ui/screen/TargetSizeFitter.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"
#include "ui/screen/RectTransformEvent.h"

namespace BF {

engine::RectTransform* TargetSizeFitter::self() {
    if (!self_)
        self_ = engine::Handle<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(transform()));
    return self_.get();
}

float TargetSizeFitter::curWidth() {
    engine::RectTransform* r = self();
    return r ? r->rect().width : 0.0f;
}

float TargetSizeFitter::curHeight() {
    engine::RectTransform* r = self();
    return r ? r->rect().height : 0.0f;
}

void TargetSizeFitter::Listen(engine::RectTransform* target) {
    RectTransformEvent* relay = RectTransformEvent::Get(target);
    if (!relay) return;
    // The relay may outlive this fitter: it marks through a handle.
    engine::Handle<TargetSizeFitter> me(this);
    relay->onRectTransformDimensionsChange = [me] {
        if (TargetSizeFitter* f = me.get()) f->SetDirty();
    };
}

// Only hooks up the relay. isDirty stays false here, so the first sizing waits for a reported
// change, SetDirty, or a direct UpdateNow.
void TargetSizeFitter::Awake() {
    if (engine::RectTransform* r = rect.get()) Listen(r);
}

void TargetSizeFitter::SetRectTransform(engine::RectTransform* target) {
    if (target == rect.get()) return;
    // The relay is removed before `rect` is overwritten, because `rect` is the way to reach the
    // old target. A null target just ends the following: the size stays and the fitter is not
    // marked dirty.
    if (engine::RectTransform* old = rect.get()) RectTransformEvent::DestroyRTE(old);
    rect = engine::Handle<engine::RectTransform>(target);
    if (target) {
        Listen(target);
        SetDirty();
    }
}

void TargetSizeFitter::CustomLateUpdate() {
    if (isDirty) UpdateNow();
}

void TargetSizeFitter::UpdateChilds() {
    const size_t n = childs.Count();
    // `n` leaves entries added during the pass for a later one, and the second test keeps the
    // index in range if the array shrinks.
    for (size_t i = 0; i < n && i < childs.Count(); ++i) {
        TargetSizeFitter* c = childs[i].get();
        if (!c || !c->enabled() || !c->sceneObject() || !c->sceneObject()->activeInHierarchy()) continue;
        // Called whether or not the child is dirty, so a parent's pass refreshes each enabled,
        // active child.
        c->UpdateNow();
    }
}

// The maximum is applied last and wins over the minimum. Target 200 with add 20 gives 220, and
// limits 50 and 150 cut it to 150; a minimum of 300 with that maximum still gives 150.
float TargetSizeFitter::Fit(float current, float target, float add, float minLimit, float maxLimit,
                            int axis) {
    float v = current;
    // An add of exactly -1 switches following off, while -0.5 still follows, half a unit smaller
    // than the target.
    if (rect && add > -1.0f) v = target + add;
    if (minLimit > -1.0f) v = std::max(v, minLimit);
    if (maxLimit > -1.0f) v = std::min(v, maxLimit);
    // NaN passes through both limits because comparisons with it are false, whereas positive
    // infinity is cut by a maximum limit and does not get here.
    if (!std::isfinite(v)) {
        if (!loggedValue_) {
            loggedValue_ = true;
            Log::Error("TargetSizeFitter {0}: {1} is not a number ({2}), size kept", sceneObject()->name(),
                       axis == 0 ? "width" : "height", v);
        }
        // Returning the current size makes UpdateNow see no difference and skip the write.
        return current;
    }
    return v;
}

void TargetSizeFitter::UpdateNow() {
    if (updating_) {
        if (!loggedCycle_) {
            loggedCycle_ = true;
            Log::Error("TargetSizeFitter {0}: its childs lead back to it; skipped in this pass",
                       sceneObject()->name());
        }
        return;
    }
    updating_ = true;
    // Clears updating_ on every way out, the early return and exceptions included; a flag left set
    // would make all later updates skip this fitter.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{updating_};
    UpdateChilds();
    // Cleared after the childs, whose resizing may mark this fitter dirty, and before the target
    // is read, so those changes are covered by this pass.
    isDirty = false;
    engine::RectTransform* me = self();
    if (!me) {
        if (!loggedValue_) {
            loggedValue_ = true;
            Log::Error("TargetSizeFitter {0}: no rect transform", sceneObject()->name());
        }
        return;
    }
    engine::RectTransform* target = rect.get();
    engine::Rect targetRect = target ? target->rect() : engine::Rect();
    float w = me->rect().width;
    float nw = Fit(w, targetRect.width, size.x, MinWidthLimit, PreferWidthLimit, 0);
    if (nw != w) me->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, nw);
    // Read after the width was applied, so a height that changed with it is taken as it is now.
    float h = me->rect().height;
    float nh = Fit(h, targetRect.height, size.y, MinHeightLimit, PreferHeightLimit, 1);
    if (nh != h) me->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, nh);
}

DURU_REGISTER_TYPES(RegisterTargetSizeFitter) {
    engine::ComponentClass<TargetSizeFitter>(m, "BF.TargetSizeFitter")
        .Base<engine::Behaviour>()
        .Field("rect", &TargetSizeFitter::rect)
        .Field("childs", &TargetSizeFitter::childs)
        .Field("size", &TargetSizeFitter::size)
        .Field("MinWidthLimit", &TargetSizeFitter::MinWidthLimit)
        .Field("MinHeightLimit", &TargetSizeFitter::MinHeightLimit)
        .Field("PreferWidthLimit", &TargetSizeFitter::PreferWidthLimit)
        .Field("PreferHeightLimit", &TargetSizeFitter::PreferHeightLimit)
        .Method(
            "SetRectTransform", +[](TargetSizeFitter& f,
                                    engine::Handle<engine::RectTransform> r) { f.SetRectTransform(r.get()); })
        .Method("SetDirty", &TargetSizeFitter::SetDirty)
        .Method("UpdateNow", &TargetSizeFitter::UpdateNow)
        .Method("UpdateChilds", &TargetSizeFitter::UpdateChilds)
        .Method("get_curWidth", &TargetSizeFitter::curWidth)
        .Method("get_curHeight", &TargetSizeFitter::curHeight);
}

}  // namespace BF
