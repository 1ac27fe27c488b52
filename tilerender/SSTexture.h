#pragma once
// A building drawn from an SSAssets asset whose shadow is an engine sprite
// renderer on an object of its own, under one scene-wide shadow root
// ("建筑阴影"), so that every shadow lies on one plane below the buildings.
#include <string>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "engine/render/Renderer.h"
#include "tilerender/SSAssets.h"

namespace BF {

class SSTexture : public engine::Behaviour {
public:
    static inline const std::string RootName = "建筑阴影";

    engine::Handle<engine::SpriteRenderer> sprite;  // the main sprite; the own one when unset
    engine::Handle<engine::SpriteRenderer> shadow;  // made on the first Set with a shadow

    // Shows `ssa` at `offset` with a uniform `scale`, its shadow under the shared root.
    void Set(SSAssets* ssa, engine::Vector2 offset, float scale);
    // Moves the shadow after the building moved.
    void OnSetPosition();
    // The scene-wide shadow root, made when missing.
    static engine::Transform* GetRoot();

    engine::Transform* shadowTransform() const { return shadow_tr.get(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Vector3 ShadowPosition() const;

    engine::Handle<engine::Transform> shadow_tr;
    engine::Vector3 shadow_offset;
    static inline engine::Handle<engine::Transform> shadow_root;
};

}  // namespace BF
