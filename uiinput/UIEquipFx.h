#pragma once
// An outline, a drop shadow and a shadow blur for an image through a
// material of its own made from the shader "UI/Default EQFx". On enable the
// object gets a canvas with override sorting (a new one at the sorting
// order of the graphic's nearest canvas + 5, or 0 + 5 without one). Each
// application replaces the material (the old one destroyed), so one
// material per component exists at a time. Main thread only.
#include "engine/math/Color.h"
#include "engine/objects/Component.h"

namespace engine {
class Graphic;
class Material;
class Shader;
}  // namespace engine

namespace BF {

class UIEquipFx : public engine::Behaviour {
public:
    // Stored.
    engine::Color outlineColor = engine::Color::black();
    float outlineWidth = 0.04f;
    bool openOutLine = true;
    bool showShadow = false;
    bool showShadowBlur = true;
    engine::Color shadowColor{0, 0, 0, 0.5f};
    float shadowOffsetX = 5;
    float shadowOffsetY = -5;
    float shadowBlurIntensity = 5;

    engine::Handle<engine::Graphic> graphic;  // found on first use
    engine::Handle<engine::Material> currentMaterial;

    // Stores the outline; with neither outline nor shadow on the component
    // is disabled (the effect removed), else enabled and applied.
    void OnSetData(engine::Color color, bool openOutLine, float outlineWidth);
    // Applies the effect when enabled, removes it when not.
    void Refresh();
    // Applies (true) or removes (false) the effect.
    void Set(bool value);

    // "UI/Default EQFx" through the shader table (looked up at each application).
    static engine::Shader* EQFxShader();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Graphic* Target();
    void DropMaterial();
    bool reportedNoGraphic_ = false;
};

}  // namespace BF
