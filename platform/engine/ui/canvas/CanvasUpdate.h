#pragma once
// The canvas update: what the CanvasUpdate phase of each frame does.
//
// Elements queue themselves for a layout rebuild or a graphic rebuild; the
// update then runs, in this order:
//   1. root canvases placed (screen size, scaler, camera plane);
//   2. layout: the queued layout elements, fewest parents first, each with
//      Prelayout, Layout and PostLayout, then LayoutComplete;
//   3. clipping: every rect clip mask computes its rectangle and culls;
//   4. graphics: the queued graphic elements with PreRender, then with
//      LatePreRender, then GraphicUpdateComplete;
//   5. Canvas::willRenderCanvases;
//   6. draw order: each sorting canvas numbers its graphics (depth).
// An element queued several times is rebuilt once. While a queue is being
// rebuilt, elements it reaches are not queued again in the same update.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/objects/Object.h"

namespace engine {

class Transform;

enum class CanvasUpdate : int32_t { Prelayout = 0, Layout = 1, PostLayout = 2, PreRender = 3, LatePreRender = 4 };

class ICanvasElement {
public:
    virtual ~ICanvasElement() = default;
    virtual void Rebuild(CanvasUpdate executing) = 0;
    // The transform whose parent count orders layout rebuilds; may be null.
    virtual Transform* elementTransform() const = 0;
    virtual void LayoutComplete() {}
    virtual void GraphicUpdateComplete() {}
    // An element that is gone is skipped (and dropped from its queue).
    virtual bool IsDestroyed() const { return false; }
};

class CanvasUpdateRegistry {
public:
    // `owner`: the object whose end also ends the entry (a component
    // implementing the element); elements without one must unregister
    // themselves before they go. False when already queued or refused
    // (queued again while its own queue is being rebuilt).
    static bool RegisterCanvasElementForLayoutRebuild(ICanvasElement* element, Object* owner = nullptr);
    static bool RegisterCanvasElementForGraphicRebuild(ICanvasElement* element, Object* owner = nullptr);
    static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
    static bool IsRebuildingLayout() noexcept;
    static bool IsRebuildingGraphics() noexcept;
    // Whatever changes what a canvas draws or in which order (a graphic
    // enabled, first rebuilt or moved, a mask or group changed) marks the
    // sorting canvas holding `at`; a canvas keeps its draw order until then
    // (with rect clip masks in it, also until a mask's or a clipped
    // graphic's rect moves). `below`: the canvases under `at` too (a group's
    // alpha reaches them).
    static void MarkDrawOrderDirty(const Transform* at, bool below = false) noexcept;
    // Every canvas (a canvas enabled, disabled or changing its role).
    static void MarkDrawOrderDirty() noexcept;

    // The whole update, as the CanvasUpdate phase runs it.
    static void PerformUpdate();
    // Forgets every queued element (a new world).
    static void Reset();

    // Runs between the root placement and the layout queue: the layout
    // system's own step (it may queue more layout elements).
    static std::function<void()> beforeLayout;
};

}  // namespace engine
