#pragma once
// A child of a panel drawn as a layer of its own: at the panel's Init it is
// moved onto a pooled panel canvas whose camera takes the layer's `depth`
// (below 0: drawn before the panel's own canvas). The panel's depth set then
// moves that camera with the panel's others. The canvases come from the
// panel manager's pool through PanelCanvasSlots, which the manager fills at
// its creation. Main thread only.
#include <functional>
#include <vector>

#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "ui/widgets/RedAndModuleMono.h"

namespace BF {

// Where panel layers take and return their pooled canvases and how a layer's
// own canvases are numbered (the panel base's canvas numbering). Filled by
// the panel manager; while a slot is empty the call is logged and skipped.
struct PanelCanvasSlots {
    static inline std::function<engine::Canvas*()> create;
    static inline std::function<void(engine::Canvas*)> free;
    static inline std::function<void(engine::SceneObject*)> initCanvas;
};

class PanelCameraRoot : public engine::Behaviour {
public:
    // Stored: the layer's place among the panel's cameras.
    float depth = 0.0f;

    engine::Handle<RedAndModuleMono> currentPanel;  // the owning panel
    engine::Handle<engine::Canvas> rootCanvas;      // the pooled canvas it sits on

    // Scratch list for a panel collecting its camera roots; cleared after use.
    static inline std::vector<PanelCameraRoot*> List;

    // Takes a pooled canvas, gives its camera `depth` and appends it to
    // `cameras`, moves this object under the canvas (local position and
    // rotation 0, scale 1), adds a canvas and the framework's raycaster when
    // missing and numbers its canvases 0, 5, 10 ...
    void Init(RedAndModuleMono* panel, std::vector<engine::Camera*>& cameras);
    // Activates this object and its canvas.
    void OnShowPanel();
    // Deactivates its canvas.
    void OnHidePanel();
    // Returns its canvas to the pool and destroys this object.
    void OnDestroyPanel();
};

}  // namespace BF
