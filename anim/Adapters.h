#pragma once
// Alpha and colour of a target object behind one small interface, chosen
// once by what the object carries (Target::alpha / Target::color):
//   alpha:  an AllAlpha on the object, a canvas group, a UI graphic, a
//           sprite renderer, any renderer's own material, else the shared
//           empty adapter (reads 1, ignores writes);
//   colour: a UI graphic, a sprite renderer, any renderer's own material,
//           else the shared empty adapter (reads white).
// The alpha adapters write only when the value changes. Adapters hold their
// component weakly: once it is destroyed they read as the empty ones.
// Main thread only.
#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/ui/canvas/CanvasGroup.h"
#include "resources/assets/DynamicInstance.h"
#include "engine/ui/canvas/Graphic.h"

namespace zel::Animator {

class IAlpha {
public:
    virtual ~IAlpha() = default;
    virtual float alpha() = 0;
    virtual void alpha(float value) = 0;
};

class IColor {
public:
    virtual ~IColor() = default;
    virtual engine::Color color() = 0;
    virtual void color(engine::Color value) = 0;
};

class EmptyAlpha final : public IAlpha {
public:
    float alpha() override { return 1.0f; }
    void alpha(float) override {}
};

class EmptyColor final : public IColor {
public:
    static constexpr engine::Color white{1, 1, 1, 1};
    engine::Color color() override { return white; }
    void color(engine::Color) override {}
};

class CanvasGroupAlpha final : public IAlpha {
public:
    explicit CanvasGroupAlpha(engine::CanvasGroup* g) : canvasGroup(g) {}
    engine::Handle<engine::CanvasGroup> canvasGroup;
    float alpha() override { return canvasGroup ? canvasGroup->alpha() : 1.0f; }
    void alpha(float value) override {
        if (engine::CanvasGroup* g = canvasGroup.get()) g->alpha(value);
    }
};

class GraphicAlpha final : public IAlpha {
public:
    explicit GraphicAlpha(engine::Graphic* g) : graphic(g) {}
    engine::Handle<engine::Graphic> graphic;
    float alpha() override;
    void alpha(float value) override;
};

class GraphicColor final : public IColor {
public:
    explicit GraphicColor(engine::Graphic* g) : graphic(g) {}
    engine::Handle<engine::Graphic> graphic;
    engine::Color color() override { return graphic ? graphic->color() : engine::Color{1, 1, 1, 1}; }
    void color(engine::Color value) override {
        if (engine::Graphic* g = graphic.get()) g->color(value);
    }
};

class SpriteRendererAlpha final : public IAlpha {
public:
    explicit SpriteRendererAlpha(engine::SpriteRenderer* s) : sprite(s) {}
    engine::Handle<engine::SpriteRenderer> sprite;
    float alpha() override;
    void alpha(float value) override;
};

class MaterialAlpha final : public IAlpha {
public:
    explicit MaterialAlpha(engine::Material* m) : material(m) {}
    engine::Handle<engine::Material> material;
    float alpha() override;
    void alpha(float value) override;
};

class SpriteRendererColor final : public IColor {
public:
    explicit SpriteRendererColor(engine::SpriteRenderer* s) : sprite(s) {}
    engine::Handle<engine::SpriteRenderer> sprite;
    engine::Color color() override;
    void color(engine::Color value) override;
};

class MaterialColor final : public IColor {
public:
    explicit MaterialColor(engine::Material* m) : material(m) {}
    engine::Handle<engine::Material> material;
    engine::Color color() override;
    void color(engine::Color value) override;
};

// One alpha over a whole hierarchy: every canvas group below the object gets
// it, and every renderer the shader value "_set_alpha_" through one shared
// property block.
class AlphaComponent {
public:
    AlphaComponent(engine::SceneObject* go, bool includeInactive) { Reset(go, includeInactive); }
    std::vector<engine::Handle<engine::CanvasGroup>> canvasGroups;
    std::vector<engine::Handle<engine::Renderer>> renderers;
    float currentAlpha = 1.0f;

    float alpha() const noexcept { return currentAlpha; }
    void alpha(float value) { Set(value); }
    // Writes only a changed value.
    void Set(float value) {
        if (value != currentAlpha) SetNow(value);
    }
    void SetNow(float value);
    // Collects the renderers again.
    void Reset(engine::SceneObject* go, bool includeInactive);

    static engine::MaterialPropertyBlock& sMaterialPropertyBlock();
    static int32_t _set_alpha_();
};

class AllAlpha final : public engine::Behaviour, public IAlpha, public BF::IChildrenCollect {
public:
    void CollectChildrenAgain() override { Reset(); }
    bool includeInactive = false;
    float alpha() override;
    void alpha(float value) override;
    // Collects again and applies the current alpha at once (when made).
    void Reset();
    AlphaComponent& alphaComponent();

private:
    std::unique_ptr<AlphaComponent> alphaComponent_;
};

class AlphaFactory {
public:
    static const std::shared_ptr<IAlpha>& empty();
    static std::shared_ptr<IAlpha> Create(engine::SceneObject* go);
};

class ColorFactory {
public:
    static const std::shared_ptr<IColor>& empty();
    static std::shared_ptr<IColor> Create(engine::SceneObject* go);
};

}  // namespace zel::Animator
