#pragma once
// Keeps the renderers of an effect placed inside the UI (particles, meshes)
// sorted just above the canvas that holds it: each gets the canvas's
// sorting order plus relativeSortingOrder, once before the first frame and
// again in any late frame (group 2) where that sum changed. Renderers added
// to the subtree later are not collected. Main thread only.
#include <cstdint>
#include <vector>

#include "core/timers/CustomMonoUpdate.h"

namespace engine {
class Canvas;
class Renderer;
class SceneObject;
}  // namespace engine

namespace BF {

class UIFxRQGraphic : public CustomMonoLateUpdate {
public:
    engine::Handle<engine::Canvas> canvas;
    std::vector<engine::Handle<engine::Renderer>> renderers;
    int32_t relativeSortingOrder = 0;
    int32_t lastOrderInLayer = -1;

    // The UI tools' effect-sorting slot: gets or adds the component on
    // `effect` and binds it to `canvas` at `relativeSortingOrder`.
    static void SetEffectSorting(engine::SceneObject* effect, engine::Canvas* canvas,
                                 int relativeSortingOrder);

protected:
    void Start() override;
    void CustomLateUpdate() override;

private:
    void Apply(int32_t order);
    bool started_ = false;
};

}  // namespace BF
