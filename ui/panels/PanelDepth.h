#pragma once
// Sorting orders of the canvases inside one object, in groups: canvases that
// shared a sorting order in the asset keep sharing one, and each new group
// sits `space` above the one before. PanelDepthMono numbers an object's
// canvases once from its stored depth; IgnoreSort keeps a canvas out of both;
// CanvasScalerInfo publishes the scale factor of the canvas it sits in.
// Main thread only.
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "grids/diamond/IPanelDepth.h"

namespace BF {

// A canvas that carries it keeps its own sorting order. Registered "BF.IgnoreSort".
class IgnoreSort : public engine::Behaviour {};

// The grids and the scene hold it as IPanelDepth.
class PanelDepth : public IPanelDepth {
public:
    static constexpr int32_t space = 5;
    static constexpr int32_t DepthSpace = 100;

    struct Item {
        engine::Handle<engine::Canvas> canvas;
        int32_t depth = 0;  // offset from the depth given to SetDepth
    };

    std::vector<Item> defaultPanelDepth;  // in hierarchy order
    int32_t currentDepth = 0;             // for the owner's use
    int32_t last_depth = std::numeric_limits<int32_t>::min();

    // The object's canvases (itself and below, inactive ones included) in
    // hierarchy order, without those that carry IgnoreSort.
    static void GetOrResetCanvas(engine::SceneObject* go, std::vector<engine::Canvas*>& list);

    // Records the canvases with their offsets: 0 for the first, growing by
    // `space` whenever a canvas's sorting order differs from the one before.
    // An object without canvases is logged and stays uninitialised.
    void Init(engine::SceneObject* go);
    // Init, then SetDepth(0).
    void InitDefaultDepth(engine::SceneObject* go);
    bool isInit() const noexcept { return !defaultPanelDepth.empty(); }

    // Each canvas gets depth + its offset; nothing when not initialised or
    // when depth is the last one applied.
    void SetDepth(int32_t depth) override;

    // Current sorting order of the first or last canvas; the offsets of the
    // first and last. Without canvases (or with the canvas destroyed) each
    // logs and gives 0.
    int32_t GetMinDepth() const;
    int32_t GetMaxDepth() const;
    int32_t GetStartMinDepth() const;
    int32_t GetStartMaxDepth() const;

    // Every recorded canvas (destroyed ones as null); ForEach skips destroyed ones.
    void EachPanel(const std::function<void(engine::Canvas*)>& action) const;
    void ForEach(const std::function<void(engine::Canvas*)>& action) const;
};

// Numbers its object's canvases depth x 100 + 1, + 2, ... in hierarchy order
// when it is created, then removes itself. Registered "BF.PanelDepthMono"
// (field depth).
class PanelDepthMono : public engine::Behaviour {
public:
    int8_t depth = 0;

protected:
    void Awake() override;
};

// Each late frame: the scale factor of the nearest canvas at or above its
// object, or 0 without one. Registered "BF.CanvasScalerInfo".
class CanvasScalerInfo : public engine::Behaviour {
public:
    float scaleFactor = 0.0f;

protected:
    void LateUpdate() override;
};

}  // namespace BF
