/*
 * Moves a content rect under a view rect in answer to drags, wheel steps and leftover motion. The
 * handlers and LateUpdate refresh m_ViewBounds and m_ContentBounds with UpdateBounds, work out a
 * new anchored position, correct it with CalculateOffset and pass it to
 * SetContentAnchoredPosition, which drops the axes that are switched off. CalculateOffset reads
 * the two bounds as they stand, so UpdateBounds has to run before it. LateUpdate also measures
 * velocity_ during a drag, spends it afterwards, and finds changes to report by comparing with
 * what UpdatePrevData kept. The registration block at the end exposes fields and accessors by
 * name.
 */
#include "engine/ui/controls/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Builder.h"

namespace engine {
namespace {

// Drags closer than this to an edge count as inside.
constexpr float kEdgeSlack = 0.001f;

// Axis 0 is x and any other number is y, which lets the spring, rubber-band and
// normalized-position code handle both axes with the same lines.
float Axis(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
float Axis(Vector3 v, int axis) { return axis == 0 ? v.x : v.y; }
void SetAxis(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// The camera comes from the raycaster that took the press, not from whatever lies under the
// pointer now, so the start and later points of one drag are converted alike. Null when the press
// had no raycaster.
const Camera* PressCamera(const PointerEventData& e) {
    BaseRaycaster* r = e.pointerPressRaycast.module.get();
    return r ? r->eventCamera() : nullptr;
}

bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

// The bounds are measured in the view's space, so a new viewport makes the old ones meaningless;
// the queued rebuild measures them again after layout.
void ScrollRect::viewport(RectTransform* rt) {
    m_Viewport = Handle<RectTransform>(rt);
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this, this);
}

namespace {

// Brings a stored value into [lo, hi] (a non-number to `fallback`) and notes
// the change in `fixed`.
void ClampStored(float& v, float lo, float hi, float fallback, const char* what, std::string& fixed) {
    // An infinite value takes the fallback and not the nearest limit: a deceleration rate of 1.7
    // becomes 1, an infinite one becomes 0.135. A NaN never equals itself, so replacing one always
    // gets past the equality test and is reported.
    const float was = v;
    v = std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    if (v == was) return;
    if (!fixed.empty()) fixed += ", ";
    fixed += rt::Format("{0} {1} to {2}", what, was, v);
}

}  // namespace

// Changes are gathered into one string, so a stored elasticity of -2 and rate of 1.5 give a single
// error naming both, as "elasticity -2 to 0, deceleration rate 1.5 to 1".
void ScrollRect::OnAfterRestore() {
    std::string fixed;
    const float inf = std::numeric_limits<float>::infinity();
    ClampStored(m_Elasticity, 0.0f, inf, 0.1f, "elasticity", fixed);
    ClampStored(m_DecelerationRate, 0.0f, 1.0f, 0.135f, "deceleration rate", fixed);
    // Infinite limits leave finite values alone, negative ones included, since a negative
    // sensitivity just reverses the wheel.
    ClampStored(m_ScrollSensitivity, -inf, inf, 1.0f, "scroll sensitivity", fixed);
    if (!fixed.empty()) ReportError("ScrollRect '{0}': stored {1}", name(), fixed);
}

// Unlike restored data, a bad value here is not clamped: the call is dropped and the old value
// stays.
void ScrollRect::elasticity(float v) {
    if (!std::isfinite(v) || v < 0) {
        ReportError("ScrollRect: elasticity {0} refused", v);
        return;
    }
    m_Elasticity = v;
}

// The rate is the share of velocity left after one second. At 0 the content stops on the next
// step, at 1 it never slows, and above 1 it would speed up, hence the range.
void ScrollRect::decelerationRate(float v) {
    if (!std::isfinite(v) || v < 0 || v > 1) {
        ReportError("ScrollRect: deceleration rate {0} refused (0 to 1)", v);
        return;
    }
    m_DecelerationRate = v;
}

void ScrollRect::scrollSensitivity(float v) {
    if (!std::isfinite(v)) {
        ReportError("ScrollRect: scroll sensitivity {0} refused", v);
        return;
    }
    m_ScrollSensitivity = v;
}

// A NaN would survive each decay step in LateUpdate, because fabs(v) < 1 is false for it, and
// SetContentAnchoredPosition would then refuse the positions made from it.
void ScrollRect::velocity(Vector2 v) {
    if (!Finite(v)) {
        ReportError("ScrollRect: velocity ({0}, {1}) refused", v.x, v.y);
        return;
    }
    velocity_ = v;
}

RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = m_Viewport.get()) return v;
    // The cast gives null when this object's transform is not a RectTransform; UpdateBounds and
    // ContentBoundsInView test for that.
    return dynamic_cast<RectTransform*>(transform());
}

Transform* ScrollRect::elementTransform() const { return engine::IsAlive(this) ? transform() : nullptr; }

// Queues the first measurement. Until Rebuild has run, hasRebuiltLayout_ stays false and
// EnsureLayoutHasRebuilt may force a canvas update.
void ScrollRect::OnEnable() {
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this, this);
}

// With m_Dragging cleared, drag events that arrive after a re-enable are ignored until a new
// OnBeginDrag. Clearing hasRebuiltLayout_ makes the next user of the bounds wait for a fresh
// layout.
void ScrollRect::OnDisable() {
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    m_Dragging = false;
    m_Scrolling = false;
    hasRebuiltLayout_ = false;
    velocity_ = Vector2();
}

// Rect sizes are settled only after layout, so earlier phases are skipped. UpdatePrevData copies
// the bounds and must follow UpdateBounds; LateUpdate then compares against this layout.
void ScrollRect::Rebuild(CanvasUpdate executing) {
    if (executing != CanvasUpdate::PostLayout) return;
    UpdateBounds();
    UpdatePrevData();
    hasRebuiltLayout_ = true;
}

// No update is forced while a layout rebuild is already running, which would re-enter it. A forced
// update can run other components' code, so callers test this object and m_Content again
// afterwards.
void ScrollRect::EnsureLayoutHasRebuilt() {
    if (!hasRebuiltLayout_ && !CanvasUpdateRegistry::IsRebuildingLayout()) Canvas::ForceUpdateCanvases();
}

// A true result also promises that m_Content is set, which OnBeginDrag and OnDrag rely on when
// they use it without a test.
bool ScrollRect::IsActiveForPointer(const PointerEventData& e) const {
    return e.button == PointerEventData::InputButton::Left && isActiveAndEnabled() && m_Content.get() != nullptr;
}

// Zeroing the velocity here lets a press catch content that is still coasting, even if no drag
// follows.
void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    velocity_ = Vector2();
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (!IsActiveForPointer(e)) return;
    UpdateBounds();
    // The result of the conversion is not checked, so the point is cleared first and none from an
    // earlier drag can remain.
    pointerStartLocalCursor_ = Vector2();
    RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, PressCamera(e),
                                                             pointerStartLocalCursor_);
    contentStartPosition_ = m_Content->anchoredPosition();
    m_Dragging = true;
}

// Needs neither content nor an enabled view, so the drag ends even if the content went away during
// it. velocity_ is left for LateUpdate to carry on with.
void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    m_Dragging = false;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    // m_Dragging is false when OnBeginDrag turned the drag down, so its later events are ignored
    // too.
    if (!m_Dragging || !IsActiveForPointer(e)) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, PressCamera(e), local))
        return;
    UpdateBounds();
    // Measured from the start of the drag, not from the last event, so corrections at an edge do
    // not add up. With the content starting at x 100 and the pointer going from 10 to 35, the
    // wanted x is 125. The bounds describe the content where it is now, so CalculateOffset gets
    // the distance from the current position.
    Vector2 position = contentStartPosition_ + (local - pointerStartLocalCursor_);
    // Where the content would sit past the edges; an elastic view gives way
    // only part of that distance.
    Vector2 offset = CalculateOffset(position - m_Content->anchoredPosition());
    // Adding the offset puts the content exactly at the edge; a clamped view stays there. The
    // elastic loop then gives back part of the pull: 100 past the edge of a 200 wide view ends
    // about 43 past it.
    position = position + offset;
    if (m_MovementType == MovementType::Elastic) {
        for (int axis = 0; axis < 2; ++axis) {
            float o = Axis(offset, axis);
            if (o != 0) SetAxis(position, axis, Axis(position, axis) - RubberDelta(o, Axis(m_ViewBounds.size(), axis)));
        }
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !m_Content) return;
    EnsureLayoutHasRebuilt();
    // The forced update may have destroyed this view or its content.
    if (!engine::IsAlive(this) || !m_Content) return;
    UpdateBounds();
    Vector2 delta = e.scrollDelta;
    if (!Finite(delta)) return;
    // Wheel up shows what lies above: the content moves down.
    delta.y = -delta.y;
    // A view with one axis takes the stronger of the two wheel directions, so a sideways wheel
    // still scrolls a vertical list. A scrollDelta of (3, 1) has become (3, -1) by now and turns
    // into (0, 3).
    if (m_Vertical && !m_Horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    // The same the other way round, with y already flipped: a plain wheel step of (0, 1) becomes
    // (-1, 0) and moves the content left.
    if (m_Horizontal && !m_Vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    // Read by the spring in LateUpdate, which clears it at its end.
    if (e.IsScrolling()) m_Scrolling = true;
    Vector2 position = m_Content->anchoredPosition();
    position = position + delta * m_ScrollSensitivity;
    // Only a clamped view is held at the edge here. An elastic one may overshoot and is pulled
    // back by LateUpdate.
    if (m_MovementType == MovementType::Clamped)
        position = position + CalculateOffset(position - m_Content->anchoredPosition());
    SetContentAnchoredPosition(position);
    // SetContentAnchoredPosition refreshes the bounds only when the position changed, and it is
    // virtual, so an override may not do so.
    UpdateBounds();
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = m_Content.get();
    if (!c || !Finite(position)) return;
    Vector2 now = c->anchoredPosition();
    // A switched-off axis keeps its present value, so callers can work out both axes without
    // looking at these flags.
    if (!m_Horizontal) position.x = now.x;
    if (!m_Vertical) position.y = now.y;
    if (position != now) {
        c->anchoredPosition = position;
        UpdateBounds();
    }
}

// The order matters: spring or inertia moves the content first, then a running drag is measured
// against prevPosition_, and only then are listeners told and the previous values replaced.
void ScrollRect::LateUpdate() {
    if (!m_Content) return;
    EnsureLayoutHasRebuilt();
    if (!engine::IsAlive(this) || !m_Content) return;
    UpdateBounds();
    // Unscaled time keeps the view moving while game time is slowed or paused.
    const float dt = Time::unscaledDeltaTime();
    // With a zero delta this is how far the content already lies past an edge, so the spring
    // starts even when the velocity is zero.
    Vector2 offset = CalculateOffset(Vector2());
    RectTransform* c = m_Content.get();
    if (!m_Dragging && dt > 0 && (offset != Vector2() || velocity_ != Vector2())) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float v = Axis(velocity_, axis);
            if (m_MovementType == MovementType::Elastic && Axis(offset, axis) != 0) {
                // A critically damped spring back to the edge, three times
                // slower while the wheel is turning.
                float smoothTime = m_Elasticity * (m_Scrolling ? 3.0f : 1.0f);
                // The target is the edge itself, the current place plus the offset. SmoothDamp
                // updates v, which is stored below so that the spring continues smoothly next
                // frame.
                float at = Axis(position, axis);
                SetAxis(position, axis,
                        Mathf::SmoothDamp(at, at + Axis(offset, axis), v, smoothTime,
                                          std::numeric_limits<float>::infinity(), dt));
                // Drops the last crawl of speed. The spring still runs on while the offset is
                // non-zero, that is until the content is within kEdgeSlack of the edge.
                if (std::fabs(v) < 1) v = 0;
            } else if (m_Inertia) {
                // Raising the rate to dt makes the decay independent of the frame rate: at 0.135 a
                // speed of 1000 falls to 135 after one second, whether in one step or in two of
                // half a second (367, then 135).
                v *= std::pow(m_DecelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                SetAxis(position, axis, Axis(position, axis) + v * dt);
            } else {
                v = 0;
            }
            SetAxis(velocity_, axis, v);
        }
        // Inertia may have carried a clamped view past its edge in this step, so the new position
        // is corrected before it is applied.
        if (m_MovementType == MovementType::Clamped)
            position = position + CalculateOffset(position - c->anchoredPosition());
        SetContentAnchoredPosition(position);
    }
    // Tracks the speed of the drag so that the content carries on after release. The blend evens
    // out jerky input: with dt 0.02 a fifth of the new speed is taken, so from rest a move at 500
    // gives 100.
    if (m_Dragging && m_Inertia && dt > 0) {
        Vector2 moved = (c->anchoredPosition() - prevPosition_) / dt;
        velocity_ = Vector2::Lerp(velocity_, moved, dt * 10);
    }
    if (!(m_ViewBounds == prevViewBounds_) || !(m_ContentBounds == prevContentBounds_) ||
        c->anchoredPosition() != prevPosition_) {
        // Listeners may destroy this view or its content: only the handle is read after.
        Handle<ScrollRect> self(this);
        m_OnValueChanged.Invoke(normalizedPosition());
        if (!self || !m_Content) return;
        // Runs after the listeners, so one that sets the normalized position does not by that
        // alone raise the event again next frame.
        UpdatePrevData();
    }
    m_Scrolling = false;
}

void ScrollRect::UpdatePrevData() {
    prevPosition_ = m_Content ? m_Content->anchoredPosition() : Vector2();
    prevViewBounds_ = m_ViewBounds;
    prevContentBounds_ = m_ContentBounds;
}

Vector2 ScrollRect::normalizedPosition() { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }

void ScrollRect::normalizedPosition(Vector2 v) {
    // Both numbers are tested before either axis moves, so a bad pair cannot be half applied.
    if (!Finite(v)) {
        ReportError("ScrollRect: normalized position ({0}, {1}) refused", v.x, v.y);
        return;
    }
    SetNormalizedPosition(v.x, 0);
    SetNormalizedPosition(v.y, 1);
}

float ScrollRect::horizontalNormalizedPosition() {
    UpdateBounds();
    const float content = m_ContentBounds.size().x, view = m_ViewBounds.size().x;
    // UpdateBounds widens small content to the size of the view, so the divisor below would be
    // zero or nearly so.
    if (content <= view || Mathf::Approximately(content, view))
        return m_ViewBounds.min().x > m_ContentBounds.min().x ? 1.0f : 0.0f;
    // With a view from -100 to 100 and content 500 wide starting at -190, this is 90 / 300 = 0.3.
    // While the content is past an edge the result falls below 0 or goes above 1.
    return (m_ViewBounds.min().x - m_ContentBounds.min().x) / (content - view);
}

float ScrollRect::verticalNormalizedPosition() {
    UpdateBounds();
    const float content = m_ContentBounds.size().y, view = m_ViewBounds.size().y;
    if (content <= view || Mathf::Approximately(content, view))
        return m_ViewBounds.min().y > m_ContentBounds.min().y ? 1.0f : 0.0f;
    return (m_ViewBounds.min().y - m_ContentBounds.min().y) / (content - view);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    if (!std::isfinite(value)) {
        ReportError("ScrollRect: normalized position {0} refused", value);
        return;
    }
    RectTransform* c = m_Content.get();
    if (!c) return;
    EnsureLayoutHasRebuilt();
    // The content is fetched again because the forced update may have changed it.
    if (!engine::IsAlive(this) || !(c = m_Content.get())) return;
    UpdateBounds();
    // The hidden length is what can be scrolled. With a 200 view starting at 0, 500 of content and
    // value 0.25, the content's min should be at -75; if it is at -30 the position moves by -45.
    // With nothing hidden, value has no effect.
    const float hidden = Axis(m_ContentBounds.size(), axis) - Axis(m_ViewBounds.size(), axis);
    const float wantedMin = Axis(m_ViewBounds.min(), axis) - value * hidden;
    Vector2 pos = c->anchoredPosition();
    const float next = Axis(pos, axis) + wantedMin - Axis(m_ContentBounds.min(), axis);
    // A difference of 0.01 or less counts as already there: nothing is moved and the velocity is
    // kept. The position is written straight to the content, so this also works on an axis that is
    // switched off for scrolling.
    if (std::fabs(Axis(pos, axis) - next) > 0.01f) {
        SetAxis(pos, axis, next);
        c->anchoredPosition = pos;
        SetAxis(velocity_, axis, 0);
        UpdateBounds();
    }
}

Bounds ScrollRect::ContentBoundsInView() const {
    RectTransform* c = m_Content.get();
    RectTransform* view = viewRect();
    if (!c || !view) return Bounds();
    auto corners = GetWorldCorners(c);
    // The limits start inside out, so the first corner replaces both. Rotated content is measured
    // by the upright box around its four corners.
    const float big = std::numeric_limits<float>::max();
    Vector3 mn(big, big, big);
    Vector3 mx(-big, -big, -big);
    for (const Vector3& w : corners) {
        Vector3 p = RectTransformUtility::InverseTransformPointPerAxis(view, w);
        mn = Vector3::Min(mn, p);
        mx = Vector3::Max(mx, p);
    }
    Bounds b;
    b.SetMinMax(mn, mx);
    return b;
}

void ScrollRect::UpdateBounds() {
    RectTransform* view = viewRect();
    if (view) {
        Rect r = view->rect();
        m_ViewBounds = Bounds(Vector3(r.center().x, r.center().y, 0), Vector3(r.width, r.height, 0));
    } else {
        m_ViewBounds = Bounds();
    }
    m_ContentBounds = ContentBoundsInView();
    RectTransform* c = m_Content.get();
    if (!c) return;
    // Content smaller than the view counts as the view's size, placed by its pivot.
    Vector3 size = m_ContentBounds.size();
    Vector3 center = m_ContentBounds.center;
    const Vector2 pivot = c->pivot();
    // With a view from -100 to 100 and 120 of content at its left edge with pivot x 0, the excess
    // is 80 and the centre moves from -40 to 0. The widened content then covers the view exactly
    // and CalculateOffset finds no gap.
    const Vector3 excess = m_ViewBounds.size() - size;
    if (excess.x > 0) {
        center.x -= excess.x * (pivot.x - 0.5f);
        size.x = m_ViewBounds.size().x;
    }
    if (excess.y > 0) {
        center.y -= excess.y * (pivot.y - 0.5f);
        size.y = m_ViewBounds.size().y;
    }
    m_ContentBounds = Bounds(center, size);
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (m_MovementType == MovementType::Unrestricted) return offset;
    Vector3 mn = m_ContentBounds.min(), mx = m_ContentBounds.max();
    if (m_Horizontal) {
        mn.x += delta.x;
        mx.x += delta.x;
        // A positive maxOffset is a gap on the right, a negative minOffset one on the left. For a
        // view from -100 to 100 and content from -100 to 400, a delta of 30 opens a gap on the
        // left and gives -30. An axis that is switched off keeps a zero offset and so never
        // springs.
        const float maxOffset = m_ViewBounds.max().x - mx.x;
        const float minOffset = m_ViewBounds.min().x - mn.x;
        if (minOffset < -kEdgeSlack)
            offset.x = minOffset;
        else if (maxOffset > kEdgeSlack)
            offset.x = maxOffset;
    }
    if (m_Vertical) {
        mn.y += delta.y;
        mx.y += delta.y;
        const float maxOffset = m_ViewBounds.max().y - mx.y;
        const float minOffset = m_ViewBounds.min().y - mn.y;
        if (maxOffset > kEdgeSlack)
            offset.y = maxOffset;
        else if (minOffset < -kEdgeSlack)
            offset.y = minOffset;
    }
    return offset;
}

float ScrollRect::RubberDelta(float overStretching, float viewSize) {
    // A view with no size gives no way at all.
    if (!(viewSize > 0) || !std::isfinite(overStretching)) return 0;
    // The give grows ever more slowly and stays below viewSize, with the sign of the pull. For 100
    // over a view of 200: 1 - 1 / 1.275 is about 0.216, times 200 is about 43.
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * Mathf::Sign(overStretching);
}

}  // namespace engine

DURU_REGISTER_TYPES(RegisterScrollRect) {
    using namespace engine;
    rt::Enum<ScrollRect::MovementType>(m, "OrrinEngine.UI.ScrollRect+MovementType")
        .Value("Unrestricted", ScrollRect::MovementType::Unrestricted)
        .Value("Elastic", ScrollRect::MovementType::Elastic)
        .Value("Clamped", ScrollRect::MovementType::Clamped);
    EventClass<ScrollRect::ScrollRectEvent>(m, "OrrinEngine.UI.ScrollRect+ScrollRectEvent");
    // The fields are registered as non-public although the C++ members are public. The lambdas
    // pick between getters and setters that share a name, and the plus turns each into a plain
    // function pointer. Writes through the set_ methods go through the setters and their checks.
    ComponentClass<ScrollRect>(m, "OrrinEngine.UI.ScrollRect")
        .Base<Behaviour>()
        .Field("m_Content", &ScrollRect::m_Content).NonPublic().Attr<SerializeField>()
        .Field("m_Horizontal", &ScrollRect::m_Horizontal).NonPublic().Attr<SerializeField>()
        .Field("m_Vertical", &ScrollRect::m_Vertical).NonPublic().Attr<SerializeField>()
        .Field("m_MovementType", &ScrollRect::m_MovementType).NonPublic().Attr<SerializeField>()
        .Field("m_Elasticity", &ScrollRect::m_Elasticity).NonPublic().Attr<SerializeField>()
        .Field("m_Inertia", &ScrollRect::m_Inertia).NonPublic().Attr<SerializeField>()
        .Field("m_DecelerationRate", &ScrollRect::m_DecelerationRate).NonPublic().Attr<SerializeField>()
        .Field("m_ScrollSensitivity", &ScrollRect::m_ScrollSensitivity).NonPublic().Attr<SerializeField>()
        .Field("m_Viewport", &ScrollRect::m_Viewport).NonPublic().Attr<SerializeField>()
        .Field("m_OnValueChanged", &ScrollRect::m_OnValueChanged).NonPublic().Attr<SerializeField>()
        .Method("get_normalizedPosition", +[](ScrollRect& s) { return s.normalizedPosition(); })
        .Method("set_normalizedPosition", +[](ScrollRect& s, Vector2 v) { s.normalizedPosition(v); })
        .Method("get_horizontalNormalizedPosition", +[](ScrollRect& s) { return s.horizontalNormalizedPosition(); })
        .Method("set_horizontalNormalizedPosition", +[](ScrollRect& s, float v) { s.horizontalNormalizedPosition(v); })
        .Method("get_verticalNormalizedPosition", +[](ScrollRect& s) { return s.verticalNormalizedPosition(); })
        .Method("set_verticalNormalizedPosition", +[](ScrollRect& s, float v) { s.verticalNormalizedPosition(v); })
        .Method("get_velocity", +[](ScrollRect& s) { return s.velocity(); })
        .Method("set_velocity", +[](ScrollRect& s, Vector2 v) { s.velocity(v); })
        .Method("get_content", +[](ScrollRect& s) { return Handle<RectTransform>(s.content()); })
        .Method("set_content", +[](ScrollRect& s, Handle<RectTransform> v) { s.content(v.get()); })
        .Method("get_viewport", +[](ScrollRect& s) { return Handle<RectTransform>(s.viewport()); })
        .Method("set_viewport", +[](ScrollRect& s, Handle<RectTransform> v) { s.viewport(v.get()); })
        .Method("StopMovement", +[](ScrollRect& s) { s.StopMovement(); });
}
