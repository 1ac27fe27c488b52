/*
 * Looks each font's material up by instance ID in a map that is allocated on first use and kept
 * for the whole process.
 */
#include "uiinput/richtext/FontMaterial.h"

#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/text/Font.h"

namespace ZEL {

std::unordered_map<int32_t, engine::Handle<engine::Material>>& FontMaterial::Map() {
    static auto* m = new std::unordered_map<int32_t, engine::Handle<engine::Material>>;
    return *m;
}

engine::Material* FontMaterial::Get(engine::Font* font) {
    if (!engine::IsAlive(font)) return nullptr;
    // operator[] leaves an empty handle for a new font, so when Create returns null nothing is
    // kept and the next call tries again.
    auto& kept = Map()[font->GetInstanceID()];
    if (engine::Material* m = kept.get()) return m;
    engine::Material* m = engine::Material::Create(engine::Shader::Find("UI/Text Detail"), font->name());
    if (!m) return nullptr;
    if (const engine::Material* own = font->material()) m->mainTexture(own->mainTexture());
    kept = engine::Handle<engine::Material>(m);
    return m;
}

void FontMaterial::Clear() {
    Map().clear();
}

}  // namespace ZEL
