#pragma once
// The cameras of one panel in a fixed order, moved together: the camera at
// position i gets the panel's depth + DepthSpace x i. The order is the
// cameras' depths when recorded (the asset's layering), so a camera layer
// authored below the panel's own canvas stays below it at every depth.
// Main thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"

namespace BF {

class CameraPanelDepth {
public:
    static constexpr float DepthSpace = 0.01f;

    struct Item {
        engine::Handle<engine::Camera> camera;
        int32_t depth = 0;  // the camera's depth when recorded x 100, truncated
    };

    // Sorted by ascending recorded depth; empty before Init.
    std::vector<Item> defaultPanelDepth;
    int32_t currentDepth = 0;

    // Records every camera below `go` (inactive ones included), `root` when
    // given and the cameras of the two lists, each camera once, in ascending
    // order of their current depths.
    void Init(engine::Camera* root, std::span<engine::Camera* const> other,
              std::span<engine::Camera* const> other1, engine::SceneObject* go);
    // Init, then depth 0 when any camera was recorded.
    void InitDefaultDepth(engine::Camera* root, std::span<engine::Camera* const> other,
                          std::span<engine::Camera* const> other1, engine::SceneObject* go);

    bool hasCamera() const noexcept { return !defaultPanelDepth.empty(); }
    // With cameras recorded: currentDepth = depth, then SetPanelDepth(depth).
    void AddDepth(int32_t depth);
    void DefaultDepth() { AddDepth(0); }
    // depth, depth + 0.01, depth + 0.02 ... in the recorded order.
    void SetPanelDepth(int32_t depth);

    // Current depth of the first or last camera, truncated; the recorded
    // depth of the first or last item. Without cameras (or with the camera
    // destroyed) each logs and gives 0.
    int32_t GetMinDepth() const;
    int32_t GetMaxDepth() const;
    int32_t GetStartMinDepth() const;
    int32_t GetStartMaxDepth() const;

    // Each recorded camera that still exists, in order.
    void EachPanel(const std::function<void(engine::Camera*)>& action) const;
};

}  // namespace BF
