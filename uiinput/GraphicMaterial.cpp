/*
 * Chooses which material a graphic draws with, from the mask and grey switch bound to it. Changes
 * of state only mark the graphic dirty; the choice itself is made in GetModifiedMaterial, which
 * reads both parents afresh. A mark asked for during a graphics rebuild is put in a shared list
 * and made by a late-update callback.
 */
#include "uiinput/GraphicMaterial.h"

#include <memory>
#include <vector>

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "runtime/Registry.h"
#include "uiinput/GreyObject.h"
#include "uiinput/RectSoftAlphaMask.h"

namespace BF {

namespace {
bool LiveAndEnabled(const engine::Behaviour* b) {
    return engine::IsAlive(b) && b->enabled();
}
}  // namespace

engine::Graphic* GraphicMaterial::Target() {
    if (!graphic) graphic = GetComponent<engine::Graphic>();
    return graphic.get();
}

void GraphicMaterial::Awake() {
    if (!Target()) {
        Log::Warning("GraphicMaterial on '{0}': the object has no graphic; the component removes itself",
                     sceneObject()->name());
        engine::Object::Destroy(this);
    }
}

// Parents already bound, for example by GreyObject::Set, are kept; the search upward runs only for
// an empty handle. During a graphics rebuild no mark is made here, not even a deferred one.
void GraphicMaterial::OnEnable() {
    if (!engine::CanvasUpdateRegistry::IsRebuildingGraphics()) SetMaterialDirty();
    if (!grey_parent) grey_parent = GetComponentInParent<GreyObject>();
    if (!mask) mask = GetComponentInParent<RectSoftAlphaMask>();
}

void GraphicMaterial::OnDisable() {
    if (!engine::CanvasUpdateRegistry::IsRebuildingGraphics()) SetMaterialDirty();
}

bool GraphicMaterial::isGrey() const {
    return enabled() && LiveAndEnabled(grey_parent.get());
}

namespace {
// Marks asked for while the canvases rebuild graphics (a mask or switch
// destroyed by code running in a rebuild) cannot be queued then: they are
// made in the next late frame, before the next rebuild.
std::vector<engine::Handle<GraphicMaterial>>& Pending() {
    static std::vector<engine::Handle<GraphicMaterial>> list;
    return list;
}

// The manager the pending marks' callback was given to: a manager made
// again since (a restart) dropped it, so the marks are handed to the new one.
std::weak_ptr<TimerMgrObj>& PendingManager() {
    static std::weak_ptr<TimerMgrObj> manager;
    return manager;
}

void MarkPending() {
    std::vector<engine::Handle<GraphicMaterial>> list;
    // Swapping first leaves the shared list empty, so a SetMaterialDirty that has to defer again
    // appends to the fresh list and not to the one being walked, and also registers a new
    // callback.
    list.swap(Pending());
    for (auto& h : list)
        if (GraphicMaterial* gm = h.get()) gm->SetMaterialDirty();
}
}  // namespace

void GraphicMaterial::SetMaterialDirty() {
    engine::Graphic* g = Target();
    if (!g) return;
    if (!engine::CanvasUpdateRegistry::IsRebuildingGraphics()) {
        g->SetMaterialDirty();
        return;
    }
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error(
            "GraphicMaterial.SetMaterialDirty on '{0}': asked during a graphics rebuild and no "
            "frame-callback manager to mark it later",
            sceneObject()->name());
        return;
    }
    // The first mark in an empty list registers the callback and later ones share it. Without the
    // manager comparison, marks left from a replaced manager would keep the list non-empty and no
    // callback would be registered again.
    if (Pending().empty() || PendingManager().lock() != mgr) {
        PendingManager() = mgr;
        mgr->AddLateUpdate([] {
            MarkPending();
            return false;
        });
    }
    // Handles are kept instead of pointers because the component may be destroyed before the
    // callback runs; MarkPending skips those. Asking twice adds two entries.
    Pending().emplace_back(this);
}

engine::Material* GraphicMaterial::GetModifiedMaterial(engine::Material* baseMaterial) {
    if (!enabled()) return baseMaterial;
    // The mask is tested first since it can cover both effects: with a live grey switch it is
    // given the suffix " Grey", otherwise null. The grey switch supplies the material only when no
    // enabled mask is bound.
    if (RectSoftAlphaMask* m = mask.get(); LiveAndEnabled(m))
        return m->GetDefaultMaterial(baseMaterial, LiveAndEnabled(grey_parent.get()) ? " Grey" : nullptr);
    if (GreyObject* g = grey_parent.get(); LiveAndEnabled(g)) return g->GetDefaultMaterial(baseMaterial);
    return baseMaterial;
}

RectSoftAlphaMaskView* GraphicMaterial::mask_parent() const {
    return mask.get();
}

void GraphicMaterial::mask_parent(RectSoftAlphaMaskView* m) {
    // A view that is not a RectSoftAlphaMask casts to null and so clears the mask, as null itself
    // does. No dirty mark is made here.
    mask = dynamic_cast<RectSoftAlphaMask*>(m);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGraphicMaterial) {
    using namespace BF;
    engine::ComponentClass<GraphicMaterial>(m, "BF.GraphicMaterial")
        .Base<engine::Behaviour>()
        .Method("SetMaterialDirty", &GraphicMaterial::SetMaterialDirty)
        .Method("get_isGrey", &GraphicMaterial::isGrey);
}
