#pragma once
// The transform of UI elements: a rectangle placed against its parent's.
//
// The anchors are fractions of the parent's rectangle (anchorMin, anchorMax);
// the element's size is sizeDelta plus the anchors' spread times the parent's
// size, and its pivot (a fraction of its own rectangle) sits anchoredPosition
// away from the pivot's point within the anchors. The local position follows
// from these and the parent's rectangle, and changes with them: setting one
// moves the element, a change of the parent's size or pivot moves (and with
// spread anchors, resizes) its rect-transform children, and every size change
// raises OnRectTransformDimensionsChange. Setting the local position instead
// moves anchoredPosition along. A parent without a rect transform counts as
// an empty rectangle at its origin.
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Transform.h"

namespace engine {

class RectTransform;

// One placement value of a rect transform: read `rt->pivot()`, set
// `rt->pivot(v)` or `rt->pivot = v`. Sets go through the rect transform. The
// registry sees (and stores) it as a Vector2.
class RectValue {
public:
    RectValue() = default;
    explicit RectValue(Vector2 v) : value_(v) {}  // a free value, owned by no transform
    RectValue(const RectValue& o) : value_(o.value_) {}
    RectValue& operator=(const RectValue& o) {
        (*this)(o.value_);
        return *this;
    }
    RectValue& operator=(Vector2 v) {
        (*this)(v);
        return *this;
    }

    Vector2 operator()() const noexcept { return value_; }
    operator Vector2() const noexcept { return value_; }
    void operator()(Vector2 v);

private:
    friend class RectTransform;
    RectValue(RectTransform* owner, int slot, Vector2 v) : value_(v), owner_(owner), slot_(slot) {}
    Vector2 value_;
    RectTransform* owner_ = nullptr;
    int slot_ = 0;
};

class RectTransform : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    RectValue anchorMin{this, 0, {0.5f, 0.5f}};
    RectValue anchorMax{this, 1, {0.5f, 0.5f}};
    RectValue anchoredPosition{this, 2, {0.0f, 0.0f}};
    RectValue sizeDelta{this, 3, {100.0f, 100.0f}};
    RectValue pivot{this, 4, {0.5f, 0.5f}};

    // anchoredPosition with the local z: setting it sets both.
    Vector3 anchoredPosition3D() const;
    void anchoredPosition3D(Vector3 v);

    // The rectangle in this transform's own space: its pivot at the origin.
    Rect rect() const;
    // Sets sizeDelta so that the size along the axis is `size` with the current anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // The corners' offsets from their anchors, derived from the fields above.
    Vector2 offsetMin() const { return anchoredPosition() - Vector2::Scale(sizeDelta(), pivot()); }
    Vector2 offsetMax() const { return anchoredPosition() + Vector2::Scale(sizeDelta(), Vector2::one() - pivot()); }
    void offsetMin(Vector2 v);
    void offsetMax(Vector2 v);

protected:
    friend class SceneObject;
    friend class detail::World;
    RectTransform() = default;
    void ParentChanged(bool keepLocalPosition, std::vector<Handle<RectTransform>>& resized) override;
    void LocalPositionSet() override;

private:
    friend class RectValue;
    RectValue& Slot(int slot);
    void Set(int slot, Vector2 v);
    // Several values at once, with one move and one size check.
    void SetMany(Vector2 anchoredPos, Vector2 delta);
    Vector2 Size() const;
    Vector2 ParentSize() const;
    // Where the pivot sits with anchoredPosition 0, in the parent's space.
    Vector2 AnchorReference() const;
    void Place();  // the local position from the anchoring
    // After a change of this rectangle: its children refit, resized ones noted.
    void AfterChange(Vector2 oldSize, Vector2 oldPivot, std::vector<Handle<RectTransform>>& resized);
    void Refit(std::vector<Handle<RectTransform>>& resized);  // after the parent's rectangle changed
    static void RaiseResized(const std::vector<Handle<RectTransform>>& resized);

    Vector2 size_{100.0f, 100.0f};  // the size as last placed; children measure against it
};

}  // namespace engine

namespace rt {
template <>
struct HasOwnBoxing<engine::RectValue> : std::true_type {};
template <>
struct Boxing<engine::RectValue> {
    static const Type* GetType() { return TypeOf<engine::Vector2>(); }
    static Object Box(const engine::RectValue& v) { return Object(v()); }
    static bool Is(const Object& o) { return o.Is<engine::Vector2>(); }
    static engine::RectValue Unbox(const Object& o) { return engine::RectValue(o.As<engine::Vector2>()); }
};
}  // namespace rt
