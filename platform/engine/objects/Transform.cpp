/*
 * Stores a transform's local placement and its links to parent and children, and derives world
 * matrices, rotation and scale from them on demand. Setters write a local value and call
 * MarkChanged, which drops the kept world values below and raises tied watches; the const getters
 * rebuild them through the parent and clear the subtree mark with Unmark. World-space setters
 * convert into the parent's space first, then use the local ones. Reparenting goes through the
 * World for linking, activation and messages, and since those run handlers, SetParent checks its
 * handles again after them.
 */
#include "engine/objects/Transform.h"

#include <algorithm>

#include "engine/log/Report.h"
#include "engine/objects/ChangeWatch.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/World.h"

namespace engine {

namespace {
// A parent scale of zero has no inverse, so the local scale becomes 0 instead of infinity or NaN:
// 6 / 2 gives 3, 6 / 0 gives 0.
float SafeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
}  // namespace

namespace {
// Moved on by SetParent and SetSiblingIndex; linking a newly made object through World::LinkChild
// leaves it alone.
uint64_t g_hierarchyVersion = 0;
}
uint64_t Transform::hierarchyVersion() noexcept { return g_hierarchyVersion; }

void Transform::MarkChanged() {
    if (subtreeMarked_) {
        // Marked through and through since: only the watches need to hear.
        if (subtreeWatch_) ChangeWatch::Raise(subtreeWatch_);
        return;
    }
    hasChanged_ = true;
    worldValid_ = inverseValid_ = rotationValid_ = scaleValid_ = false;
    if (changeWatch_) ChangeWatch::Raise(changeWatch_);
    // Looks for one watch that can stand for the whole subtree. With no watch here and children
    // tied to 3 and 3, the subtree is marked with watch 3; with 3 and 5 it stays unmarked, so the
    // next change walks down again and raises both.
    uint32_t watch = changeWatch_;
    bool whole = true;
    for (Transform* c : children_) {
        c->MarkChanged();
        if (!c->subtreeMarked_)
            whole = false;
        else if (c->subtreeWatch_ && c->subtreeWatch_ != watch) {
            if (watch)
                whole = false;
            else
                watch = c->subtreeWatch_;
        }
    }
    subtreeMarked_ = whole;
    subtreeWatch_ = watch;
}

// Unmarked here implies unmarked above, so the walk stops at the first one.
void Transform::Unmark() const noexcept {
    for (const Transform* t = this; t && t->subtreeMarked_; t = t->parent_) t->subtreeMarked_ = false;
}

// A kept value implies the same value kept above: a change drops the whole
// subtree's, and working one out works out the parent's first.
void Transform::UpdateWorld() const {
    Matrix4x4 m = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    localToWorld_ = parent_ ? parent_->localToWorldMatrix() * m : m;
    worldValid_ = true;
    // A value is kept again, so the next change must walk this subtree instead of taking the short
    // way in MarkChanged.
    if (subtreeMarked_) Unmark();
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    if (!worldValid_) UpdateWorld();
    return localToWorld_;
}

const Matrix4x4& Transform::worldToLocalMatrix() const {
    if (!inverseValid_) {
        worldToLocal_ = localToWorldMatrix().inverse();
        inverseValid_ = true;
        if (subtreeMarked_) Unmark();
    }
    return worldToLocal_;
}

void Transform::localPosition(Vector3 v) {
    localPosition_ = v;
    MarkChanged();
    LocalPositionSet();
}
void Transform::localRotation(Quaternion q) {
    // Normalized here because world rotations are products of these, and a length other than 1
    // would grow or shrink down the hierarchy.
    localRotation_ = q.normalized();
    MarkChanged();
}
void Transform::localScale(Vector3 v) {
    localScale_ = v;
    MarkChanged();
}

Vector3 Transform::position() const {
    // Goes through the parent's matrix, so this transform's own matrix need not be built just to
    // read its position.
    return parent_ ? parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition_) : localPosition_;
}
void Transform::position(Vector3 v) { localPosition(parent_ ? parent_->InverseTransformPoint(v) : v); }

Quaternion Transform::rotation() const {
    if (!rotationValid_) {
        worldRotation_ = parent_ ? parent_->rotation() * localRotation_ : localRotation_;
        rotationValid_ = true;
        if (subtreeMarked_) Unmark();
    }
    return worldRotation_;
}
// Solves parent * local = q for the local rotation, hence the parent's inverse on the left.
void Transform::rotation(Quaternion q) { localRotation(parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q); }

Vector3 Transform::lossyScale() const {
    if (!scaleValid_) {
        // Multiplied per axis: a parent at (2, 1, 1) and a local scale of (3, 1, 1) give (6, 1,
        // 1).
        lossyScale_ = parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
        scaleValid_ = true;
        if (subtreeMarked_) Unmark();
    }
    return lossyScale_;
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    rotation(q);
    position(p);
}
void Transform::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
    // Written to the field directly, so that the one MarkChanged inside localPosition covers both
    // values.
    localRotation_ = q.normalized();
    localPosition(p);
}

void Transform::Translate(Vector3 delta, bool inWorldSpace) {
    // A local delta is turned but not scaled: a length of 2 moves 2 world units even under a
    // parent scaled by 3.
    position(position() + (inWorldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(Vector3 eulers, bool inWorldSpace) {
    Quaternion q = Quaternion::Euler(eulers);
    // The new turn goes on the left to act about world axes, and on the right to act about the
    // transform's own axes.
    if (inWorldSpace) rotation(q * rotation());
    else localRotation(localRotation_ * q);
}

bool Transform::CanMoveUnder(Transform* parent) const {
    if (sceneObject()->destroying_ || (parent && parent->sceneObject()->destroying_)) {
        ReportError("SetParent: '{0}' or its new parent is being destroyed", name());
        return false;
    }
    // IsChildOf counts a transform as its own child, so this also refuses parent == this. A null
    // parent passes and makes a root.
    if (parent && parent->IsChildOf(this)) {
        ReportError("SetParent: '{0}' cannot become a child of itself or of its own descendant '{1}'", name(),
                    parent->name());
        return false;
    }
    return true;
}

// Order: the before-message to the subtree, the move, the activation it
// causes (OnDisable, or Awake and OnEnable), then the after-message to the
// subtree and the children-changed message to the old and the new parent.
void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    // A destroyed parent counts as none, so the transform becomes a root.
    if (parent && !engine::IsAlive(parent)) parent = nullptr;
    if (parent == parent_ || !CanMoveUnder(parent)) return;
    auto& world = detail::World::Get();
    Handle<Transform> self(this), target(parent);
    world.Raise(sceneObject(), messages::OnBeforeTransformParentChanged, true);
    // The handlers may have destroyed or moved either side.
    if (!self || (parent && !target)) return;
    if (parent == parent_ || !CanMoveUnder(parent)) return;

    Handle<Transform> old(parent_);
    // Read before the unlinking, which clears the parent and drops the kept world values.
    Vector3 wp = position(), ws = lossyScale();
    Quaternion wr = rotation();
    world.UnlinkChild(this);
    world.LinkChild(parent, this, -1);
    ++g_hierarchyVersion;
    if (worldPositionStays) {
        if (parent) {
            // The fields are written without their setters, so hooks and marks do not run on a
            // half-converted placement. With a world scale of 6 under a parent of scale 2, the
            // local scale becomes 3.
            localPosition_ = parent->InverseTransformPoint(wp);
            localRotation_ = (Quaternion::Inverse(parent->rotation()) * wr).normalized();
            Vector3 ps = parent->lossyScale();
            localScale_ = {SafeDiv(ws.x, ps.x), SafeDiv(ws.y, ps.y), SafeDiv(ws.z, ps.z)};
        } else {
            localPosition_ = wp, localRotation_ = wr, localScale_ = ws;
        }
    }
    MarkChanged();
    std::vector<Handle<RectTransform>> resized;
    ParentChanged(worldPositionStays, resized);
    // Runs OnEnable, OnDisable or Awake, which may destroy this transform; the remaining messages
    // are then dropped.
    world.RefreshActive(sceneObject());
    if (!self) return;
    world.Raise(sceneObject(), messages::OnTransformParentChanged, true);
    if (Transform* o = old.get()) world.Raise(o->sceneObject(), messages::OnTransformChildrenChanged, false);
    if (Transform* p = target.get()) world.Raise(p->sceneObject(), messages::OnTransformChildrenChanged, false);
    for (const auto& r : resized)
        if (r) world.Raise(r->sceneObject(), messages::OnRectTransformDimensionsChange, false);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        ReportError("GetChild: index {0} is out of range for '{1}' with {2} children", index, name(), childCount());
        return nullptr;
    }
    return children_[index];
}

int Transform::GetSiblingIndex() const {
    // A linear search in the parent's list or among the roots; one that is not found reads as 0.
    const auto& list = parent_ ? parent_->children_ : detail::World::Get().roots();
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

void Transform::SetSiblingIndex(int index) {
    auto& world = detail::World::Get();
    Transform* p = parent_;
    int count = p ? p->childCount() : static_cast<int>(world.roots().size());
    // The index is the place after the move: in A B C D, moving A to 2 first leaves B C D, then
    // gives B C A D.
    index = std::clamp(index, 0, count - 1);
    int at = GetSiblingIndex();
    if (index == at) return;
    // Only the order changes: the placement and the marks stay as they are.
    if (p) {
        auto& list = p->children_;
        list.erase(list.begin() + at);
        list.insert(list.begin() + index, this);
    } else {
        world.MoveRoot(at, index);
    }
    ++g_hierarchyVersion;
    // Reordering roots tells nobody; it shows only in hierarchyVersion.
    if (p && siblingOrderChanged) siblingOrderChanged(p);
    if (p) world.Raise(p->sceneObject(), messages::OnTransformChildrenChanged, false);
}

// The huge index is clamped to the last place by SetSiblingIndex.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        // Empty steps are passed over, so "/a//b" reads as "a/b", and an empty path returns this
        // transform.
        if (step.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : at->children_)
            if (c->name() == step) {
                // The first match is final: if two children are named "a" and only the second has
                // a "b", "a/b" finds nothing.
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<Transform*>(at);
}

void Transform::DetachChildren() {
    // A copy, because SetParent takes each child out of children_ during the loop.
    std::vector<Transform*> kids = children_;
    for (Transform* c : kids) c->SetParent(nullptr, true);
}

}  // namespace engine
