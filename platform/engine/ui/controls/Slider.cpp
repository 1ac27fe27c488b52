/*
 * Keeps one number within a range and converts it both ways: pointer positions and move events
 * become values, and values become anchors on the fill and handle rects. Input ends in Set, which
 * clamps, stores, redraws and then notifies. Drawing goes through normalizedValue, a 0 to 1
 * fraction of the range, so UpdateVisuals and UpdateDrag must treat axis and reversal alike. The
 * parents of the fill and handle rects are cached, and UpdateCachedReferences must run before
 * UpdateVisuals whenever either rect changes. A press leaves its grab offset in offset_ for the
 * drags that follow.
 */
#include "engine/ui/controls/Slider.h"

#include <cmath>

#include "engine/log/Report.h"
#include "engine/math/Mathf.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/EventSystem.h"

namespace engine {

namespace {
// The module that took the press comes first, so a drag keeps converting with the same camera when
// the pointer moves over something else. The current raycast is the fallback, and null results
// when neither has a module.
const Camera* PressCamera(const PointerEventData& e) {
    BaseRaycaster* r = e.pointerPressRaycast.module.get();
    if (!r) r = e.pointerCurrentRaycast.module.get();
    return r ? r->eventCamera() : nullptr;
}
// Returns a reference so that callers can write one component. Axis 0 is x and 1 is y, matching
// the numbers of Slider::Axis.
float& Along(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
RectTransform* ParentRect(RectTransform* r) {
    if (!r) return nullptr;
    Transform* p = r->parent();
    return p ? dynamic_cast<RectTransform*>(p) : nullptr;
}
}  // namespace

// ---- settings ---------------------------------------------------------------------------

void Slider::fillRect(RectTransform* r) {
    if (m_FillRect.get() == r) return;
    m_FillRect = Handle<RectTransform>(r);
    // The container must be looked up again first, since UpdateVisuals skips a rect whose
    // container handle is empty.
    UpdateCachedReferences();
    UpdateVisuals();
}

void Slider::handleRect(RectTransform* r) {
    if (m_HandleRect.get() == r) return;
    m_HandleRect = Handle<RectTransform>(r);
    UpdateCachedReferences();
    UpdateVisuals();
}

void Slider::direction(Direction d) {
    if (d == m_Direction) return;
    m_Direction = d;
    UpdateVisuals();
}

void Slider::SetRange(float min, float max) {
    // An infinite end would make the normalised value (and so the fill and
    // handle anchors) NaN.
    if (!std::isfinite(min) || !std::isfinite(max) || min > max) {
        ReportError("Slider '{0}': range {1} to {2} refused", name(), min, max);
        return;
    }
    if (min == m_MinValue && max == m_MaxValue) return;
    m_MinValue = min;
    m_MaxValue = max;
    // Fits the old value to the new range: 8 in 0 to 10 becomes 5 when the range shrinks to 0 to
    // 5, and listeners hear of it.
    Set(m_Value, true);
    // Set returns early when the value still fits, yet its fraction may have moved: 2 goes from
    // 0.2 to 0.5 when 0 to 10 becomes 0 to 4.
    UpdateVisuals();
}

void Slider::minValue(float v) { SetRange(v, m_MaxValue); }
void Slider::maxValue(float v) { SetRange(m_MinValue, v); }

void Slider::wholeNumbers(bool v) {
    if (v == m_WholeNumbers) return;
    m_WholeNumbers = v;
    // Switching on rounds the stored value and notifies if that changed it. Switching off does not
    // bring the lost fraction back.
    Set(m_Value, true);
    UpdateVisuals();
}

float Slider::value() const { return m_WholeNumbers ? Mathf::Round(m_Value) : m_Value; }

float Slider::normalizedValue() const {
    // A range of no width has no meaningful fraction, so it counts as the start. Otherwise 2.5 in
    // 0 to 10 gives 0.25.
    if (Mathf::Approximately(m_MinValue, m_MaxValue)) return 0;
    return Mathf::InverseLerp(m_MinValue, m_MaxValue, value());
}

void Slider::normalizedValue(float v) {
    if (std::isnan(v)) {
        ReportError("Slider '{0}': value NaN refused", name());
        return;
    }
    // In a range of 10 to 30, 0.25 becomes 15. The value setter then clamps, rounds and notifies
    // as for any other input.
    value(Mathf::Lerp(m_MinValue, m_MaxValue, v));
}

float Slider::ClampValue(float input) const {
    // An infinite input passes the NaN checks and ends up at a bound here. With whole numbers in 0
    // to 10, 3.6 becomes 4 and 12.4 becomes 10.
    float v = Mathf::Clamp(input, m_MinValue, m_MaxValue);
    if (m_WholeNumbers) v = Mathf::Round(v);
    return v;
}

void Slider::Set(float input, bool sendCallback) {
    if (std::isnan(input)) {
        ReportError("Slider '{0}': value NaN refused", name());
        return;
    }
    const float next = ClampValue(input);
    // The comparison uses the clamped value, so pushing past an end (12 when already at a maximum
    // of 10) neither redraws nor notifies.
    if (m_Value == next) return;
    m_Value = next;
    UpdateVisuals();
    // Runs last, so that listeners see the new value and the updated rects.
    if (sendCallback) m_OnValueChanged.Invoke(next);
}

// ---- lifecycle --------------------------------------------------------------------------

void Slider::ValidateStored() {
    // Stored data may carry what the setters refuse.
    if (!std::isfinite(m_MinValue) || !std::isfinite(m_MaxValue) || m_MinValue > m_MaxValue) {
        ReportError("Slider '{0}': stored range {1} to {2} refused; 0 to 1 used", name(), m_MinValue, m_MaxValue);
        m_MinValue = 0;
        m_MaxValue = 1;
    }
    if (std::isnan(m_Value)) {
        ReportError("Slider '{0}': stored value NaN refused", name());
        // Needs the range repaired above, so that the minimum used here is finite.
        m_Value = m_MinValue;
    }
    // Written directly instead of through Set, so loading raises no event and draws nothing.
    m_Value = ClampValue(m_Value);
}

void Slider::Awake() {
    Selectable::Awake();
    ValidateStored();
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateCachedReferences();
    // Refits the value silently. Set skips drawing when nothing changed, hence the separate
    // UpdateVisuals call below.
    Set(m_Value, false);
    UpdateVisuals();
}

const MessageTable* Slider::messageTable() const {
    // Built once on first use, on top of the Selectable table so that the base's messages stay
    // included.
    static const MessageTable table =
        MessageTable::Builder<Slider>(Selectable::messageTable())
            .Add(messages::OnRectTransformDimensionsChange.text(), &Slider::OnRectTransformDimensionsChange)
            .Build();
    return &table;
}

void Slider::OnRectTransformDimensionsChange() {
    if (IsActive()) UpdateVisuals();
}

// ---- visuals ----------------------------------------------------------------------------

void Slider::UpdateCachedReferences() {
    RectTransform* fill = m_FillRect.get();
    // The slider's own transform is refused as a fill, because UpdateVisuals would then overwrite
    // the slider's own anchors. The stored handle is cleared too, so fillRect() reads null
    // afterwards. The handle rect follows the same rule.
    if (fill && fill != transform()) {
        fillImage_ = Handle<Image>(fill->sceneObject()->GetComponent<Image>());
        fillContainerRect_ = Handle<RectTransform>(ParentRect(fill));
    } else {
        m_FillRect.reset();
        fillImage_.reset();
        fillContainerRect_.reset();
    }
    RectTransform* handle = m_HandleRect.get();
    if (handle && handle != transform()) {
        handleContainerRect_ = Handle<RectTransform>(ParentRect(handle));
    } else {
        m_HandleRect.reset();
        handleContainerRect_.reset();
    }
}

// At a fraction of 0.25 left to right, the fill spans anchors 0 to 0.25 and the handle sits at
// 0.25. Right to left, the fill spans 0.75 to 1 and the handle sits at 0.75. The other axis stays
// stretched from 0 to 1, and a filled image keeps full anchors because its fill amount shows the
// value.
void Slider::UpdateVisuals() {
    const int a = int(axis());
    const float nv = normalizedValue();
    if (RectTransform* fill = m_FillRect.get(); fill && fillContainerRect_.get()) {
        Vector2 anchorMin(0, 0), anchorMax(1, 1);
        Image* img = fillImage_.get();
        if (img && img->type() == Image::Type::Filled) {
            img->fillAmount(nv);
        } else if (reverseValue()) {
            Along(anchorMin, a) = 1 - nv;
        } else {
            Along(anchorMax, a) = nv;
        }
        fill->anchorMin = anchorMin;
        fill->anchorMax = anchorMax;
    }
    if (RectTransform* handle = m_HandleRect.get(); handle && handleContainerRect_.get()) {
        Vector2 anchorMin(0, 0), anchorMax(1, 1);
        Along(anchorMin, a) = Along(anchorMax, a) = reverseValue() ? 1 - nv : nv;
        handle->anchorMin = anchorMin;
        handle->anchorMax = anchorMax;
    }
}

// ---- pointer ----------------------------------------------------------------------------

bool Slider::MayDrag(const PointerEventData& e) const {
    return IsActive() && IsInteractable() && e.button == PointerEventData::InputButton::Left;
}

void Slider::UpdateDrag(PointerEventData& e, const Camera* cam) {
    // The handle's container is the track when there is one; a slider with just a fill is measured
    // against the fill's container.
    RectTransform* clickRect = handleContainerRect_.get();
    if (!clickRect) clickRect = fillContainerRect_.get();
    if (!clickRect) return;
    const int a = int(axis());
    const Rect r = clickRect->rect();
    const float size = a == 0 ? r.width : r.height;
    // Written as a negation so that a NaN size is rejected along with zero and negative ones,
    // before the division below.
    if (!(size > 0)) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(clickRect, e.position, cam, local)) return;
    // Moves the origin to the rect's corner. With x at -100 and a width of 200, a local x of -50
    // becomes 50, so the fraction is 0.25, or 0.75 when reversed.
    local -= Vector2(r.x, r.y);
    const float val = Mathf::Clamp01((local[a] - offset_[a]) / size);
    normalizedValue(reverseValue() ? 1 - val : val);
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (!MayDrag(e)) return;
    // The base press handling may run listeners that destroy this slider, so it is checked before
    // members are touched again.
    Handle<Slider> self(this);
    Selectable::OnPointerDown(e);
    if (!self.get()) return;
    offset_ = Vector2();
    const Camera* cam = PressCamera(e);
    RectTransform* handle = m_HandleRect.get();
    // A press on the handle leaves the value alone and records where it was grabbed, so that the
    // handle does not jump on the first drag. A press elsewhere keeps a zero offset and moves the
    // value at once.
    if (handleContainerRect_.get() && handle &&
        RectTransformUtility::RectangleContainsScreenPoint(handle, e.position, cam)) {
        Vector2 local;
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, e.position, cam, local))
            offset_ = local;
    } else {
        UpdateDrag(e, cam);
    }
}

void Slider::OnDrag(PointerEventData& e) {
    if (!MayDrag(e)) return;
    UpdateDrag(e, PressCamera(e));
}

// Without the threshold, even a small pointer movement drags the handle.
void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

// ---- navigation -------------------------------------------------------------------------

void Slider::OnMove(AxisEventData& e) {
    if (!IsActive() || !IsInteractable()) {
        Selectable::OnMove(e);
        return;
    }
    // A move along the slider's axis steps the value unless an explicit navigation target exists
    // that way, which takes precedence. Other moves go to the base. Reversal flips the sign: with
    // a range of 0 to 10, Left takes 3 to 2 left to right, but to 4 right to left.
    const bool h = axis() == Axis::Horizontal, rev = reverseValue();
    switch (e.moveDir) {
        case MoveDirection::Left:
            if (h && !FindSelectableOnLeft()) Set(rev ? value() + stepSize() : value() - stepSize(), true);
            else Selectable::OnMove(e);
            break;
        case MoveDirection::Right:
            if (h && !FindSelectableOnRight()) Set(rev ? value() - stepSize() : value() + stepSize(), true);
            else Selectable::OnMove(e);
            break;
        case MoveDirection::Up:
            if (!h && !FindSelectableOnUp()) Set(rev ? value() - stepSize() : value() + stepSize(), true);
            else Selectable::OnMove(e);
            break;
        case MoveDirection::Down:
            if (!h && !FindSelectableOnDown()) Set(rev ? value() + stepSize() : value() - stepSize(), true);
            else Selectable::OnMove(e);
            break;
        case MoveDirection::None: break;
    }
}

}  // namespace engine
