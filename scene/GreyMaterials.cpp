/*
 * Makes grey copies of materials on demand and reuses them by the source's instance id, so
 * renderers sharing a material share its copy.
 */
#include "scene/GreyMaterials.h"

#include <vector>

#include "engine/render/Renderer.h"

namespace BF {

namespace {
constexpr const char* kGrey = "_GREY";
}

engine::Material* GreyMaterials::Get(engine::Material* source) {
    if (!source) return nullptr;
    if (!copies_) copies_.emplace();
    // Without this scan, a second ApplyTo on the same renderer would make copies of the copies.
    for (auto& [id, copy] : *copies_)
        if (copy.get() == source) return source;
    engine::Handle<engine::Material>& slot = (*copies_)[source->GetInstanceID()];
    // A slot is empty for a new source or when its copy was destroyed elsewhere; both cases create
    // a fresh one.
    if (!slot) slot = engine::Material::Create(source);
    slot->EnableKeyword(kGrey);
    return slot.get();
}

void GreyMaterials::SetKeyword(bool grey) {
    if (!copies_) return;
    for (auto& [id, copy] : *copies_)
        if (engine::Material* m = copy.get()) {
            if (grey)
                m->EnableKeyword(kGrey);
            else
                m->DisableKeyword(kGrey);
        }
}

void GreyMaterials::ApplyTo(engine::MeshRenderer* renderer) {
    if (!renderer) return;
    std::vector<engine::Material*> materials = renderer->sharedMaterials();
    for (engine::Material*& m : materials)
        if (m) m = Get(m);
    renderer->sharedMaterials(materials);
}

void GreyMaterials::Destroy() {
    if (!copies_) return;
    for (auto& [id, copy] : *copies_) engine::Object::DestroyImmediate(copy.get());
    // Emptied but not reset, so made() stays true.
    copies_->clear();
}

}  // namespace BF
