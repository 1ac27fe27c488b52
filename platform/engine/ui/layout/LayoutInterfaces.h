#pragma once
// The layout system's interfaces, found on the components of a rect's object.
//
// A layout element reports min, preferred and flexible sizes per axis; where
// several on one object report a value, the highest layoutPriority wins,
// equal priorities keep the larger value, and negative (or not finite)
// values are ignored. Layout controllers set sizes: groups those of their
// children, self controllers (fitters) their own.
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {

class RectTransform;
class Object;

class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() = 0;
    virtual void CalculateLayoutInputVertical() = 0;
    virtual float minWidth() const = 0;
    virtual float preferredWidth() const = 0;
    virtual float flexibleWidth() const = 0;
    virtual float minHeight() const = 0;
    virtual float preferredHeight() const = 0;
    virtual float flexibleHeight() const = 0;
    virtual int32_t layoutPriority() const = 0;
};

class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};
class ILayoutGroup : public ILayoutController {};
class ILayoutSelfController : public ILayoutController {};

class ILayoutIgnorer {
public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() const = 0;
};

// Padding of a group, in units.
struct RectOffset {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    int32_t horizontal() const noexcept { return left + right; }
    int32_t vertical() const noexcept { return top + bottom; }
};

// The rect properties a layout component sets (bit flags).
enum class DrivenTransformProperties : int32_t {
    None = 0,
    AnchoredPositionX = 1 << 1,
    AnchoredPositionY = 1 << 2,
    AnchorMinX = 1 << 8,
    AnchorMinY = 1 << 9,
    AnchorMaxX = 1 << 10,
    AnchorMaxY = 1 << 11,
    SizeDeltaX = 1 << 12,
    SizeDeltaY = 1 << 13,
    PivotX = 1 << 14,
    PivotY = 1 << 15,
    AnchoredPosition = AnchoredPositionX | AnchoredPositionY,
    AnchorMin = AnchorMinX | AnchorMinY,
    AnchorMax = AnchorMaxX | AnchorMaxY,
    Anchors = AnchorMin | AnchorMax,
    SizeDelta = SizeDeltaX | SizeDeltaY,
    Pivot = PivotX | PivotY,
};
constexpr DrivenTransformProperties operator|(DrivenTransformProperties a, DrivenTransformProperties b) {
    return DrivenTransformProperties(int32_t(a) | int32_t(b));
}

// Which rects a layout component drives and what of them: records only
// (they tell a reader who owns a value); Clear forgets them.
class DrivenRectTransformTracker {
public:
    struct Record {
        Handle<Object> driver;
        Handle<RectTransform> rect;
        DrivenTransformProperties properties = DrivenTransformProperties::None;
    };
    void Add(Object* driver, RectTransform* rect, DrivenTransformProperties properties);
    void Clear() { records_.clear(); }
    const std::vector<Record>& records() const noexcept { return records_; }
    // What this tracker drives of `rect` (None when not tracked).
    DrivenTransformProperties DrivenOf(const RectTransform* rect) const;

private:
    std::vector<Record> records_;
};

}  // namespace engine
