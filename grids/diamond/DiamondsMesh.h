#pragma once
// One filled, coloured quad per record, rebuilt in the late frame after a
// change (or by UpdateMesh); 32-bit indices from 65,536 indices on.
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/DiamondChildren.h"
#include "grids/diamond/OverlayMeshes.h"

namespace BF {

class DiamondsMesh : public DiamondChildren {
public:
    using Data = DiamondsMeshData;

    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::Material> material;
    bool isDirty = false;
    std::vector<Data> drawDatas;
    engine::Handle<engine::Mesh> mesh;

    void Add(engine::Vector3 start, engine::Color32 color, int32_t multiple);
    // Each set cell of gd, rows from 0 and x from 0, at start plus its point.
    void SetGrid(engine::Vector3 start, const IDiamondGrid& gd, engine::Color32 color);
    void ClearAll();
    void UpdateMesh();

protected:
    void Awake() override;
    void LateUpdate() override { UpdateMesh(); }
    void OnDestroy() override;

private:
    void Setup();
    static inline std::vector<engine::Vector3> points_;
    static inline std::vector<engine::Color32> colors_;
    static inline std::vector<int32_t> indexs_;
};

}  // namespace BF
