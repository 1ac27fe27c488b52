#pragma once
// The layout rebuilder: what the canvas update's layout step runs.
//
// MarkLayoutForRebuild(rect) walks up from `rect` while the parent has an
// active layout group and queues the topmost one found (or `rect` itself
// when it is a layout controller); one rebuilder per root, so a root marked
// many times in a frame rebuilds once. A rebuild computes the horizontal
// inputs children first, sets the horizontal sizes parents first (self
// controllers before groups), then the same vertically.
// Marks made while the layout is being rebuilt are kept for the next frame,
// so groups and fitters that drive each other settle over frames instead of
// looping.
#include <memory>

#include "engine/objects/Object.h"
#include "engine/ui/canvas/CanvasUpdate.h"

namespace engine {

class RectTransform;

class LayoutRebuilder final : public ICanvasElement {
public:
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Rebuilds the layout of `rect` and below it now.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    // Installs the layout step into the canvas update and the graphics'
    // layout mark (done by every layout component when enabled).
    static void EnsureInstalled();
    // Rebuilds performed since the process started (for diagnostics).
    static uint64_t rebuildCount() noexcept;

    void Rebuild(CanvasUpdate executing) override;
    Transform* elementTransform() const override;
    bool IsDestroyed() const override;

    explicit LayoutRebuilder(RectTransform* root);

private:
    Handle<RectTransform> root_;
};

}  // namespace engine
