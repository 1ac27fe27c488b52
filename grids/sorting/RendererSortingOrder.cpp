/*
 * Applies one sorting order to the renderers gathered below a root component. The first
 * application collects them as handles, later ones reuse that list, and the two resets gather
 * again. Collecting goes through two static scratch vectors, so calls must not overlap. The shared
 * Empty instance and an instance without a live root leave through early returns.
 */
#include "grids/sorting/RendererSortingOrder.h"

#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/sorting/NoSortingOrder.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// Scratch lists shared by every collection (main thread only).
std::vector<engine::Renderer*>& ScratchRenderers() {
    static std::vector<engine::Renderer*> list;
    return list;
}
std::vector<NoSortingOrder*>& ScratchMarkers() {
    static std::vector<NoSortingOrder*> list;
    return list;
}

// Whether the object or one of its parents up to the root (included)
// carries the marker; markers above the root do not count.
bool Marked(const engine::Component& c, const engine::Transform* root) {
    // The marker test comes before the root test, so a marker on the root itself excludes every
    // renderer below it.
    for (const engine::Transform* t = c.transform(); t; t = t->parent()) {
        if (t->GetComponent<NoSortingOrder>()) return true;
        if (t == root) break;
    }
    return false;
}

}  // namespace

RendererSortingOrder::RendererSortingOrder(engine::Handle<engine::Component> r) : root(r) {}

const rt::Ref<RendererSortingOrder>& RendererSortingOrder::Empty() {
    static const rt::Ref<RendererSortingOrder> empty(new RendererSortingOrder(EmptyTag{}));
    return empty;
}

void RendererSortingOrder::sortingOrder(int32_t value) {
    // The order starts at 0, so a first assignment of 0 returns here and touches no renderer;
    // ResetSortingOrder(0) does apply it.
    if (empty_ || value == currentSortingOrder) return;
    currentSortingOrder = value;
    SetSortingOrder(value);
}

// The root must be alive: it is dereferenced unchecked, and the callers test it first.
void RendererSortingOrder::Collect() {
    collected_ = true;
    allRenderers_.clear();
    engine::Component* r = root.get();
    auto& renderers = ScratchRenderers();
    auto& markers = ScratchMarkers();
    r->GetComponentsInChildren(renderers, true);
    r->GetComponentsInChildren(markers, true);
    // Only with a marker below the root is each renderer's line checked.
    const bool filter = !markers.empty();
    allRenderers_.reserve(renderers.size());
    for (engine::Renderer* renderer : renderers)
        if (!filter || !Marked(*renderer, r->transform())) allRenderers_.emplace_back(renderer);
    // Clearing keeps the capacity for the next collection and leaves no raw pointers behind in the
    // static lists.
    renderers.clear();
    markers.clear();
}

void RendererSortingOrder::SetSortingOrder(int32_t order) {
    if (empty_ || !root) return;
    if (!collected_) Collect();
    for (const auto& h : allRenderers_)
        if (engine::Renderer* renderer = h.get()) renderer->sortingOrder(order);
}

void RendererSortingOrder::ResetSortingOrder() {
    if (empty_ || !root) return;
    Collect();
    SetSortingOrder(currentSortingOrder);
}

void RendererSortingOrder::ResetSortingOrder(int32_t order) {
    if (empty_) return;
    // Stored before the root test, so the order survives a missing root and a later
    // ResetSortingOrder() can apply it.
    currentSortingOrder = order;
    if (!root) return;
    Collect();
    SetSortingOrder(order);
}

rt::ListOf<engine::Handle<engine::Renderer>> RendererSortingOrder::RendererList() const {
    if (!collected_) return {};
    auto list = rt::ListOf<engine::Handle<engine::Renderer>>::New(allRenderers_.size());
    for (const auto& h : allRenderers_) list.Add(h);
    return list;
}

// Writing the registered field currentSortingOrder only stores a number; the sortingOrder property
// also reaches the renderers.
DURU_REGISTER_TYPES(RegisterRendererSortingOrder) {
    using R = RendererSortingOrder;
    rt::Class<R>(m, "BF.RendererSortingOrder")
        .Field("root", &R::root)
        .Field("currentSortingOrder", &R::currentSortingOrder)
        .Property("sortingOrder", rt::Overload<>(&R::sortingOrder), rt::Overload<int32_t>(&R::sortingOrder))
        .Property("Renderers", &R::RendererList)
        .StaticProperty(
            "Empty", +[] { return R::Empty(); })
        .Method("SetSortingOrder", &R::SetSortingOrder)
        .Method("ResetSortingOrder", rt::Overload<>(&R::ResetSortingOrder))
        .Method("ResetSortingOrder", rt::Overload<int32_t>(&R::ResetSortingOrder))
        .Ctor<engine::Handle<engine::Component>>();
}

}  // namespace BF
