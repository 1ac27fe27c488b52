#pragma once
// A UI slider: a selectable holding a value between minValue and maxValue
// (whole numbers when asked), shown by a fill rect (stretched from the start
// to the value along the direction; a filled image has its fill amount set
// instead) and a handle rect (its anchors at the value). A press on the
// slider's area jumps the value under the pointer (a press on the handle
// keeps the grab offset); dragging follows the pointer; move events step it
// by one tenth of the range (1 with whole numbers) along its axis.
//
// NaN values, bounds and min above max are refused and reported; the value
// keeps what it had.
#include "engine/math/Vector.h"
#include "engine/objects/Event.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/controls/Selectable.h"

namespace engine {

class Camera;
class Image;

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction : int32_t { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    enum class Axis : int32_t { Horizontal = 0, Vertical = 1 };
    class SliderEvent : public Event<float> {};

    RectTransform* fillRect() const noexcept { return m_FillRect.get(); }
    void fillRect(RectTransform* r);
    RectTransform* handleRect() const noexcept { return m_HandleRect.get(); }
    void handleRect(RectTransform* r);
    Direction direction() const noexcept { return m_Direction; }
    void direction(Direction d);
    float minValue() const noexcept { return m_MinValue; }
    void minValue(float v);
    float maxValue() const noexcept { return m_MaxValue; }
    void maxValue(float v);
    // Both bounds at once (either order of checks would refuse a valid pair).
    void SetRange(float min, float max);
    bool wholeNumbers() const noexcept { return m_WholeNumbers; }
    void wholeNumbers(bool v);

    float value() const;
    // Clamps (and rounds), then raises onValueChanged when the value changed.
    void value(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float normalizedValue() const;
    void normalizedValue(float v);

    SliderEvent& onValueChanged() noexcept { return m_OnValueChanged; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnMove(AxisEventData& eventData) override;

    // Stored.
    Handle<RectTransform> m_FillRect;
    Handle<RectTransform> m_HandleRect;
    Direction m_Direction = Direction::LeftToRight;
    float m_MinValue = 0;
    float m_MaxValue = 1;
    bool m_WholeNumbers = false;
    float m_Value = 0;
    SliderEvent m_OnValueChanged;

protected:
    void Awake() override;
    void OnEnable() override;
    const MessageTable* messageTable() const override;
    void OnRectTransformDimensionsChange();

private:
    Axis axis() const noexcept {
        return m_Direction == Direction::LeftToRight || m_Direction == Direction::RightToLeft ? Axis::Horizontal
                                                                                               : Axis::Vertical;
    }
    bool reverseValue() const noexcept {
        return m_Direction == Direction::RightToLeft || m_Direction == Direction::TopToBottom;
    }
    float stepSize() const { return m_WholeNumbers ? 1.0f : (m_MaxValue - m_MinValue) * 0.1f; }
    float ClampValue(float input) const;
    void Set(float input, bool sendCallback);
    void UpdateCachedReferences();
    void UpdateVisuals();
    void UpdateDrag(PointerEventData& eventData, const Camera* cam);
    bool MayDrag(const PointerEventData& eventData) const;
    void ValidateStored();

    Handle<Image> fillImage_;
    Handle<RectTransform> fillContainerRect_;
    Handle<RectTransform> handleContainerRect_;
    Vector2 offset_;
};

}  // namespace engine
