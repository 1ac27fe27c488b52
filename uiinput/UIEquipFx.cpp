/*
 * Gives one graphic its effect by building a fresh material from the component's fields and
 * assigning it. Enabling, OnSetData and Refresh all lead to Set, which either builds and assigns
 * the material or takes it off the graphic. The fields are copied into the material at that
 * moment, so a field changed directly shows only after another such call. Disabling leaves the
 * material alive but unassigned; the next application or OnDestroy destroys it.
 */
#include "uiinput/UIEquipFx.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Graphic.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

engine::Shader* UIEquipFx::EQFxShader() {
    return ShaderLoad::Find("UI/Default EQFx");
}

engine::Graphic* UIEquipFx::Target() {
    // A failed search is not remembered, so a graphic added later is found by the next call.
    if (!graphic) graphic = GetComponent<engine::Graphic>();
    return graphic.get();
}

void UIEquipFx::OnEnable() {
    auto* own = GetComponent<engine::Canvas>();
    if (!own) {
        // The order of the canvas the graphic is drawn in before this one exists.
        engine::Graphic* g = Target();
        engine::Canvas* near = g ? g->canvas() : nullptr;
        if (!near) near = engine::Canvas::FindFor(transform());
        const int32_t order = near ? near->sortingOrder() : 0;
        own = sceneObject()->AddComponent<engine::Canvas>();
        if (own) {
            own->overrideSorting(true);
            own->sortingOrder(order + 5);
        }
    } else {
        // The canvas made above stays after a disable, so enabling again comes here and keeps its
        // sorting order: an order of 10 becomes 15 once and is not raised to 20.
        own->overrideSorting(true);
    }
    Set(true);
}

void UIEquipFx::OnDisable() {
    Set(false);
}

void UIEquipFx::OnDestroy() {
    DropMaterial();
}

void UIEquipFx::DropMaterial() {
    if (engine::Material* m = currentMaterial.get()) engine::Object::DestroyImmediate(m);
    currentMaterial.reset();
}

void UIEquipFx::OnSetData(engine::Color color, bool open, float width) {
    outlineColor = color;
    openOutLine = open;
    outlineWidth = width;
    // The shadow is not a parameter, so closing the outline while showShadow is set still applies
    // the effect, with _OUTLINE switched off.
    if (!openOutLine && !showShadow) {
        enabled(false);
        return;
    }
    if (!enabled()) {
        enabled(true);  // OnEnable applies it on an active object
        // On an inactive object OnEnable does not run, so the effect is applied here. Returning
        // afterwards avoids a second application, which would build the material twice.
        if (!isActiveAndEnabled()) Set(true);
        return;
    }
    Set(true);
}

void UIEquipFx::Refresh() {
    Set(enabled());
}

void UIEquipFx::Set(bool value) {
    engine::Graphic* g = Target();
    if (!g) {
        if (!reportedNoGraphic_) {
            reportedNoGraphic_ = true;
            Log::Error("UIEquipFx on '{0}': the object has no graphic", sceneObject()->name());
        }
        return;
    }
    if (!value) {
        g->material(nullptr);
        return;
    }
    engine::Shader* shader = EQFxShader();
    if (!shader) {
        Log::Error("UIEquipFx on '{0}': the shader \"UI/Default EQFx\" is missing", sceneObject()->name());
        // Leaving before DropMaterial keeps the material now in use when the shader cannot be
        // found.
        return;
    }
    // From here until the assignment at the end the graphic may still refer to the destroyed
    // material, so nothing in between should return early.
    DropMaterial();
    engine::Material* m = engine::Material::Create(shader, "UIEquipFx");
    currentMaterial = m;
    m->SetColor("_OuterOutlineColor", outlineColor);
    m->SetFloat("_OuterOutlineWidth", outlineWidth);
    auto keyword = [m](const char* k, bool on) {
        if (on)
            m->EnableKeyword(k);
        else
            m->DisableKeyword(k);
    };
    // Each keyword is set explicitly on or off. With the default fields _OUTLINE and BLUR_ON are
    // on and SHADOW_OPEN is off; the blur strength is sent only when shadow and blur are both on.
    keyword("_OUTLINE", openOutLine);
    keyword("SHADOW_OPEN", showShadow);
    keyword("BLUR_ON", showShadowBlur);
    if (showShadow) {
        m->SetColor("_ShadowColor", shadowColor);
        m->SetFloat("_ShadowOffsetX", shadowOffsetX);
        m->SetFloat("_ShadowOffsetY", shadowOffsetY);
        if (showShadowBlur) m->SetFloat("_ShadowBlurIntensity", shadowBlurIntensity);
    }
    g->material(m);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterUIEquipFx) {
    using namespace BF;
    engine::ComponentClass<UIEquipFx>(m, "BF.UIEquipFx")
        .Base<engine::Behaviour>()
        .Field("outlineColor", &UIEquipFx::outlineColor)
        .Field("outlineWidth", &UIEquipFx::outlineWidth)
        .Field("openOutLine", &UIEquipFx::openOutLine)
        .Field("showShadow", &UIEquipFx::showShadow)
        .Field("showShadowBlur", &UIEquipFx::showShadowBlur)
        .Field("shadowColor", &UIEquipFx::shadowColor)
        .Field("shadowOffsetX", &UIEquipFx::shadowOffsetX)
        .Field("shadowOffsetY", &UIEquipFx::shadowOffsetY)
        .Field("shadowBlurIntensity", &UIEquipFx::shadowBlurIntensity)
        .Method("OnSetData", &UIEquipFx::OnSetData)
        .Method("Refresh", &UIEquipFx::Refresh)
        .Method("Set", &UIEquipFx::Set);
}
