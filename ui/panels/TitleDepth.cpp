// The 3D name plates' depth keeper: a panel depth over the plate's canvases,
// so a sorted plate's canvases keep the panel offsets above their target.
#include <memory>

#include "runtime/Builder.h"
#include "scene/TitleSystem.h"
#include "ui/panels/PanelDepth.h"

DURU_REGISTER_TYPES(RegisterTitleDepth) {
    (void)m;
    // A test's own factory stays.
    if (!BF::Title3DSystem::createPanelDepth)
        BF::Title3DSystem::createPanelDepth =
            [](engine::SceneObject* plate) -> std::unique_ptr<BF::IPanelDepth> {
            auto depth = std::make_unique<BF::PanelDepth>();
            depth->InitDefaultDepth(plate);
            return depth;
        };
}
