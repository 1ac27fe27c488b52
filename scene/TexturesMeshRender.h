#pragma once
// One texture drawn as several rectangles in one mesh, each at its own start
// and optionally mirrored in x, under a diamond grid. The mesh also goes to
// the object's mesh collider; without one the renderer still draws (the
// missing collider is logged once). Drawn with "Unlit/TransparentEx".
// Runs Init and Refresh when created; Add and Clear mark it dirty, and the
// owner's Refresh rebuilds.
#include <vector>

#include "engine/math/Vector.h"
#include "engine/physics/MeshCollider.h"
#include "grids/diamond/DiamondChildren.h"
#include "scene/TextureMeshParts.h"

namespace BF {

class TexturesMeshRender : public DiamondChildren {
public:
    struct Data {
        engine::Vector3 start;
        bool isFlipX = false;
    };

    engine::Handle<engine::Texture> texture;
    int32_t width = 0;  // pixels; 0 or less: the texture's at the next refresh
    int32_t height = 0;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshCollider> meshCollider;
    engine::Handle<engine::Material> sharedMaterial;
    bool isDirty = false;  // entries changed since the last Refresh
    std::vector<Data> shows;
    engine::Handle<engine::Mesh> mesh;
    bool show = true;

    engine::Material* SharedMaterial() const { return sharedMaterial.get(); }
    void Init();
    void Refresh();
    void Add(engine::Vector3 start, bool isFlipX);
    void Clear();
    // Rebuilds the mesh from the entries (empty without any).
    void UpdateMesh();
    // Appends one entry's rectangle at the current size.
    void AddRect(const Data& data, std::vector<engine::Vector3>& vertices, std::vector<engine::Vector2>& uvs,
                 std::vector<int32_t>& triangles) const;

protected:
    void Awake() override;

private:
    bool reportedNoCollider_ = false;
};

}  // namespace BF
