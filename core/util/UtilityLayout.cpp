/*
 * Applies layout at once for a changed rect or text, either through the engine's rebuilder or by
 * running the components of the text's own object.
 */
#include "core/util/UtilityLayout.h"

#include <vector>

#include "engine/ui/layout/LayoutInterfaces.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "engine/ui/layout/LayoutUtility.h"

namespace Utility {

void ResetSizeNow(engine::RectTransform* rect) {
    if (!rect || !engine::IsAlive(rect)) return;
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
}

void SetTextConsiderSize(engine::Text* t, std::string text) {
    if (!t || !engine::IsAlive(t)) return;
    t->SetText(std::move(text));
    engine::RectTransform* rect = t->rectTransform();
    if (!rect) return;
    std::vector<engine::ILayoutSelfController*> fitters;
    engine::LayoutUtility::Active(rect, fitters);
    // Without a self controller nothing here sets the size, so the measuring is skipped.
    if (fitters.empty()) return;
    std::vector<engine::ILayoutElement*> elements;
    engine::LayoutUtility::Active(rect, elements);
    // Each axis is measured before it is applied, and width comes before height because wrapped
    // text needs its final width to know its height.
    for (auto* e : elements) e->CalculateLayoutInputHorizontal();
    for (auto* f : fitters) f->SetLayoutHorizontal();
    for (auto* e : elements) e->CalculateLayoutInputVertical();
    for (auto* f : fitters) f->SetLayoutVertical();
}

}  // namespace Utility
