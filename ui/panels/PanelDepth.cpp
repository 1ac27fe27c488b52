/*
 * Records an object's canvases with offsets derived from their current sorting orders, then
 * rewrites those orders as a base depth plus the offset. Init must run before SetDepth, which does
 * nothing until canvases are recorded. The list holds handles, so a canvas destroyed later reads
 * as null. Two small components work apart from that list: one numbers canvases once and removes
 * itself, the other copies a scale factor each late frame.
 */
#include "ui/panels/PanelDepth.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void PanelDepth::GetOrResetCanvas(engine::SceneObject* go, std::vector<engine::Canvas*>& list) {
    // Cleared before the null check, so a null object gives an empty list and not the previous
    // contents.
    list.clear();
    if (!go) return;
    go->GetComponentsInChildren<engine::Canvas>(list, true);
    std::erase_if(list, [](const engine::Canvas* c) { return c->GetComponent<IgnoreSort>() != nullptr; });
}

void PanelDepth::Init(engine::SceneObject* go) {
    // A scratch list of its own: Init may run inside another object's walk.
    std::vector<engine::Canvas*> canvases;
    GetOrResetCanvas(go, canvases);
    defaultPanelDepth.clear();
    // Marks that no depth has been applied yet, so a SetDepth after a new Init is not taken for a
    // repeat of the old value.
    last_depth = std::numeric_limits<int32_t>::min();
    if (canvases.empty()) {
        Log::Error("PanelDepth.Init: {0} has no canvas", go ? go->name() : std::string("null"));
        return;
    }
    defaultPanelDepth.reserve(canvases.size());
    int32_t offset = 0;
    for (size_t i = 0; i < canvases.size(); ++i) {
        // Neighbours in hierarchy order are compared, not the values themselves: orders 3, 3, 7,
        // 12 give offsets 0, 0, 5, 10.
        if (i > 0 && canvases[i]->sortingOrder() != canvases[i - 1]->sortingOrder()) offset += space;
        defaultPanelDepth.push_back({canvases[i], offset});
    }
}

void PanelDepth::InitDefaultDepth(engine::SceneObject* go) {
    Init(go);
    SetDepth(0);
}

void PanelDepth::SetDepth(int32_t depth) {
    if (!isInit() || depth == last_depth) return;
    last_depth = depth;
    // With depth 200 and offsets 0, 0, 5 the canvases get 200, 200 and 205.
    for (const Item& item : defaultPanelDepth)
        if (engine::Canvas* c = item.canvas.get()) c->sortingOrder(depth + item.depth);
}

int32_t PanelDepth::GetMinDepth() const {
    // Offsets never shrink along the list, so after SetDepth the first item has the lowest order
    // and the last item the highest.
    engine::Canvas* c = isInit() ? defaultPanelDepth.front().canvas.get() : nullptr;
    if (!c) {
        Log::Error("PanelDepth.GetMinDepth: no canvas");
        return 0;
    }
    return c->sortingOrder();
}

int32_t PanelDepth::GetMaxDepth() const {
    engine::Canvas* c = isInit() ? defaultPanelDepth.back().canvas.get() : nullptr;
    if (!c) {
        Log::Error("PanelDepth.GetMaxDepth: no canvas");
        return 0;
    }
    return c->sortingOrder();
}

int32_t PanelDepth::GetStartMinDepth() const {
    if (!isInit()) {
        Log::Error("PanelDepth.GetStartMinDepth: no canvas");
        return 0;
    }
    return defaultPanelDepth.front().depth;
}

int32_t PanelDepth::GetStartMaxDepth() const {
    if (!isInit()) {
        Log::Error("PanelDepth.GetStartMaxDepth: no canvas");
        return 0;
    }
    return defaultPanelDepth.back().depth;
}

void PanelDepth::EachPanel(const std::function<void(engine::Canvas*)>& action) const {
    if (!action) return;
    // The size is read again on each pass, so the loop stays in range if the action changes the
    // list.
    for (size_t i = 0; i < defaultPanelDepth.size(); ++i) action(defaultPanelDepth[i].canvas.get());
}

void PanelDepth::ForEach(const std::function<void(engine::Canvas*)>& action) const {
    if (!action) return;
    for (size_t i = 0; i < defaultPanelDepth.size(); ++i)
        if (engine::Canvas* c = defaultPanelDepth[i].canvas.get()) action(c);
}

void PanelDepthMono::Awake() {
    std::vector<engine::Canvas*> canvases;
    PanelDepth::GetOrResetCanvas(sceneObject(), canvases);
    // Depth 2 numbers three canvases 201, 202 and 203; depth -1 starts at -99.
    const int32_t base = int32_t(depth) * PanelDepth::DepthSpace;
    for (size_t i = 0; i < canvases.size(); ++i) canvases[i]->sortingOrder(base + int32_t(i) + 1);
    engine::Object::Destroy(this);
}

void CanvasScalerInfo::LateUpdate() {
    // Looked up every frame, so a move to another canvas is picked up.
    auto* canvas = GetComponentInParent<engine::Canvas>(true);
    scaleFactor = canvas ? canvas->scaleFactor() : 0.0f;
}

DURU_REGISTER_TYPES(RegisterPanelDepth) {
    engine::ComponentClass<IgnoreSort>(m, "BF.IgnoreSort").Base<engine::Behaviour>();
    engine::ComponentClass<PanelDepthMono>(m, "BF.PanelDepthMono")
        .Base<engine::Behaviour>()
        .Field("depth", &PanelDepthMono::depth);
    engine::ComponentClass<CanvasScalerInfo>(m, "BF.CanvasScalerInfo")
        .Base<engine::Behaviour>()
        .Field("scaleFactor", &CanvasScalerInfo::scaleFactor);
}

}  // namespace BF
