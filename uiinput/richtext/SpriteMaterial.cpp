/*
 * Keeps materials in a process-wide map keyed by the texture's instance id, allocated once and
 * never freed.
 */
#include "uiinput/richtext/SpriteMaterial.h"

#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Graphic.h"

namespace ZEL {

std::unordered_map<int32_t, engine::Handle<engine::Material>>& SpriteMaterial::Map() {
    static auto* m = new std::unordered_map<int32_t, engine::Handle<engine::Material>>;
    return *m;
}

engine::Material* SpriteMaterial::Get(engine::Texture* texture) {
    if (!texture) return nullptr;
    auto& map = Map();
    // The reference is to the map's own slot, empty for a new id; a failed creation leaves it
    // empty, so the next call tries again.
    auto& kept = map[texture->GetInstanceID()];
    if (engine::Material* m = kept.get()) return m;
    engine::Material* m = engine::Material::Create(engine::Graphic::defaultGraphicMaterial());
    if (!m) return nullptr;
    m->mainTexture(texture);
    kept = engine::Handle<engine::Material>(m);
    return m;
}

void SpriteMaterial::Clear() {
    Map().clear();
}

}  // namespace ZEL
