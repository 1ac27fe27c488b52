#pragma once
// Screen areas that floating markers keep clear of. Enabled ranges are kept
// in Actives; their bounds are screen pixels from the bottom-left corner,
// recomputed only when dirty and only when To or UpdateRect asks. One late
// callback (group 0) shared by all marks a range dirty when its own, its
// parent's or a linked transform changed.
//   UISingleRectRange  one element
//   UIRectRange        the union of several elements (active ones only)
//   UIParentRange      the span of its first and last active child
// To places a marker at the screen border in a direction and slides it to
// the nearest free spot beside a range it would cover. Main thread only.
#include <vector>

#include "core/timers/FrameOwner.h"
#include "core/timers/TimerFrame.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Message.h"
#include "engine/objects/Object.h"
#include "engine/ui/layout/LayoutInterfaces.h"
#include "runtime/Collections.h"

namespace engine {
class Canvas;
class RectTransform;
}  // namespace engine

namespace BF {

class RectRangeBase : public engine::Behaviour {
public:
    enum class AlterType { Null = 0, Add = 1, Sub = 2, All = 3 };

    AlterType X = AlterType::Add;
    AlterType Y = AlterType::Add;
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool isValid = false;
    engine::Handle<engine::Canvas> canvas;
    engine::Handle<engine::RectTransform> rectTransform;
    bool isDirty = true;
    // Transforms whose changes also make the range dirty; may be none.
    rt::ArrayOf<engine::Handle<engine::RectTransform>> linkRect;

    // The enabled ranges in the order they were enabled. A range leaves the
    // list when disabled (also before it is destroyed), so entries are live.
    static inline std::vector<RectRangeBase*> Actives;
    static inline TimerFrame::Handle late_update = nullptr;
    static inline float s_xMin = 0, s_yMin = 0, s_xMax = 0, s_yMax = 0;

    void SetDirty() { isDirty = true; }
    void UpdateRect();
    virtual void OnUpdateRect() = 0;

    bool Contains(float x, float y) const { return xMin <= x && x <= xMax && yMin <= y && y <= yMax; }
    // Strict: touching edges do not overlap.
    bool Overlaps(float bxMin, float byMin, float bxMax, float byMax) const {
        return bxMin < xMax && bxMax > xMin && byMin < yMax && yMin < byMax;
    }
    // Overlaps, or a vertical edge of the box touches this range with its
    // bottom or top end.
    bool ContainsOrOverlaps(float bxMin, float byMin, float bxMax, float byMax) const;

    // Any active range (valid or not) ContainsOrOverlaps the box.
    static bool IsContains(float bxMin, float byMin, float bxMax, float byMax);
    // From centre-based bounds to a bottom-left-based rectangle.
    static engine::Rect ToRect(float bxMin, float byMin, float bxMax, float byMax);
    static engine::Rect ToRect(const RectRangeBase& rect) {
        return ToRect(rect.xMin, rect.yMin, rect.xMax, rect.yMax);
    }
    static engine::Vector2 ToLB(engine::Vector2 p);
    // A marker of half-extents (width, height) at the screen border in the
    // direction `angle` (degrees counter-clockwise from +x), moved beside a
    // range it would cover; screen pixels from the bottom-left corner.
    static engine::Vector2 To(int width, int height, float angle);
    // The shared late callback; false (and forgotten) once no range is active.
    static bool LateUpdateAll();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // The screen rectangle of `rect` through this range's canvas camera.
    void ScreenRect(const engine::RectTransform* rect, float& x0, float& y0, float& x1, float& y1) const;

private:
    static engine::Vector2 BorderPoint(float sw, float sh, float w, float h, float angle);
    static inline detail::FrameOwner lateOwner_;
};

class UISingleRectRange : public RectRangeBase {
public:
    engine::Handle<engine::RectTransform> rect;  // its own when not set; none once destroyed
    void OnUpdateRect() override;

protected:
    const engine::MessageTable* messageTable() const override;

private:
    bool goneLogged_ = false;
};

class UIRectRange : public RectRangeBase {
public:
    rt::ArrayOf<engine::Handle<engine::RectTransform>> rects;
    void OnUpdateRect() override;
};

class UIParentRange : public RectRangeBase, public engine::ILayoutController {
public:
    void OnUpdateRect() override;
    void SetLayoutHorizontal() override { SetDirty(); }
    void SetLayoutVertical() override { SetDirty(); }
};

}  // namespace BF
