/*
 * Gives an effect's renderers a sorting order derived from a canvas. SetEffectSorting stores the
 * canvas and offset, Start collects the renderers once, and the late update compares the wanted
 * order with lastOrderInLayer, so frames without a change touch no renderer. Without a live canvas
 * the component turns itself off.
 */
#include "uiinput/UIFxRQGraphic.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/ui/canvas/Canvas.h"
#include "runtime/Registry.h"

namespace BF {

void UIFxRQGraphic::SetEffectSorting(engine::SceneObject* effect, engine::Canvas* c, int relative) {
    if (!engine::IsAlive(effect)) {
        Log::Error("UIFxRQGraphic.SetEffectSorting: the effect is null or destroyed");
        return;
    }
    auto* fx = effect->GetComponent<UIFxRQGraphic>();
    if (!fx) fx = effect->AddComponent<UIFxRQGraphic>();
    // A null canvas is allowed before the start: Start then looks one up from the transform.
    fx->canvas = c;
    fx->relativeSortingOrder = relative;
    // Bound again after its start: the next late frame applies the order.
    if (fx->started_) fx->lastOrderInLayer = -1;
}

void UIFxRQGraphic::Start() {
    // CustomLateUpdate may have run this already; the guard keeps the renderers from being
    // collected twice.
    if (started_) return;
    started_ = true;
    if (!canvas) canvas = engine::Canvas::FindFor(transform());
    engine::Canvas* c = canvas.get();
    if (!c) {
        enabled(false);
        return;
    }
    std::vector<engine::Renderer*> found;
    sceneObject()->GetComponentsInChildren<engine::Renderer>(found, true);
    renderers.clear();
    for (engine::Renderer* r : found) renderers.emplace_back(r);
    Apply(c->sortingOrder() + relativeSortingOrder);
}

void UIFxRQGraphic::CustomLateUpdate() {
    if (!started_) Start();
    engine::Canvas* c = canvas.get();
    if (!c) {
        enabled(false);
        return;
    }
    // With canvas order 10 and offset 2 this is 12; when the canvas moves to 15, 17 differs from
    // 12 and is applied.
    const int32_t order = c->sortingOrder() + relativeSortingOrder;
    if (order != lastOrderInLayer) Apply(order);
}

void UIFxRQGraphic::Apply(int32_t order) {
    // Renderers destroyed since the start give null handles and are passed over.
    for (const auto& h : renderers)
        if (engine::Renderer* r = h.get()) r->sortingOrder(order);
    lastOrderInLayer = order;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterUIFxRQGraphic) {
    using namespace BF;
    engine::ComponentClass<UIFxRQGraphic>(m, "BF.UIFxRQGraphic")
        .Base<engine::Behaviour>()
        .Field("canvas", &UIFxRQGraphic::canvas)
        .Field("relativeSortingOrder", &UIFxRQGraphic::relativeSortingOrder);
}
