/*
 * Pushes one integer per component to the renderers gathered in Awake. The late update hands the
 * component's public field to CheckQueue, which asks Changed whether there is work and then walks
 * the handles, so an unchanged value other than -1 costs one comparison. Awake has to run before
 * the first CheckQueue: with an empty list the value is remembered as applied although it reached
 * no renderer. The layer list is static and shared by all RenderSortingLayerID components, while
 * material offsets belong to one component.
 */
#include "scene/RendererBaseMono.h"

#include <algorithm>
#include <limits>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/SortingLayer.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// The value is applied when it differs from the last one, or none was applied.
bool Changed(int32_t& last, int32_t value) {
    // -1 doubles as "nothing applied yet", so a value of -1 is let through on each call: last = -1
    // and value = -1 returns true again and again.
    if (last != -1 && last == value) return false;
    last = value;
    return true;
}

}  // namespace

void RendererBaseMono::Awake() {
    std::vector<engine::Renderer*> found;
    GetComponentsInChildren(found, false);
    renderers.assign(found.begin(), found.end());
}

// ---- RenderSortingLayerID -------------------------------------------------

void RenderSortingLayerID::Init() {
    // The flag is static, so the first component to get here fills the list for all of them.
    // Without a layer named "Default" the index stays 0 and values count from the start of the
    // list.
    if (isInit) return;
    isInit = true;
    layers.clear();
    defaultIndex = 0;
    const auto& all = engine::SortingLayer::layers();
    for (size_t i = 0; i < all.size(); ++i) {
        layers.push_back(all[i].id);
        if (all[i].name == "Default") defaultIndex = int32_t(i);
    }
}

void RenderSortingLayerID::CheckQueue(int32_t value) {
    if (!Changed(last_sortingLayerID, value)) return;
    Init();
    // With layers Back, Default, Front the default index is 1: value 1 gives 2 (Front), -1 gives 0
    // (Back), 2 gives 3, which is outside. The sum is 64-bit so that a value near the int32 limit
    // cannot wrap into the valid range.
    const int64_t index = int64_t(value) + defaultIndex;
    if (index < 0 || index >= int64_t(layers.size())) {
        if (hasReported_ && reported_ == value) return;
        hasReported_ = true;
        reported_ = value;
        Log::Error("RenderSortingLayerID: no sorting layer at {0} from \"Default\" ({1} layers); layers kept",
                   value, int32_t(layers.size()));
        return;
    }
    // A valid value ends the silence, so the same bad value is logged again if it returns later.
    hasReported_ = false;
    const int32_t id = layers[size_t(index)];
    for (const auto& h : renderers)
        if (engine::Renderer* r = h.get()) r->sortingLayerID(id);
}

// ---- RenderSortingOrder ---------------------------------------------------

void RenderSortingOrder::CheckQueue(int32_t value) {
    if (!Changed(lastOrderInLayer, value)) return;
    for (const auto& h : renderers)
        if (engine::Renderer* r = h.get()) r->sortingOrder(value);
}

// ---- RendererMaterialQueue ------------------------------------------------

void RendererMaterialQueue::ReadStartValues() {
    if (started_) return;
    started_ = true;
    startValue.assign(renderers.size(), 0);
    int32_t smallest = std::numeric_limits<int32_t>::max();
    for (size_t i = 0; i < renderers.size(); ++i) {
        engine::Renderer* r = renderers[i].get();
        engine::Material* m = r ? r->material() : nullptr;
        if (!m) continue;
        startValue[i] = m->renderQueue();
        smallest = std::min(smallest, startValue[i]);
    }
    // Queues 3000, 3002 and 2995 have 2995 as the smallest and become offsets 5, 7 and 0.
    // Renderers without a material get 0, which also keeps the initial maximum out of the result
    // when no material was found.
    for (size_t i = 0; i < renderers.size(); ++i) {
        engine::Renderer* r = renderers[i].get();
        startValue[i] = r && r->sharedMaterial() ? startValue[i] - smallest : 0;
    }
}

void RendererMaterialQueue::CheckQueue(int32_t value) {
    // Has to come before the first write, since CheckQueue can be called ahead of Start and would
    // otherwise read back queues it had set itself.
    ReadStartValues();
    if (!Changed(lastrenderQueue, value)) return;
    for (size_t i = 0; i < renderers.size(); ++i) {
        engine::Renderer* r = renderers[i].get();
        if (!r || !r->sharedMaterial()) continue;
        if (engine::Material* m = r->material()) m->renderQueue(value + startValue[i]);
    }
}

// ---- RendererPriority -----------------------------------------------------

void RendererPriority::CheckQueue(int32_t value) {
    if (!Changed(lastRendererPriority, value)) return;
    for (const auto& h : renderers)
        if (engine::Renderer* r = h.get()) r->rendererPriority = value;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterRendererBaseMono) {
    using namespace BF;
    engine::ComponentClass<RendererBaseMono>(m, "BF.RendererBaseMono").Base<engine::Behaviour>();
    // In the four components below, CheckQueue leaves the field alone. After CheckQueue(5) with
    // the field at 0, the next late update applies 0 again, so a lasting change has to go into the
    // field.
    engine::ComponentClass<RenderSortingLayerID>(m, "BF.RenderSortingLayerID")
        .Base<RendererBaseMono>()
        .Field("sortingLayerID", &RenderSortingLayerID::sortingLayerID)
        .Method("CheckQueue", &RenderSortingLayerID::CheckQueue);
    engine::ComponentClass<RenderSortingOrder>(m, "BF.RenderSortingOrder")
        .Base<RendererBaseMono>()
        .Field("sortingOrder", &RenderSortingOrder::sortingOrder)
        .Method("CheckQueue", &RenderSortingOrder::CheckQueue);
    engine::ComponentClass<RendererMaterialQueue>(m, "BF.RendererMaterialQueue")
        .Base<RendererBaseMono>()
        .Field("renderQueue", &RendererMaterialQueue::renderQueue)
        .Method("CheckQueue", &RendererMaterialQueue::CheckQueue);
    engine::ComponentClass<RendererPriority>(m, "BF.RendererPriority")
        .Base<RendererBaseMono>()
        .Field("rendererPriority", &RendererPriority::rendererPriority)
        .Method("CheckQueue", &RendererPriority::CheckQueue);
}
