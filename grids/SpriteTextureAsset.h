#pragma once
// A picture data asset: a texture with its size in pixels and its cut-out
// mesh, and the drawing resources made from them on first read and then kept:
//   sharedMesh      a mesh of its own filled from spriteMesh
//   sprite          the whole texture, pivot in the middle
//   simpleMesh      a quad of width × 0.01 by height × 0.01 units anchored at
//                   its lower left corner, shared by every quad of that size
//   SharedMaterial  unlit transparent when the texture's format has alpha,
//                   else unlit opaque; the texture as main texture
// Without a texture, sprite and SharedMaterial are null (reported once).
//
// The mesh, the sprite and the material are engine objects: Release() destroys them at
// once (the owner calls it when it drops the asset); otherwise they live
// until the engine's objects are torn down. The quad mesh is shared and stays.
#include <cstdint>
#include <string>

#include "engine/content/ScriptableObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/SpriteMesh.h"

namespace BF {

class SpriteTextureAsset : public engine::ScriptableObject {
public:
    // Stored.
    engine::Handle<engine::Texture2D> texture;
    int32_t width = 0;
    int32_t height = 0;
    SpriteMesh spriteMesh;

    // Made on first read; a record the mesh refuses leaves it empty (logged).
    engine::Mesh* sharedMesh();
    engine::Sprite* sprite();
    engine::Mesh* simpleMesh();
    engine::Material* SharedMaterial();
    void Release();

private:
    bool HasTexture(const char* what);
    engine::Handle<engine::Mesh> sharedMesh_;
    engine::Handle<engine::Sprite> sprite_;
    engine::Handle<engine::Mesh> simpleMesh_;
    engine::Handle<engine::Material> sharedMaterial_;
    bool reported_ = false;
};

}  // namespace BF
