#pragma once
// The scroll view: a content rect moved inside a viewport by drags and the
// mouse wheel.
//
// Bounds are taken in the viewport's space (the scroll view's own rect when
// no viewport is set); content smaller than the viewport counts as the
// viewport's size, placed by the content's pivot. A drag moves the content
// with the pointer from where the drag began; past an edge an elastic view
// follows with a rubber-band give, a clamped one stops there, an
// unrestricted one goes on. After the drag, LateUpdate springs an elastic
// view back and lets inertia carry the content on with a decaying velocity
// (both in docs/decisions/engine-ui.md). onValueChanged is raised with the normalised
// position from LateUpdate whenever the content, its size or the viewport
// changed since the last raise.
//
// The begin-drag, drag, end-drag and scroll handlers are virtual: a derived
// view may hand some drags elsewhere and call these for the rest. Main thread
// only.
#include <cstdint>

#include "engine/content/EngineTypes.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {

class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler,
                   public ICanvasElement,
                   public IStoredFieldCallbacks {
public:
    enum class MovementType : int32_t { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    // Raised with the normalised position (x, y), each 0 to 1.
    class ScrollRectEvent : public Event<Vector2> {};

    // Stored fields.
    Handle<RectTransform> m_Content;
    bool m_Horizontal = true;
    bool m_Vertical = true;
    MovementType m_MovementType = MovementType::Elastic;
    float m_Elasticity = 0.1f;
    bool m_Inertia = true;
    float m_DecelerationRate = 0.135f;
    float m_ScrollSensitivity = 1.0f;
    Handle<RectTransform> m_Viewport;
    ScrollRectEvent m_OnValueChanged;

    RectTransform* content() const { return m_Content.get(); }
    void content(RectTransform* rt) { m_Content = Handle<RectTransform>(rt); }
    RectTransform* viewport() const { return m_Viewport.get(); }
    void viewport(RectTransform* rt);
    bool horizontal() const { return m_Horizontal; }
    void horizontal(bool v) { m_Horizontal = v; }
    bool vertical() const { return m_Vertical; }
    void vertical(bool v) { m_Vertical = v; }
    MovementType movementType() const { return m_MovementType; }
    void movementType(MovementType t) { m_MovementType = t; }
    float elasticity() const { return m_Elasticity; }
    void elasticity(float v);
    bool inertia() const { return m_Inertia; }
    void inertia(bool v) { m_Inertia = v; }
    float decelerationRate() const { return m_DecelerationRate; }
    void decelerationRate(float v);
    float scrollSensitivity() const { return m_ScrollSensitivity; }
    void scrollSensitivity(float v);
    ScrollRectEvent& onValueChanged() { return m_OnValueChanged; }

    // Units per second the content is carried on by inertia.
    Vector2 velocity() const { return velocity_; }
    void velocity(Vector2 v);
    // The viewport, or this view's own rect when none is set.
    RectTransform* viewRect() const;

    // 0 at the left or bottom end, 1 at the right or top end. Content that
    // fits the viewport reads 0 (1 when pushed past the far end). Setting
    // moves the content and stops its motion on that axis; a value that is
    // not a number is refused (both axes, for the pair).
    Vector2 normalizedPosition();
    void normalizedPosition(Vector2 v);
    float horizontalNormalizedPosition();
    void horizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    float verticalNormalizedPosition();
    void verticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }

    // Stops the inertia and elastic motion.
    void StopMovement() { velocity_ = Vector2(); }

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;

    // ICanvasElement: after layout the bounds are read afresh.
    void Rebuild(CanvasUpdate executing) override;
    Transform* elementTransform() const override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    bool IsDestroyed() const override { return !engine::IsAlive(this); }

    // The offset that brings content moved by `delta` back inside the
    // viewport (zero for an unrestricted view).
    Vector2 CalculateOffset(Vector2 delta) const;
    // The give of an elastic view dragged `overStretching` past an edge.
    static float RubberDelta(float overStretching, float viewSize);

protected:
    // Stored elasticity, deceleration rate and sensitivity out of range (or
    // not numbers) are clamped with one error line.
    void OnBeforeStore() override {}
    void OnAfterRestore() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    // Moves the content along the axes this view scrolls.
    virtual void SetContentAnchoredPosition(Vector2 position);
    virtual void SetNormalizedPosition(float value, int axis);
    void UpdateBounds();
    void EnsureLayoutHasRebuilt();
    bool IsActiveForPointer(const PointerEventData& eventData) const;

    Bounds m_ViewBounds;
    Bounds m_ContentBounds;
    bool m_Dragging = false;
    bool m_Scrolling = false;

private:
    Bounds ContentBoundsInView() const;
    void UpdatePrevData();

    Vector2 velocity_;
    Vector2 pointerStartLocalCursor_;
    Vector2 contentStartPosition_;
    Vector2 prevPosition_;
    Bounds prevContentBounds_;
    Bounds prevViewBounds_;
    bool hasRebuiltLayout_ = false;
};

}  // namespace engine
