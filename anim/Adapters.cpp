/*
 * Puts one alpha and one colour in front of whichever component of an object carries them. A
 * factory probes the object in a fixed order and returns an adapter, and each later read or write
 * resolves the adapter's handle again. AllAlpha goes further: it passes its value to an
 * AlphaComponent, built at first use, which spreads it over the canvas groups and renderers below
 * the object. The renderers get the value through one property block that all AlphaComponents
 * share.
 */
#include "anim/Adapters.h"

#include "engine/content/EngineTypes.h"
#include "engine/render/Shader.h"
#include "runtime/Builder.h"

namespace zel::Animator {

namespace {

// An AllAlpha reached through a target: reads 1 once the component is gone.
class AllAlphaRef final : public IAlpha {
public:
    // The factory's shared_ptr owns this wrapper and not the AllAlpha, which is a component and is
    // reached by handle.
    explicit AllAlphaRef(AllAlpha* a) : all(a) {}
    engine::Handle<AllAlpha> all;
    float alpha() override { return all ? all->alpha() : 1.0f; }
    void alpha(float value) override {
        if (AllAlpha* a = all.get()) a->alpha(value);
    }
};

}  // namespace

float GraphicAlpha::alpha() { return graphic ? graphic->color().a : 1.0f; }
void GraphicAlpha::alpha(float value) {
    engine::Graphic* g = graphic.get();
    if (!g) return;
    // The colour is read, changed and written back whole, so red, green and blue stay as they are.
    // An equal alpha returns before the setter is called.
    engine::Color c = g->color();
    if (c.a == value) return;
    c.a = value;
    g->color(c);
}

float SpriteRendererAlpha::alpha() { return sprite ? sprite->color.a : 1.0f; }
void SpriteRendererAlpha::alpha(float value) {
    engine::SpriteRenderer* s = sprite.get();
    if (s && s->color.a != value) s->color.a = value;
}

float MaterialAlpha::alpha() { return material ? material->color().a : 1.0f; }
void MaterialAlpha::alpha(float value) {
    engine::Material* m = material.get();
    if (!m) return;
    engine::Color c = m->color();
    if (c.a == value) return;
    c.a = value;
    m->color(c);
}

engine::Color SpriteRendererColor::color() { return sprite ? sprite->color : EmptyColor::white; }
void SpriteRendererColor::color(engine::Color value) {
    if (engine::SpriteRenderer* s = sprite.get()) s->color = value;
}

engine::Color MaterialColor::color() { return material ? material->color() : EmptyColor::white; }
void MaterialColor::color(engine::Color value) {
    if (engine::Material* m = material.get()) m->color(value);
}

engine::MaterialPropertyBlock& AlphaComponent::sMaterialPropertyBlock() {
    static engine::MaterialPropertyBlock block;
    return block;
}

int32_t AlphaComponent::_set_alpha_() {
    static const int32_t id = engine::Shader::PropertyToID("_set_alpha_");
    return id;
}

void AlphaComponent::SetNow(float value) {
    currentAlpha = value;
    engine::MaterialPropertyBlock& block = sMaterialPropertyBlock();
    for (auto& h : canvasGroups)
        if (engine::CanvasGroup* g = h.get()) g->alpha(value);
    // The value must be in the shared block before the loop, as another AlphaComponent may have
    // left its own there.
    block.SetFloat(_set_alpha_(), value);
    for (auto& h : renderers)
        if (engine::Renderer* r = h.get()) r->SetPropertyBlock(block);
}

void AlphaComponent::Reset(engine::SceneObject* go, bool includeInactive) {
    // Both lists are emptied before the check, so a missing object leaves nothing to write to and
    // SetNow then just records the value.
    renderers.clear();
    canvasGroups.clear();
    if (!engine::IsAlive(go)) return;
    std::vector<engine::CanvasGroup*> groups;
    go->GetComponentsInChildren<engine::CanvasGroup>(groups, includeInactive);
    for (engine::CanvasGroup* g : groups) canvasGroups.emplace_back(g);
    std::vector<engine::Renderer*> found;
    go->GetComponentsInChildren<engine::Renderer>(found, includeInactive);
    renderers.reserve(found.size());
    for (engine::Renderer* r : found) renderers.emplace_back(r);
}

AlphaComponent& AllAlpha::alphaComponent() {
    // The constructor collects but writes nothing, and currentAlpha begins at 1 without reading
    // the components. includeInactive is read here and in Reset, so a change made in between waits
    // for the next Reset.
    if (!alphaComponent_) alphaComponent_ = std::make_unique<AlphaComponent>(sceneObject(), includeInactive);
    return *alphaComponent_;
}
float AllAlpha::alpha() { return alphaComponent().alpha(); }
void AllAlpha::alpha(float value) { alphaComponent().Set(value); }
void AllAlpha::Reset() {
    // Nothing to refresh yet: the first use collects by itself.
    if (!alphaComponent_) return;
    alphaComponent_->Reset(sceneObject(), includeInactive);
    // SetNow and not Set: the value has not changed, so Set would skip the newly collected
    // components.
    alphaComponent_->SetNow(alphaComponent_->currentAlpha);
}

const std::shared_ptr<IAlpha>& AlphaFactory::empty() {
    static const std::shared_ptr<IAlpha> e = std::make_shared<EmptyAlpha>();
    return e;
}

std::shared_ptr<IAlpha> AlphaFactory::Create(engine::SceneObject* go) {
    if (!engine::IsAlive(go)) return empty();
    // The first match wins. An object with both a canvas group and a graphic fades through the
    // group, and the general Renderer is asked last.
    if (auto* all = go->GetComponent<AllAlpha>()) return std::make_shared<AllAlphaRef>(all);
    if (auto* g = go->GetComponent<engine::CanvasGroup>()) return std::make_shared<CanvasGroupAlpha>(g);
    if (auto* g = go->GetComponent<engine::Graphic>()) return std::make_shared<GraphicAlpha>(g);
    if (auto* s = go->GetComponent<engine::SpriteRenderer>()) return std::make_shared<SpriteRendererAlpha>(s);
    if (auto* r = go->GetComponent<engine::Renderer>()) return std::make_shared<MaterialAlpha>(r->material());
    return empty();
}

const std::shared_ptr<IColor>& ColorFactory::empty() {
    static const std::shared_ptr<IColor> e = std::make_shared<EmptyColor>();
    return e;
}

std::shared_ptr<IColor> ColorFactory::Create(engine::SceneObject* go) {
    if (!engine::IsAlive(go)) return empty();
    // Canvas groups and AllAlpha have no colour adapter, so one object can take its alpha from a
    // group and its colour from a graphic.
    if (auto* g = go->GetComponent<engine::Graphic>()) return std::make_shared<GraphicColor>(g);
    if (auto* s = go->GetComponent<engine::SpriteRenderer>()) return std::make_shared<SpriteRendererColor>(s);
    if (auto* r = go->GetComponent<engine::Renderer>()) return std::make_shared<MaterialColor>(r->material());
    return empty();
}

}  // namespace zel::Animator

DURU_REGISTER_TYPES(RegisterAnimatorAdapters) {
    using zel::Animator::AllAlpha;
    engine::ComponentClass<AllAlpha>(m, "zel.Animator.AllAlpha")
        .Base<engine::Behaviour>()
        .Field("includeInactive", &AllAlpha::includeInactive)
        .Method("Reset", &AllAlpha::Reset);
}
