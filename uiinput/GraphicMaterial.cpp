#include "uiinput/GraphicMaterial.h"

#include "core/log/Log.h"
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

void GraphicMaterial::SetMaterialDirty() {
    if (engine::Graphic* g = Target()) g->SetMaterialDirty();
}

engine::Material* GraphicMaterial::GetModifiedMaterial(engine::Material* baseMaterial) {
    if (!enabled()) return baseMaterial;
    if (RectSoftAlphaMask* m = mask.get(); LiveAndEnabled(m))
        return m->GetDefaultMaterial(baseMaterial, LiveAndEnabled(grey_parent.get()) ? " Grey" : nullptr);
    if (GreyObject* g = grey_parent.get(); LiveAndEnabled(g)) return g->GetDefaultMaterial(baseMaterial);
    return baseMaterial;
}

RectSoftAlphaMaskView* GraphicMaterial::mask_parent() const {
    return mask.get();
}

void GraphicMaterial::mask_parent(RectSoftAlphaMaskView* m) {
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
