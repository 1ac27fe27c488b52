/*
 * Turns layout marks into rebuilds: a mark finds the topmost layout group above a rect, and the
 * canvas update later calls Rebuild on the rebuilder kept for that root. Before the layout phase,
 * LayoutStep drops rebuilders of destroyed roots, polls the texts for changes and replays the
 * marks put off during a rebuild. Rebuilders and put-off marks sit in function statics shared by
 * all callers and used without a lock. The tracker of driven rects and the size queries that
 * choose among the layout elements of one object are also here.
 */
#include "engine/ui/layout/LayoutRebuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "engine/objects/Component.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/ScratchVector.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/layout/LayoutInterfaces.h"
#include "engine/ui/layout/LayoutUtility.h"
#include "engine/ui/layout/Text.h"

namespace engine {

namespace {

uint64_t g_rebuilds = 0;
// Never destroyed (handles inside must not outlive the world's teardown).
std::map<int32_t, std::unique_ptr<LayoutRebuilder>>& Rebuilders() {
    static auto* m = new std::map<int32_t, std::unique_ptr<LayoutRebuilder>>;
    return *m;
}
// Marks made during a layout rebuild, queued at the next layout step.
std::vector<Handle<RectTransform>>& Deferred() {
    static auto* v = new std::vector<Handle<RectTransform>>;
    return *v;
}

RectTransform* AsRect(Transform* t) { return dynamic_cast<RectTransform*>(t); }

// With groupsOnly a fitter does not count, since only a group sizes its children.
// MarkLayoutForRebuild asks for groups while walking up, and for either kind when deciding about
// the marked rect itself.
bool HasActive(RectTransform* rect, bool groupsOnly) {
    ScratchVector<Component*> scratch;
    std::vector<Component*>& comps = *scratch;
    LayoutComponents(rect, comps);
    for (Component* c : comps) {
        if (groupsOnly ? dynamic_cast<ILayoutGroup*>(c) != nullptr : dynamic_cast<ILayoutController*>(c) != nullptr)
            return true;
    }
    return false;
}

// Inactive children, and children that are not RectTransforms, are passed over together with
// everything below them, as the recursion runs through f.
template <class F>
void ForChildren(RectTransform* rect, F&& f) {
    for (int i = 0; i < rect->childCount(); ++i) {
        RectTransform* child = AsRect(rect->GetChild(i));
        if (child && child->sceneObject() && child->sceneObject()->activeInHierarchy()) f(child);
    }
}

// Children go first so that a group can work out its own sizes from theirs. A rect with neither an
// element nor a group ends the descent, so elements below it take no part in this pass.
void Calculate(RectTransform* rect, int axis) {
    ScratchVector<ILayoutElement*> scratch;
    std::vector<ILayoutElement*>& elements = *scratch;
    LayoutUtility::Active(rect, elements);
    if (elements.empty() && !HasActive(rect, true)) return;
    ForChildren(rect, [&](RectTransform* child) { Calculate(child, axis); });
    for (ILayoutElement* e : elements) {
        if (axis == 0) e->CalculateLayoutInputHorizontal();
        else e->CalculateLayoutInputVertical();
    }
}

// Runs from parent to child, because a group has to size its children before they lay out their
// own. A rect without an active controller ends the descent, even if one of its grandchildren has
// a controller.
void Control(RectTransform* rect, int axis) {
    ScratchVector<ILayoutController*> scratch;
    std::vector<ILayoutController*>& controllers = *scratch;
    LayoutUtility::Active(rect, controllers);
    if (controllers.empty()) return;
    auto run = [axis](ILayoutController* c) {
        if (axis == 0) c->SetLayoutHorizontal();
        else c->SetLayoutVertical();
    };
    // A fitter sets the size of the rect itself, and a group on the same object then shares that
    // size out among the children. In the other order the children would be laid out from the old
    // size.
    for (ILayoutController* c : controllers)
        if (dynamic_cast<ILayoutSelfController*>(c)) run(c);
    for (ILayoutController* c : controllers)
        if (!dynamic_cast<ILayoutSelfController*>(c)) run(c);
    ForChildren(rect, [&](RectTransform* child) { Control(child, axis); });
}

void RebuildNow(RectTransform* rect) {
    ++g_rebuilds;
    // The horizontal axis is finished for the whole tree before the vertical one starts, because a
    // height can depend on a width: Text::preferredHeight measures at the rect's current width. A
    // text narrowed from 200 to 100 by Control on axis 0 is measured at 100 on axis 1.
    for (int axis = 0; axis <= 1; ++axis) {
        Calculate(rect, axis);
        Control(rect, axis);
    }
}

void LayoutStep() {
    // Rebuilders whose root is gone are dropped.
    auto& m = Rebuilders();
    for (auto it = m.begin(); it != m.end();) {
        if (it->second->IsDestroyed()) it = m.erase(it);
        else ++it;
    }
    Text::PollChanges();
    std::vector<Handle<RectTransform>> deferred;
    // Swapped into a local list first, so the shared list is empty and a mark put off meanwhile
    // cannot change the list being walked.
    deferred.swap(Deferred());
    for (auto& h : deferred)
        if (RectTransform* r = h.get()) LayoutRebuilder::MarkLayoutForRebuild(r);
}

}  // namespace

LayoutRebuilder::LayoutRebuilder(RectTransform* root) : root_(root) {}

Transform* LayoutRebuilder::elementTransform() const { return root_.get(); }
bool LayoutRebuilder::IsDestroyed() const { return !root_; }

void LayoutRebuilder::Rebuild(CanvasUpdate executing) {
    // The canvas update has several stages, and only the layout stage does work here. A root
    // destroyed after it was queued is skipped.
    if (executing != CanvasUpdate::Layout) return;
    if (RectTransform* r = root_.get()) RebuildNow(r);
}

uint64_t LayoutRebuilder::rebuildCount() noexcept { return g_rebuilds; }

void LayoutRebuilder::EnsureInstalled() {
    // Each hook is set only while it is empty, so repeated calls are harmless and a hook installed
    // earlier is kept.
    if (!CanvasUpdateRegistry::beforeLayout) CanvasUpdateRegistry::beforeLayout = &LayoutStep;
    if (!Graphic::markLayoutForRebuild) Graphic::markLayoutForRebuild = &LayoutRebuilder::MarkLayoutForRebuild;
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (!rect || !engine::IsAlive(rect)) return;
    EnsureInstalled();
    if (CanvasUpdateRegistry::IsRebuildingLayout()) {
        auto& d = Deferred();
        // One entry per rect is enough, however often it is marked during the rebuild.
        for (auto& h : d)
            if (h.get() == rect) return;
        d.emplace_back(rect);
        return;
    }
    RectTransform* root = rect;
    // Stops at the first parent without an active group. With groups on A and B and a text C below
    // them (A > B > C), marking C queues A; if B had no group, the walk would end at C although A
    // has one.
    for (RectTransform* parent = AsRect(rect->parent()); parent && HasActive(parent, true);
         parent = AsRect(parent->parent()))
        root = parent;
    // No group above and no controller on the rect itself means there is nothing to rebuild.
    if (root == rect && !HasActive(rect, false)) return;
    auto& m = Rebuilders();
    auto& slot = m[root->GetInstanceID()];
    // A new key starts with an empty slot. The map owns the rebuilder, and the canvas registry
    // gets a plain pointer to it.
    if (!slot || slot->IsDestroyed()) slot = std::make_unique<LayoutRebuilder>(root);
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(slot.get(), root);
}

// Starts at the given rect without looking for a group above it, and leaves a mark that is already
// queued in place.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (!rect || !engine::IsAlive(rect)) return;
    RebuildNow(rect);
}

// ---- tracker and utility ----------------------------------------------------

void DrivenRectTransformTracker::Add(Object* driver, RectTransform* rect, DrivenTransformProperties properties) {
    if (!rect) return;
    // The same driver and rect share one record whose flags add up: AnchorMinX (256) followed by
    // SizeDeltaX (4096) gives 4352.
    for (Record& r : records_)
        if (r.rect.get() == rect && r.driver.get() == driver) {
            r.properties = r.properties | properties;
            return;
        }
    records_.push_back(Record{Handle<Object>(driver), Handle<RectTransform>(rect), properties});
}

// Joins the flags of all drivers of the rect, so the result does not tell which driver owns which
// property.
DrivenTransformProperties DrivenRectTransformTracker::DrivenOf(const RectTransform* rect) const {
    DrivenTransformProperties p = DrivenTransformProperties::None;
    for (const Record& r : records_)
        if (r.rect.get() == rect) p = p | r.properties;
    return p;
}

// A Behaviour has its own enabled state; any other component counts as active whenever its object
// is active in the hierarchy.
bool LayoutActive(Component* c) {
    if (!c || !engine::IsAlive(c)) return false;
    if (auto* b = dynamic_cast<Behaviour*>(c)) return b->isActiveAndEnabled();
    return c->sceneObject() && c->sceneObject()->activeInHierarchy();
}

void LayoutComponents(RectTransform* rect, std::vector<Component*>& out) {
    out.clear();
    if (!rect || !rect->sceneObject()) return;
    for (Component* c : rect->sceneObject()->components())
        if (LayoutActive(c)) out.push_back(c);
}

float LayoutUtility::GetLayoutProperty(RectTransform* rect, const std::function<float(ILayoutElement&)>& property,
                                       float defaultValue, ILayoutElement** source) {
    if (source) *source = nullptr;
    if (!rect) return 0;
    float value = defaultValue;
    int32_t maxPriority = INT32_MIN;
    ScratchVector<ILayoutElement*> scratch;
    std::vector<ILayoutElement*>& elements = *scratch;
    Active(rect, elements);
    for (ILayoutElement* e : elements) {
        int32_t priority = e->layoutPriority();
        // An element that reports a negative value never raises maxPriority, so it does not hide
        // lower ones. With A at priority 0 giving 100 and B at priority 1 giving -1, the result is
        // 100; if B gave 50, it would be 50.
        if (priority < maxPriority) continue;
        float v = property(*e);
        if (!std::isfinite(v) || v < 0) continue;
        if (priority > maxPriority) {
            value = v;
            maxPriority = priority;
            if (source) *source = e;
        } else if (v > value) {
            value = v;
            if (source) *source = e;
        }
    }
    return value;
}

float LayoutUtility::GetMinWidth(RectTransform* r) {
    return GetLayoutProperty(r, [](ILayoutElement& e) { return e.minWidth(); }, 0);
}
float LayoutUtility::GetPreferredWidth(RectTransform* r) {
    // The two queries may be answered by different elements, so the minimum is applied afterwards:
    // a minimum of 80 and a preferred width of 50 give 80.
    return std::max(GetLayoutProperty(r, [](ILayoutElement& e) { return e.minWidth(); }, 0),
                    GetLayoutProperty(r, [](ILayoutElement& e) { return e.preferredWidth(); }, 0));
}
float LayoutUtility::GetFlexibleWidth(RectTransform* r) {
    return GetLayoutProperty(r, [](ILayoutElement& e) { return e.flexibleWidth(); }, 0);
}
float LayoutUtility::GetMinHeight(RectTransform* r) {
    return GetLayoutProperty(r, [](ILayoutElement& e) { return e.minHeight(); }, 0);
}
float LayoutUtility::GetPreferredHeight(RectTransform* r) {
    return std::max(GetLayoutProperty(r, [](ILayoutElement& e) { return e.minHeight(); }, 0),
                    GetLayoutProperty(r, [](ILayoutElement& e) { return e.preferredHeight(); }, 0));
}
float LayoutUtility::GetFlexibleHeight(RectTransform* r) {
    return GetLayoutProperty(r, [](ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}
float LayoutUtility::GetMinSize(RectTransform* r, int axis) { return axis == 0 ? GetMinWidth(r) : GetMinHeight(r); }
float LayoutUtility::GetPreferredSize(RectTransform* r, int axis) {
    return axis == 0 ? GetPreferredWidth(r) : GetPreferredHeight(r);
}
float LayoutUtility::GetFlexibleSize(RectTransform* r, int axis) {
    return axis == 0 ? GetFlexibleWidth(r) : GetFlexibleHeight(r);
}

}  // namespace engine
