#pragma once
// Placement of a scene object relative to its parent, and the hierarchy.
#include <string_view>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace engine {

class RectTransform;

class Transform : public Component {
public:
    Vector3 localPosition() const { return localPosition_; }
    void localPosition(Vector3 v);
    Quaternion localRotation() const { return localRotation_; }
    void localRotation(Quaternion q);
    Vector3 localScale() const { return localScale_; }
    void localScale(Vector3 v);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void localEulerAngles(Vector3 e) { localRotation(Quaternion::Euler(e)); }

    Vector3 position() const;
    void position(Vector3 v);
    Quaternion rotation() const;
    void rotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void eulerAngles(Vector3 e) { rotation(Quaternion::Euler(e)); }
    // World scale, exact only without rotated non-uniform parents.
    Vector3 lossyScale() const;
    void SetPositionAndRotation(Vector3 p, Quaternion q);
    void SetLocalPositionAndRotation(Vector3 p, Quaternion q);

    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 forward() const { return rotation() * Vector3::forward(); }

    // Worked out on first use after a change of this transform or an ancestor, then kept.
    const Matrix4x4& localToWorldMatrix() const;
    const Matrix4x4& worldToLocalMatrix() const;
    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }
    Vector3 InverseTransformVector(Vector3 v) const { return worldToLocalMatrix().MultiplyVector(v); }

    void Translate(Vector3 delta, bool inWorldSpace = false);
    void Rotate(Vector3 eulers, bool inWorldSpace = false);

    Transform* parent() const noexcept { return parent_; }
    // With worldPositionStays the world placement is kept and the local values
    // change; without it the local values are kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    bool IsChildOf(const Transform* other) const;

    int childCount() const noexcept { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A descendant by "a/b/c" names, each step among direct children in order.
    Transform* Find(std::string_view path) const;
    void DetachChildren();
    const std::vector<Transform*>& children() const noexcept { return children_; }

    // Set by every change of this transform or an ancestor; cleared by its user.
    bool hasChanged() const noexcept { return hasChanged_; }
    // Moves on whenever a transform gets another parent or place among its
    // siblings.
    static uint64_t hierarchyVersion() noexcept;
    // Called with the parent whose children changed order (set by the UI,
    // whose canvases draw in hierarchy order; it must not throw).
    inline static void (*siblingOrderChanged)(Transform* parent) noexcept = nullptr;
    void hasChanged(bool v) noexcept {
        hasChanged_ = v;
        if (!v && subtreeMarked_) Unmark();
    }
    // Ties this transform to a change watch (ChangeWatch.h; 0: to none): every
    // change of its placement or an ancestor's raises it.
    void TieChangeWatch(uint32_t watch) noexcept {
        if (watch == changeWatch_) return;
        changeWatch_ = watch;
        if (subtreeMarked_) Unmark();
    }

protected:
    Transform() = default;
    // Sets hasChanged and drops the kept world placement, here and below.
    void MarkChanged();
    // After a move to another parent, rect transforms fit themselves to it:
    // keeping the local position (anchoredPosition follows) or their
    // anchoring (the local position follows). Those whose size changed are
    // added to `resized` for the caller to announce.
    virtual void ParentChanged(bool /*keepLocalPosition*/, std::vector<Handle<RectTransform>>& /*resized*/) {}
    // After the local position was set directly.
    virtual void LocalPositionSet() {}

private:
    friend class detail::TreeBuilder;
    friend class detail::World;
    friend class SceneObject;
    friend class RectTransform;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    uint32_t rootSlot_ = 0;  // place in the world's root list while a root (a hint)
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::one();
    bool hasChanged_ = true;
    uint32_t changeWatch_ = 0;
    // Set when every mark in this subtree is set (changed, nothing kept) and
    // its tied watches are none or one, subtreeWatch_: a further change then
    // only raises that watch, without walking the subtree. Set by MarkChanged
    // only; cleared here and above by whatever clears a mark below, ties
    // another watch or links a child. Set implies set on every descendant.
    mutable bool subtreeMarked_ = false;
    uint32_t subtreeWatch_ = 0;
    void Unmark() const noexcept;

    bool CanMoveUnder(Transform* parent) const;

    // World placement kept between changes (see MarkChanged).
    void UpdateWorld() const;
    mutable Matrix4x4 localToWorld_;
    mutable Matrix4x4 worldToLocal_;
    mutable Quaternion worldRotation_;
    mutable Vector3 lossyScale_;
    mutable bool worldValid_ = false;
    mutable bool inverseValid_ = false;
    mutable bool rotationValid_ = false;
    mutable bool scaleValid_ = false;
};

}  // namespace engine
