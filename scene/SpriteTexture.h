#pragma once
// Shows a picture data asset (SpriteTextureAsset) through its shared cut-out
// mesh and shared material, on the mesh filter and mesh renderer of its
// object. A mesh collider, when the object has one or openCollider adds
// it, takes the same mesh (not convex).
//
// The material is shared by every building that shows the asset, so the
// colour goes to the mesh renderer's property block ("_Color"), never to the
// material; a disabled SpriteTexture hides its mesh renderer.
#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Renderer.h"
#include "grids/SpriteTextureAsset.h"

namespace BF {

class SpriteTexture : public engine::Behaviour {
public:
    engine::Handle<SpriteTextureAsset> asset;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshCollider> meshCollider;
    engine::Color color_{1, 1, 1, 1};

    SpriteTextureAsset* Asset() const { return asset.get(); }
    // The same asset does nothing; another is stored and shown.
    void Asset(SpriteTextureAsset* a);
    void Refresh();
    // Once, while no mesh filter is known: takes the filter, renderer and
    // collider of its object, clears the renderer's material and hides it.
    void Init();

    bool openCollider();
    void openCollider(bool open);
    engine::Color color() const { return color_; }
    void color(engine::Color c);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ApplyColor();
};

}  // namespace BF
