#pragma once
// Canvases: where UI graphics are laid out and drawn.
//
// A root canvas (no canvas above it) is placed by the canvas update:
// - ScreenSpaceOverlay: its rect is the screen in pixels / scaleFactor, its
//   scale scaleFactor, its lower-left corner at the screen's; drawn after
//   every camera onto the screen, by sorting order;
// - ScreenSpaceCamera: the same rect, facing worldCamera at planeDistance and
//   scaled to fill its view; drawn by that camera (without one: as overlay);
// - WorldSpace: where its transform puts it; drawn by every camera that sees
//   its layer.
// A nested canvas reports its root's render mode, camera and scale factor;
// with overrideSorting it is drawn on its own at its own sorting layer and
// order, otherwise inside its parent's order.
//
// Graphics register with their nearest canvas; graphics() lists them in
// registration order. After each update a sorting canvas numbers its drawn
// graphics in hierarchy pre-order (Graphic::depth).
//
// A sorting canvas keeps the geometry it collected for drawing and hands the
// same batch to the render pass again while nothing it was worked out from
// changed: its draw order, a canvas renderer's mesh, colour, alpha,
// materials, texture or culling, a placement of a graphic, of the canvas or
// of anything above them, its sorting, or (for rect-clipped graphics) the
// camera that projects it. Those raise the canvas's change watch.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/objects/ChangeWatch.h"
#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "engine/objects/Object.h"
#include "engine/render/RenderPass.h"

namespace engine {

class Camera;
class Graphic;

enum class RenderMode : int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Behaviour, public IDrawSource {
public:
    Canvas();
    ~Canvas() override;

    RenderMode renderMode() const;  // the root's
    void renderMode(RenderMode m);
    Camera* worldCamera() const;  // the root's
    void worldCamera(Camera* c);
    float planeDistance() const noexcept { return m_PlaneDistance; }
    void planeDistance(float d);
    bool pixelPerfect() const;
    void pixelPerfect(bool v) { m_PixelPerfect = v; }

    // Scale factor of the root (what the scaler sets); refused when not finite or <= 0.
    float scaleFactor() const;
    void scaleFactor(float f);
    float referencePixelsPerUnit() const noexcept { return m_ReferencePixelsPerUnit; }
    void referencePixelsPerUnit(float v);

    bool overrideSorting() const noexcept { return m_OverrideSorting; }
    void overrideSorting(bool v);
    int32_t sortingOrder() const;
    void sortingOrder(int32_t v) { m_SortingOrder = v; }
    int32_t sortingLayerID() const;
    void sortingLayerID(int32_t v) { m_SortingLayerID = v; }
    int32_t targetDisplay() const noexcept { return m_TargetDisplay; }
    void targetDisplay(int32_t v) { m_TargetDisplay = v; }
    // Place among this frame's drawn sorting canvases; -1 before the first update.
    int32_t renderOrder() const noexcept { return renderOrder_; }

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // The canvas whose draw order holds this one: itself when root or
    // overriding, else its parent's.
    Canvas* sortingCanvas() const;
    // How many canvases are above it.
    int32_t nestingDepth() const;

    // Graphics registered here, in registration order (null entries skipped).
    std::vector<Graphic*> graphics() const;
    // This canvas's drawn graphics in draw order (after the last update).
    std::vector<Graphic*> drawOrder() const;

    static Event<> willRenderCanvases;
    // Runs the canvas update now.
    static void ForceUpdateCanvases();
    // The nearest enabled canvas at or above `t`.
    static Canvas* FindFor(const Transform* t);

    void CollectDraws(const Camera* camera, DrawCollector& out) override;

    // Asks the sorting canvas holding this one to walk its hierarchy again
    // at the next update (its draw order, masks, groups or clipping changed).
    void MarkOrderDirty() noexcept;
    // How many times this canvas has walked its hierarchy for its draw
    // order (what a change costs shows here).
    uint64_t orderBuilds() const noexcept { return orderBuilds_; }
    // Moves on whenever something its drawing or its graphics' places and
    // rects depend on may have changed (for a sorting canvas: anything
    // below it; for a nested one: a graphic added, removed or reordered).
    uint64_t changeVersion() const noexcept { return changes_.version(); }
    // How many times it has collected its geometry for drawing afresh.
    uint64_t geometryBuilds() const noexcept { return geometryBuilds_; }

    // Stored.
    RenderMode m_RenderMode = RenderMode::ScreenSpaceOverlay;
    Handle<Camera> m_Camera;
    float m_PlaneDistance = 100.0f;
    bool m_PixelPerfect = false;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_OverrideSorting = false;
    int32_t m_SortingOrder = 0;
    int32_t m_SortingLayerID = 0;
    int32_t m_TargetDisplay = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    const MessageTable* messageTable() const override;
    void OnTransformParentChanged();

private:
    friend class Graphic;
    friend class CanvasUpdateRegistry;
    friend struct CanvasWalk;
    struct Entry;
    struct ClipWatch;
    struct Collected;
    bool ClipMoved() const;  // a rect mask or a clipped graphic moved since the walk
    void Place();        // a root: rect and transform from its mode
    void BuildOrder();   // a sorting canvas: depths, masks and clipping
    void UpdateSource(); // draw-source registration from its current role
    void Announce();     // graphics below re-find their canvas
    // The draw batch worked out afresh from the draw list.
    void Collect(const Camera* projector, int32_t layerID, int32_t order, Collected& c);
    bool Shape(const Entry& e, uint32_t n, const Camera* projector, Collected& c, DrawItem& item) const;
    bool Patch(std::span<const uint32_t> items, const Camera* projector, Collected& c);
    bool StillLive(Collected& c) const;  // after a destruction: the batch's objects are all there

    std::vector<Handle<Graphic>> graphics_;
    std::unique_ptr<std::vector<Entry>> order_;  // the draw list of a sorting canvas
    DrawSourceHandle source_;
    bool sourceOverlay_ = false;
    int32_t renderOrder_ = -1;
    uint64_t sequence_ = 0;
    std::unique_ptr<std::vector<ClipWatch>> watches_;  // the rects the clipping was worked out from
    std::unique_ptr<Collected> collected_;             // the geometry handed to the pass last
    ChangeWatch changes_;                              // raised by what the geometry depends on
    uint64_t orderBuilds_ = 0;
    uint64_t geometryBuilds_ = 0;
    bool orderDirty_ = true;   // the draw order is walked again at the next update
    bool wasSorting_ = false;  // sorting at the last update
    bool deepReported_ = false;   // a hierarchy too deep to walk, reported once
    bool scaleRefused_ = false;   // a refused scale factor, reported once until a good one comes
};

// Name of the message a canvas sends to the objects below it when it is
// enabled, disabled or moved.
inline constexpr const char* kCanvasHierarchyChanged = "OnCanvasHierarchyChanged";

}  // namespace engine
