#pragma once
// One sorting order for every renderer under a root, leaving out the
// subtrees marked with NoSortingOrder. The renderers (inactive ones too) are
// collected at first use and kept until a reset, so renderers added under
// the root later are ordered only after ResetSortingOrder. Destroyed
// renderers are skipped; with a missing root nothing happens and nothing is
// logged. Registered "BF.RendererSortingOrder" (main thread only).
#include <cstdint>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/render/Renderer.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"

namespace BF {

class RendererSortingOrder : public rt::Instance {
public:
    explicit RendererSortingOrder(engine::Handle<engine::Component> root = {});

    // An instance with no root on which every operation does nothing (its
    // order stays 0).
    static const rt::Ref<RendererSortingOrder>& Empty();

    engine::Handle<engine::Component> root;

    int32_t sortingOrder() const noexcept { return currentSortingOrder; }
    // When the value differs: stores it and applies it (SetSortingOrder).
    void sortingOrder(int32_t value);

    // Gives `order` to the collected renderers (collecting them first when
    // that has not happened yet); the stored order is not changed.
    void SetSortingOrder(int32_t order);
    // Collects the renderers again and applies the stored order.
    void ResetSortingOrder();
    // Collects the renderers again, stores `order` and applies it.
    void ResetSortingOrder(int32_t order);

    // The collected renderers; null before the first collection.
    const std::vector<engine::Handle<engine::Renderer>>* Renderers() const noexcept {
        return collected_ ? &allRenderers_ : nullptr;
    }
    // The same as a list for hot code (a copy; null before the first collection).
    rt::ListOf<engine::Handle<engine::Renderer>> RendererList() const;

    int32_t currentSortingOrder = 0;

private:
    struct EmptyTag {};
    explicit RendererSortingOrder(EmptyTag) : empty_(true) {}
    void Collect();
    std::vector<engine::Handle<engine::Renderer>> allRenderers_;
    bool collected_ = false;
    bool empty_ = false;
};

}  // namespace BF
