/*
 * Holds the single table of function slots through which the UI tools reach loaders, effect
 * sorting and raycasters, and the casts from the view interfaces to the components behind them.
 * Owners fill the table with Install or Merge, and both return the former table so that it can be
 * put back later with Install.
 */
#include "core/uitools/UISeams.h"

#include "core/log/Log.h"
#include "engine/objects/Component.h"

namespace BF {

engine::Behaviour* RectSoftAlphaMaskView::behaviour() const {
    // A cast across the class hierarchy, which gives null if the implementing class is not a
    // behaviour.
    return dynamic_cast<engine::Behaviour*>(const_cast<RectSoftAlphaMaskView*>(this));
}

engine::Behaviour* GraphicMaterialView::behaviour() const {
    return dynamic_cast<engine::Behaviour*>(const_cast<GraphicMaterialView*>(this));
}

bool EmptyGraphicMark::Is(const engine::Object* graphic) {
    return dynamic_cast<const EmptyGraphicMark*>(graphic) != nullptr;
}

UIToolSlots& UIToolSlots::current() {
    static UIToolSlots s;
    return s;
}

UIToolSlots UIToolSlots::Install(UIToolSlots slots) {
    UIToolSlots old = std::move(current());
    current() = std::move(slots);
    return old;
}

UIToolSlots UIToolSlots::Merge(UIToolSlots slots) {
    UIToolSlots& c = current();
    // A copy, not a move, because slots that the caller leaves empty must stay in place.
    UIToolSlots old = c;
    auto take = [](auto& into, auto& from) {
        // An empty slot means "keep", so Merge cannot clear one; Install can. A new slot needs its
        // own take line below.
        if (from) into = std::move(from);
    };
    take(c.AutoImageSet, slots.AutoImageSet);
    take(c.AutoImageSetWith, slots.AutoImageSetWith);
    take(c.AutoImageSetAssetPath, slots.AutoImageSetAssetPath);
    take(c.TextureAssetSet, slots.TextureAssetSet);
    take(c.TextureAssetSetWith, slots.TextureAssetSetWith);
    take(c.GetAssetPathByName, slots.GetAssetPathByName);
    take(c.SetEffectSorting, slots.SetEffectSorting);
    take(c.FindRaycaster, slots.FindRaycaster);
    take(c.IsGraphicRaycaster, slots.IsGraphicRaycaster);
    take(c.AddGraphicRaycaster, slots.AddGraphicRaycaster);
    return old;
}

void UIToolSlots::Missing(const char* name) { Log::Error("UIToolSlots.{0} is not installed", name); }

}  // namespace BF
