/*
 * Lays out one pooled text object per grid cell. The first UpdateMesh that finds a label template
 * builds the pool; later calls take all labels back and hand them out again for the current
 * counts, so one more call is enough after the layout or counts change.
 */
#include "grids/hexagon/HexagonPosLabel.h"

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/layout/Text.h"
#include "grids/hexagon/HexmapEdges.h"
#include "runtime/Format.h"

namespace BF {

void HexagonPosLabel::UpdateMesh() {
    // This setup runs again on each call until a template is set, because pools stays null until
    // then.
    if (!pools) {
        canvas = sceneObject()->GetComponent<engine::Canvas>();
        if (engine::Canvas* c = canvas.get()) c->worldCamera(engine::Camera::main());
        if (!label) {
            Log::Error("HexagonPosLabel.UpdateMesh: {0} has no label template; no labels are shown", name());
            return;
        }
        pools = std::make_unique<ObjectPools>(label);
    }
    // Freed before the checks below, so a null layout or a zero count leaves the grid without
    // labels.
    pools->FreeAll();
    if (!hexmap || xCount <= 0 || yCount <= 0) return;
    // Widened to 64 bits before multiplying, so large counts cannot overflow. Negative cells
    // double both axes: 10 x 5 becomes 20 x 10, 200 cells instead of 50.
    const int64_t cells = int64_t(xCount) * yCount * (showNegative ? 4 : 1);
    if (cells > kMaxOutlineCells) {
        Log::Error("HexagonPosLabel.UpdateMesh: {0} cells are more than {1}; no labels are shown", cells,
                   kMaxOutlineCells);
        return;
    }
    const int32_t x0 = showNegative ? -xCount : 0, y0 = showNegative ? -yCount : 0;
    for (int32_t y = y0; y < yCount; ++y) {
        for (int32_t x = x0; x < xCount; ++x) {
            engine::SceneObject* go = pools->Get(transform());
            if (!go) continue;
            engine::Transform* t = go->transform();
            if (t->parent() != transform()) t->SetParent(transform(), false);
            if (auto* text = go->GetComponent<engine::Text>()) text->SetText(rt::Format("{0}, {1}", x, y));
            const engine::Vector2 p = startPosition + hexmap->GetStart(x, y);
            t->localPosition({p.x, p.y, 0});
            t->localScale({0.01f, 0.01f, 0.01f});
        }
    }
}

}  // namespace BF
