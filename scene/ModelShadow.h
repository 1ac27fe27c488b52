#pragma once
// Makes a 3D model cast a planar shadow: its materials (by default the
// material copies of every skinned mesh renderer below it) are registered
// with ShadowUpdate while it is enabled, on the plane of its child "shadow",
// which lies in the model's ground plane. It also plays the model's
// animations for the frame-export tool.
#include <string>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "runtime/Collections.h"
#include "scene/ShadowUpdate.h"

namespace BF {

class ModelShadow : public engine::Behaviour, public ShadowUpdate::ITarget {
public:
    ModelShadow();

    engine::Handle<engine::Transform> shadow;
    rt::ListOf<engine::Handle<engine::Material>> materials;
    std::string animName;
    rt::ArrayOf<std::string> exportAnimNames;
    rt::ArrayOf<float> angles;

    engine::Transform* GetLocalToWorldMatrix() override { return shadow.get(); }

    // Every animator below the model plays the state (nothing for an empty name).
    void Play(const std::string& name);
    // The length of the clip of that name in the first animator's controller, else 0.
    float GetAnimTime(const std::string& name) const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<engine::Material*> MaterialList() const;
};

}  // namespace BF
