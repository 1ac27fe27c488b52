/*
 * Fills meshes for three hexagon overlays: cell edges as lines, a list of coloured cells as
 * triangles, and small squares at cell positions. Each OnSetMesh sets its topology first and
 * returns without geometry when there is no hexmap or the cell total passes the shared limit. Only
 * HexagonMesh has a deferred rebuild here, driven by isDirty.
 */
#include "grids/hexagon/HexagonMesh.h"

#include "core/log/Log.h"
#include "grids/hexagon/HexmapEdges.h"

namespace BF {

namespace {
bool TooMany(const char* who, int64_t cells) {
    if (cells <= kMaxOutlineCells) return false;
    Log::Error("{0}: {1} cells are more than {2}; nothing is drawn", who, cells, kMaxOutlineCells);
    return true;
}
}  // namespace

void HexmapRectEdges::OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                                std::vector<engine::Vector2>&, std::vector<int32_t>& indexs,
                                std::vector<engine::Color32>&) {
    topology = engine::MeshTopology::Lines;
    if (!hexmap || xCount <= 0 || yCount <= 0) return;
    // The first factor is widened so the product cannot wrap: 50000 x 50000 x 4 is 10000000000,
    // far past int32_t. Four is counted per cell, so this limit is reached at a quarter of the
    // cells.
    if (TooMany("HexmapRectEdges", int64_t(xCount) * yCount * 4)) return;
    hexmap->AddRectEdge(startPosition, xCount, yCount, points, indexs);
}

void HexagonMesh::LateUpdate() {
    if (!isDirty) return;
    // Cleared before the rebuild, so a change flagged during it is kept for the next frame.
    // Several changes in one frame cost a single rebuild.
    isDirty = false;
    UpdateMeshData();
}

void HexagonMesh::OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                            std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                            std::vector<engine::Color32>& color32s) {
    topology = engine::MeshTopology::Triangles;
    if (!hexmap) return;
    if (TooMany("HexagonMesh", int64_t(datas.size()))) return;
    for (const Data& d : datas)
        hexmap->AddMesh(startPosition + hexmap->GetStart(d.x, d.y), d.color, points, uvs, indexs, &color32s);
    if (engine::Material* m = material.get()) m->mainTexture(texture.get());
}

void HexagonCenterPoint::OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                                   std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                                   std::vector<engine::Color32>&) {
    topology = engine::MeshTopology::Quads;
    if (!hexmap || xCount <= 0 || yCount <= 0) return;
    if (TooMany("HexagonCenterPoint", int64_t(xCount) * yCount)) return;
    const float h = 0.1f * hexmap->x();
    for (int32_t y = 0; y < yCount; ++y) {
        for (int32_t x = 0; x < xCount; ++x) {
            const engine::Vector2 c = startPosition + hexmap->GetStart(x, y);
            // Index of this square's first corner, taken before the insert. Corners go in
            // counter-clockwise from the top left and are indexed in reverse, so the second square
            // uses 4, 7, 6, 5.
            const auto n = int32_t(points.size());
            points.insert(points.end(),
                          {engine::Vector3(c.x - h, c.y + h, 0), engine::Vector3(c.x - h, c.y - h, 0),
                           engine::Vector3(c.x + h, c.y - h, 0), engine::Vector3(c.x + h, c.y + h, 0)});
            uvs.insert(uvs.end(), {engine::Vector2(0, 1), engine::Vector2(0, 0), engine::Vector2(1, 0),
                                   engine::Vector2(1, 1)});
            indexs.insert(indexs.end(), {n, n + 3, n + 2, n + 1});
        }
    }
}

}  // namespace BF
