#pragma once
// One coloured quad over the parent grid's whole layer 0, moved by the data
// offset; rebuilt in the late frame while isDirty (set by its owner).
#include "engine/math/Color.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/DiamondChildren.h"

namespace BF {

class DiamondColorMesh : public DiamondChildren {
public:
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::Material> material;
    engine::Handle<engine::Mesh> mesh;
    engine::Color color{1, 1, 1, 1};
    bool isDirty = false;

    // Rebuilds when isDirty, clearing it.
    void UpdateMesh();

protected:
    void Awake() override;
    void LateUpdate() override { UpdateMesh(); }
    void OnDestroy() override;
};

}  // namespace BF
