#pragma once
// A building drawn from an SSAssets asset whose shadow is one record in a
// batching root: the root of the nearest IDecorationShadow on the object or
// above it, else a root of its own ("默认阴影"). All shadows of one texture
// in a root are drawn as one mesh. The record is taken when the building is
// placed (it has a parent and a grandparent) and follows re-parenting.
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "tilerender/SSAssets.h"
#include "tilerender/SpriteSRRoot.h"

namespace BF {

class SSTexture2 : public engine::Behaviour {
public:
    static inline const std::string DefaultRootName = "默认阴影";

    engine::Handle<engine::SpriteRenderer> sprite;  // the main sprite; the own one when unset

    void Set(SSAssets* ssa, engine::Vector2 offset, float scale);
    // Moves the shadow record after the building moved.
    virtual void OnSetPosition();
    // Shows or hides the shadow record (a record whose root is gone goes back to its pool).
    virtual void ShadowEnable(bool value);
    void SetShadowColor(engine::Color color);

    // The root `shadow_root` counts this holder in, found (or made) and
    // counted on first use. None, with one error, when the nearest
    // IDecorationShadow supplies no root.
    static SpriteSRRoot* GetRoot(engine::Component* component, engine::Handle<SpriteSRRoot>& shadow_root);
    // A root on a new object `name` under `parent` (none: the top of the
    // scene) drawing with DefaultMaterial.
    static SpriteSRRoot* CreateRoot(engine::Transform* parent, const std::string& name);
    // "Sprites/Default" at render queue 2000, made once (again once destroyed).
    static engine::Material* DefaultMaterial();

    SpriteSR::Renderer* shadowRecord() const { return shadow_tr; }
    SpriteSRRoot* shadowRoot() const { return shadow_root.get(); }

protected:
    void OnEnable() override { ShadowEnable(true); }
    void OnDisable() override { ShadowEnable(false); }
    void OnDestroy() override;
    void OnTransformParentChanged();
    const engine::MessageTable* messageTable() const override;

private:
    bool Placed() const;
    void RefreshShadow(float scale);
    engine::Vector3 ShadowPosition(SpriteSRRoot* root) const;
    void ReleaseShadowTR();
    void ShadowRelease();
    void MarkDirty();

    SpriteSR::Renderer* shadow_tr = nullptr;
    engine::Vector3 shadow_offset;
    engine::Handle<SpriteSRRoot> shadow_root;
    engine::Handle<SSAssets> asset;
    static inline engine::Handle<engine::Material> sDefaultMaterial;
};

}  // namespace BF
