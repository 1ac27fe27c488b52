/*
 * Keeps a UI rectangle's size and local position in step with its anchoring and its parent's
 * rectangle. A field set goes through Set or SetMany, which store the values, call Place, let
 * AfterChange carry a new size or pivot down through the rect-transform children, and raise the
 * size messages last. Children measure against the parent's cached size_, so a parent has to be
 * placed before they refit. Setting the local position runs the other way and recomputes
 * anchoredPosition.
 */
#include "engine/objects/RectTransform.h"

#include <cmath>

#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/World.h"

namespace engine {

namespace {

// The list of rects a change resized, taken from a per-thread pool and given
// back (emptied) after the change, so that steady resizing takes no heap
// memory once warm; a change made by a resize handler takes a list of its own.
struct ResizedScratch {
    std::vector<Handle<RectTransform>> list;
    static std::vector<std::vector<Handle<RectTransform>>>& Pool() {
        thread_local std::vector<std::vector<Handle<RectTransform>>> pool;
        return pool;
    }
    ResizedScratch() {
        auto& pool = Pool();
        if (!pool.empty()) {
            list = std::move(pool.back());
            pool.pop_back();
        }
    }
    ~ResizedScratch() {
        list.clear();
        try {
            Pool().push_back(std::move(list));
        } catch (...) {  // no room to keep it: it is freed instead
        }
    }
    ResizedScratch(const ResizedScratch&) = delete;
    ResizedScratch& operator=(const ResizedScratch&) = delete;
};

}  // namespace

namespace {
bool Differs(Vector2 a, Vector2 b) noexcept { return a.x != b.x || a.y != b.y; }
bool Finite(Vector2 v) noexcept { return std::isfinite(v.x) && std::isfinite(v.y); }
constexpr const char* kSlotNames[] = {"anchorMin", "anchorMax", "anchoredPosition", "sizeDelta", "pivot"};
}  // namespace

// An owned value is stored by its transform, which checks it and refits the children; a free value
// is just overwritten.
void RectValue::operator()(Vector2 v) {
    if (owner_) owner_->Set(slot_, v);
    else value_ = v;
}

// The numbers must agree with the slots given to the fields in the class and with the order of
// kSlotNames.
RectValue& RectTransform::Slot(int slot) {
    switch (slot) {
        case 0: return anchorMin;
        case 1: return anchorMax;
        case 2: return anchoredPosition;
        case 3: return sizeDelta;
        default: return pivot;
    }
}

// Reads the size from the parent's last placement instead of working it out up the chain.
Vector2 RectTransform::ParentSize() const {
    auto* p = dynamic_cast<const RectTransform*>(parent_);
    return p ? p->size_ : Vector2::zero();
}

// With x anchors 0 and 1, a parent 200 wide and sizeDelta.x -20, the width is -20 + 1 * 200 = 180.
Vector2 RectTransform::Size() const {
    return sizeDelta.value_ + Vector2::Scale(anchorMax.value_ - anchorMin.value_, ParentSize());
}

Vector3 RectTransform::anchoredPosition3D() const {
    const Vector2 a = anchoredPosition();
    return {a.x, a.y, localPosition().z};
}

void RectTransform::anchoredPosition3D(Vector3 v) {
    anchoredPosition(Vector2(v.x, v.y));
    // Read only after the anchored position is set, because that rewrites the local x and y.
    const Vector3 local = localPosition();
    if (local.z != v.z) localPosition(Vector3(local.x, local.y, v.z));
}

Rect RectTransform::rect() const { return {-Vector2::Scale(pivot.value_, size_), size_}; }

// For a parent 200 wide with pivot 0.5, its rectangle starts at x -100. Anchors 0 and 1 with an
// own pivot of 0.25 give the fraction 0.25, so the reference is -100 + 0.25 * 200 = -50.
Vector2 RectTransform::AnchorReference() const {
    auto* p = dynamic_cast<const RectTransform*>(parent_);
    if (!p) return Vector2::zero();
    Rect pr = p->rect();
    Vector2 at = anchorMin.value_ + Vector2::Scale(anchorMax.value_ - anchorMin.value_, pivot.value_);
    return pr.position() + Vector2::Scale(at, pr.size());
}

void RectTransform::Place() {
    size_ = Size();
    Vector2 ref = AnchorReference();
    localPosition_.x = ref.x + anchoredPosition.value_.x;
    localPosition_.y = ref.y + anchoredPosition.value_.y;
    MarkChanged();
}

// The inverse of Place: the local position is kept and anchoredPosition becomes its distance from
// the anchor reference.
void RectTransform::LocalPositionSet() {
    Vector2 ref = AnchorReference();
    anchoredPosition.value_ = {localPosition_.x - ref.x, localPosition_.y - ref.y};
}

void RectTransform::Set(int slot, Vector2 v) {
    if (!Finite(v)) {
        ReportError("RectTransform.{0} of '{1}' must be finite; ({2}, {3}) was refused", kSlotNames[slot], name(), v.x,
                    v.y);
        return;
    }
    RectValue& field = Slot(slot);
    if (!Differs(field.value_, v)) return;
    // Taken before the write, as AfterChange finds out what changed by comparing these with the
    // new values.
    Vector2 oldSize = size_, oldPivot = pivot.value_;
    field.value_ = v;
    Place();
    ResizedScratch scratch;
    AfterChange(oldSize, oldPivot, scratch.list);
    // Raised once the whole subtree is refitted, so a handler reads final sizes and may itself set
    // fields.
    RaiseResized(scratch.list);
}

void RectTransform::SetMany(Vector2 anchoredPos, Vector2 delta) {
    if (!Finite(anchoredPos) || !Finite(delta)) {
        ReportError("RectTransform offsets of '{0}' must be finite; the change was refused", name());
        return;
    }
    Vector2 oldSize = size_, oldPivot = pivot.value_;
    anchoredPosition.value_ = anchoredPos;
    sizeDelta.value_ = delta;
    Place();
    ResizedScratch scratch;
    AfterChange(oldSize, oldPivot, scratch.list);
    RaiseResized(scratch.list);
}

// A new size or pivot moves the rectangle the children measure against.
void RectTransform::AfterChange(Vector2 oldSize, Vector2 oldPivot, std::vector<Handle<RectTransform>>& resized) {
    // A pure move stops here: children are placed in this rectangle's own space, which a move
    // leaves as it was. Adding this rect before visiting the children gives the list its
    // outermost-first order.
    bool sized = Differs(oldSize, size_);
    if (sized) resized.emplace_back(this);
    if (!sized && !Differs(oldPivot, pivot.value_)) return;
    for (Transform* child : children_)
        if (auto* r = dynamic_cast<RectTransform*>(child)) r->Refit(resized);
}

void RectTransform::Refit(std::vector<Handle<RectTransform>>& resized) {
    Vector2 oldSize = size_;
    Place();
    // Passing the current pivot as the old one means that only a changed size carries on to the
    // next level.
    AfterChange(oldSize, pivot.value_, resized);
}

void RectTransform::ParentChanged(bool keepLocalPosition, std::vector<Handle<RectTransform>>& resized) {
    Vector2 oldSize = size_;
    // Either the local position stays and anchoredPosition is recomputed, or the anchoring stays
    // and the local position follows. Size is taken from the new parent both ways. Resized rects
    // are only listed here; raising the messages is left to the caller.
    if (keepLocalPosition) {
        size_ = Size();
        LocalPositionSet();
        MarkChanged();
    } else {
        Place();
    }
    AfterChange(oldSize, pivot.value_, resized);
}

// Outermost first; a handler may destroy later ones, which are then passed over.
void RectTransform::RaiseResized(const std::vector<Handle<RectTransform>>& resized) {
    auto& world = detail::World::Get();
    for (const auto& r : resized)
        if (RectTransform* t = r.get()) world.Raise(t->sceneObject(), messages::OnRectTransformDimensionsChange, false);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = axis == Axis::Vertical ? 1 : 0;
    Vector2 d = sizeDelta.value_;
    // The part of the size that comes from the anchors. With anchors 0 and 0.5 in a parent of 200
    // it is 100, so a wanted size of 150 stores a sizeDelta of 50.
    float spread = (i == 0 ? anchorMax.value_.x - anchorMin.value_.x : anchorMax.value_.y - anchorMin.value_.y) *
                   ParentSize()[i];
    (i == 0 ? d.x : d.y) = size - spread;
    sizeDelta(d);
}

// Moves the min corner and leaves the max corner in place. With sizeDelta 100, pivot 0.5 and
// anchoredPosition 0, offsetMin is -50; setting -30 gives d = 20, anchoredPosition 10 and
// sizeDelta 80, and offsetMax is still 10 + 40 = 50.
void RectTransform::offsetMin(Vector2 v) {
    Vector2 d = v - offsetMin();
    SetMany(anchoredPosition.value_ + Vector2::Scale(d, Vector2::one() - pivot.value_), sizeDelta.value_ - d);
}

// The mirror case: the size grows by d and the pivot moves by its own share of d, which keeps
// offsetMin fixed.
void RectTransform::offsetMax(Vector2 v) {
    Vector2 d = v - offsetMax();
    SetMany(anchoredPosition.value_ + Vector2::Scale(d, pivot.value_), sizeDelta.value_ + d);
}

}  // namespace engine
