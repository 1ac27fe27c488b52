#pragma once
// Code-built meshes of a hexagon grid: cell bounding boxes (HexmapRectEdges),
// filled cells of chosen colours (HexagonMesh) and centre markers
// (HexagonCenterPoint).
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/Texture.h"
#include "grids/CustomMeshRenderBase.h"
#include "grids/hexagon/IHexmapInfo.h"

namespace BF {

// Lines: the 2X x 2Y box of every cell from -count to count - 1 on both axes.
class HexmapRectEdges : public CustomMeshRenderBase {
public:
    rt::Ref<IHexmapInfo> hexmap;
    int32_t xCount = 30;
    int32_t yCount = 30;
    engine::Vector2 startPosition;

protected:
    void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                   std::vector<engine::Color32>& color32s) override;
};

// Triangles: one filled cell per entry of datas, with its vertex colour.
// A dirty mesh is rebuilt in the late per-frame call.
class HexagonMesh : public CustomMeshRenderBase {
public:
    struct Data {
        int32_t x = 0;
        int32_t y = 0;
        engine::Color32 color;
    };
    rt::Ref<IHexmapInfo> hexmap;
    engine::Handle<engine::Texture> texture;
    std::vector<Data> datas;
    engine::Vector2 startPosition;
    bool isDirty = false;

    void Add(int32_t x, int32_t y, engine::Color32 color) { datas.push_back({x, y, color}); }
    void ClearAll() {
        datas.clear();
        isDirty = true;
    }

protected:
    void LateUpdate() override;
    void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                   std::vector<engine::Color32>& color32s) override;
};

// Quads: a square of side 0.2 X on every cell centre of (0..xCount-1, 0..yCount-1).
class HexagonCenterPoint : public CustomMeshRenderBase {
public:
    rt::Ref<IHexmapInfo> hexmap;
    engine::Vector2 startPosition;
    int32_t xCount = 0;
    int32_t yCount = 0;

protected:
    void OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                   std::vector<engine::Color32>& color32s) override;
};

}  // namespace BF
