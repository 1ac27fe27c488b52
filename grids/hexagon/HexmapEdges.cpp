/*
 * Draws cell outlines in two ways behind one interface: as a line mesh and as sprite quads on a
 * canvas. In both, UpdateData compares the request with the stored drawing, stores it if it
 * differs and asks for a rebuild. OnSetMesh and OnPopulateMesh then work from the stored fields
 * alone and refuse too many cells.
 */
#include "grids/hexagon/HexmapEdges.h"

#include <algorithm>

#include "core/log/Log.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexHelper.h"

namespace BF {

namespace {

// Cells of a drawing with these counts; negative counts draw nothing.
int64_t CellsOf(int32_t xCount, int32_t yCount, bool showNegative) {
    // Tested before multiplying, because two negative counts would give a positive product.
    if (xCount <= 0 || yCount <= 0) return 0;
    const int64_t cells = int64_t(xCount) * yCount;
    // Both axes run from -count to count - 1, so 30 x 30 grows from 900 cells to 3600.
    return showNegative ? cells * 4 : cells;
}

bool SameDrawing(engine::Vector2 a, engine::Vector2 b, int32_t ax, int32_t bx, int32_t ay, int32_t by,
                 engine::Color ca, engine::Color cb) {
    return a == b && ax == bx && ay == by && ca == cb;
}

}  // namespace

void HexmapEdges::UpdateData(const rt::Ref<IHexmapInfo>& map, engine::Vector2 offset, int32_t xc, int32_t yc,
                             engine::Color color, bool negative) {
    if (SameDrawing(offset, startPosition, xc, xCount, yc, yCount, color, mainColor)) return;
    hexmap = map;
    startPosition = offset;
    xCount = xc;
    yCount = yc;
    mainColor = color;
    showNegative = negative;
    // Comes last, since the rebuild reads the fields stored above.
    UpdateMeshData();
}

void HexmapEdges::OnSetMesh(engine::MeshTopology& topology, std::vector<engine::Vector3>& points,
                            std::vector<engine::Vector2>&, std::vector<int32_t>& indexs,
                            std::vector<engine::Color32>&) {
    // Set before the early returns, so an empty drawing has line topology too.
    topology = engine::MeshTopology::Lines;
    if (!hexmap) return;
    const int64_t cells = CellsOf(xCount, yCount, showNegative);
    if (cells == 0) return;
    // The limit itself still passes: 512 x 512 with negative cells is exactly 1048576.
    if (cells > kMaxOutlineCells) {
        Log::Error("HexmapEdges: {0} x {1} cells are more than {2}; no outline is drawn", xCount, yCount,
                   kMaxOutlineCells);
        return;
    }
    // AddPoint covers a block that starts at cell (0, 0), so negative cells are outlined one by
    // one below.
    if (!showNegative) {
        hexmap->AddPoint(startPosition, xCount, yCount, points, indexs);
        return;
    }
    for (int32_t y = -yCount; y < yCount; ++y)
        for (int32_t x = -xCount; x < xCount; ++x)
            hexmap->AddEdge(startPosition + hexmap->GetStart(x, y), points, indexs);
}

void HexmapEdges::OnDestroy() {
    destroyed_ = true;
    CustomMeshRenderBase::OnDestroy();
}

void UIHexmapEdges::UpdateData(const rt::Ref<IHexmapInfo>& map, engine::Vector2 offset, int32_t xc,
                               int32_t yc, engine::Color c, bool negative) {
    if (SameDrawing(offset, startPosition, xc, xCount, yc, yCount, c, color())) return;
    startPosition = offset;
    xCount = xc;
    yCount = yc;
    color(c);
    hexmap = map;
    showNegative = negative;
    SetVerticesDirty();
}

engine::Texture* UIHexmapEdges::mainTexture() const {
    const engine::Sprite* s = sprite.get();
    return s ? s->texture() : nullptr;
}

void UIHexmapEdges::OnPopulateMesh(engine::VertexHelper& vh) {
    // Cleared before the returns, so a missing layout or refused count leaves no old quads.
    vh.Clear();
    if (!hexmap) return;
    const int64_t cells = CellsOf(xCount, yCount, showNegative);
    if (cells == 0) return;
    if (cells > kMaxOutlineCells) {
        Log::Error("UIHexmapEdges: {0} x {1} cells are more than {2}; no outline is drawn", xCount, yCount,
                   kMaxOutlineCells);
        return;
    }
    // One half side for both axes keeps the quad square: X 0.8 and Y 0.63 give a side of 1.6.
    const float h = std::max(hexmap->x(), hexmap->y());
    engine::Vector4 uv;
    if (const engine::Sprite* s = sprite.get()) uv = s->outerUV();
    const engine::Color32 c(color());
    const int32_t x0 = showNegative ? -xCount : 0, y0 = showNegative ? -yCount : 0;
    for (int32_t y = y0; y < yCount; ++y) {
        for (int32_t x = x0; x < xCount; ++x) {
            const engine::Vector2 p = hexmap->GetStart(x, y);
            // Taken before the four vertices are added, so the triangles refer to this quad: the
            // second cell has n = 4 and uses 4, 5, 6 and 6, 7, 4.
            const int32_t n = vh.currentVertCount();
            vh.AddVert({p.x - h, p.y - h, 0}, c, {uv.x, uv.y});
            vh.AddVert({p.x - h, p.y + h, 0}, c, {uv.x, uv.w});
            vh.AddVert({p.x + h, p.y + h, 0}, c, {uv.z, uv.w});
            vh.AddVert({p.x + h, p.y - h, 0}, c, {uv.z, uv.y});
            vh.AddTriangle(n, n + 1, n + 2);
            vh.AddTriangle(n + 2, n + 3, n);
        }
    }
}

void UIHexmapEdges::OnDestroy() {
    // Set before the base call, so isDestroyed already answers true during it.
    destroyed_ = true;
    MaskableGraphic::OnDestroy();
}

}  // namespace BF
