/*
 * Binds a subtree's graphics to this switch and builds their grey materials on demand. Set gives
 * each object with a graphic a GraphicMaterial pointing here and marks it dirty; that component
 * later calls GetDefaultMaterial, which fills the cache. Disabling only marks the graphics again,
 * leaving the bindings for the next enable.
 */
#include "uiinput/GreyObject.h"

#include <string>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/canvas/Graphic.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"
#include "uiinput/GraphicMaterial.h"
#include "uiinput/SoftMaskWalk.h"

namespace BF {

void GreyObject::Set() {
    static std::vector<engine::Graphic*> graphics;
    softmask::Walk(transform(), [&](engine::SceneObject* go) {
        go->GetComponents<engine::Graphic>(graphics);
        if (!graphics.empty()) {
            // Only whether a graphic exists matters, so the pointers are dropped at once and the
            // static buffer holds none between objects.
            graphics.clear();
            auto* gm = go->GetComponent<GraphicMaterial>();
            if (!gm) gm = go->AddComponent<GraphicMaterial>();
            if (gm) {
                // This replaces an earlier binding, so of two switches over one graphic the last
                // to run Set has it.
                gm->grey_parent = this;
                gm->SetMaterialDirty();
            }
        }
        return true;
    });
}

void GreyObject::OnDisable() {
    softmask::Walk(transform(), [](engine::SceneObject* go) {
        if (auto* gm = go->GetComponent<GraphicMaterial>()) gm->SetMaterialDirty();
        return true;
    });
}

void GreyObject::OnDestroy() {
    // The grey materials are this switch's own: they go with it.
    for (auto& [id, h] : BaseMaterialToGreyMaterial)
        if (engine::Material* m = h.get()) engine::Object::DestroyImmediate(m);
    BaseMaterialToGreyMaterial.clear();
}

engine::Material* GreyObject::GetDefaultMaterial(engine::Material* baseMaterial) {
    if (!engine::IsAlive(baseMaterial)) return baseMaterial;
    const int32_t key = baseMaterial->GetInstanceID();
    if (auto it = BaseMaterialToGreyMaterial.find(key); it != BaseMaterialToGreyMaterial.end()) {
        // A cached material destroyed elsewhere reads as null; its entry is erased and a new one
        // is built below.
        if (engine::Material* m = it->second.get()) {
            m->shaderKeywords(baseMaterial->shaderKeywords());
            return m;
        }
        BaseMaterialToGreyMaterial.erase(it);
    }
    // Grey materials of destroyed bases can never be asked for again: they go.
    std::erase_if(BaseMaterialToGreyMaterial, [](const auto& entry) {
        if (engine::Object::FindByInstanceID(entry.first)) return false;
        if (engine::Material* m = entry.second.get()) engine::Object::Destroy(m);
        return true;
    });
    const engine::Shader* s = baseMaterial->shader();
    // A base shader named "UI/Default" looks for "UI/Default Grey". A failed search caches
    // nothing, so it is repeated on the next call.
    engine::Shader* grey = ShaderLoad::Find((s ? s->name() : baseMaterial->shaderName()) + " Grey");
    if (!grey) return baseMaterial;
    engine::Material* made = engine::Material::Create(baseMaterial);
    // The base's queue is put back after the shader is switched, so an explicit value carries over
    // to the copy; a negative one is not applied.
    const int32_t queue = baseMaterial->rawRenderQueue();
    made->shader(grey);
    if (queue >= 0) made->renderQueue(queue);
    made->shaderKeywords(baseMaterial->shaderKeywords());
    made->name(baseMaterial->name() + " Grey");
    BaseMaterialToGreyMaterial[key] = made;
    return made;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGreyObject) {
    using namespace BF;
    engine::ComponentClass<GreyObject>(m, "BF.GreyObject")
        .Base<engine::Behaviour>()
        .Method("Set", &GreyObject::Set);
}
