#pragma once
// A grey switch: the UI graphics of its subtree (its own object included,
// inactive ones too) draw with the "<shader> Grey" variants of their
// materials while it is enabled; a graphic without a variant stays in
// colour. The grey materials are cached per base material and destroyed
// with the switch. Main thread only.
#include <cstdint>
#include <unordered_map>

#include "engine/objects/Component.h"

namespace engine {
class Material;
}

namespace BF {

class GreyObject : public engine::Behaviour {
public:
    // Base material instance id -> its grey material (owned).
    std::unordered_map<int32_t, engine::Handle<engine::Material>> BaseMaterialToGreyMaterial;

    // Binds every graphic of the subtree to this switch.
    void Set();
    // The grey variant of `baseMaterial` (its keywords copied on every call),
    // or `baseMaterial` when there is no grey shader for it.
    engine::Material* GetDefaultMaterial(engine::Material* baseMaterial);

protected:
    void OnEnable() override { Set(); }
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace BF
