#pragma once
// A texture drawn on a prepared cut-out mesh (a SpriteMesh record) under a
// diamond grid, with "Unlit/TransparentEx". It waits for its owner's
// Refresh; a mesh collider on its object, when there is one, gets the mesh.
#include "engine/objects/Component.h"
#include "engine/physics/MeshCollider.h"
#include "grids/SpriteMesh.h"
#include "grids/diamond/DiamondChildren.h"
#include "scene/TextureMeshParts.h"

namespace BF {

class SpriteMeshRender : public DiamondChildren {
public:
    engine::Handle<engine::Texture> texture;
    SpriteMesh spriteMesh;  // unset while it holds no vertices
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshCollider> meshCollider;
    engine::Handle<engine::Material> sharedMaterial;
    engine::Handle<engine::Mesh> mesh;

    engine::Material* SharedMaterial() const { return sharedMaterial.get(); }
    void Init();
    // Makes the mesh once and fills it from the record (a refused record
    // leaves it empty, logged); shown exactly while a texture is set.
    void Refresh();

protected:
    void OnDestroy() override;
};

}  // namespace BF
