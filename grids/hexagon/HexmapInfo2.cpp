/*
 * Computes flat-top hexagon geometry from two half sizes: cell centres, the cell under a point,
 * and vertex and index lists. The constructor fixes the six corners once, and the hit tests and
 * cell outlines read them. PositionToIndex estimates a column, takes the row from GetYIndex, then
 * corrects both against the centre GetStart gives. Single outlines and boxes are handed to the
 * hexmesh templates. isPointIn alone writes the file-wide Points.
 */
#include "grids/hexagon/HexmapInfo2.h"

#include <stdexcept>

#include "core/geometry/FloatToInt.h"
#include "grids/diamond/Math2D.h"
#include "grids/hexagon/HexmapMesh.h"

namespace BF {

namespace {
// The closed polygon a, c, e, f, d, b, a that isPointIn writes before each test.
std::array<engine::Vector2, 7> Points;
}  // namespace

HexmapInfo2::HexmapInfo2(float x, float y)
    : x_(x), y_(y), a_(-x / 2, y), b_(x / 2, y), c_(-x, 0), d_(x, 0), e_(-x / 2, -y), f_(x / 2, -y) {}

const rt::Ref<HexmapInfo2>& HexmapInfo2::Get(int32_t type) {
    // Built on the first call and kept for the rest of the program, so every caller shares the
    // same preset object.
    static const std::array<rt::Ref<HexmapInfo2>, 1> s_types = {rt::New<HexmapInfo2>(1.045f, 0.92f)};
    if (type < 0 || size_t(type) >= s_types.size())
        throw std::out_of_range("HexmapInfo2.Get: no preset of that type");
    return s_types[size_t(type)];
}

engine::Vector2 HexmapInfo2::GetStart(int32_t x, int32_t y) const {
    float py = (2 * y_) * float(y);
    // IsOdd reads the low bit, so column -1 is odd too: with the preset sizes, cell (-1, 0) is
    // centred at (-1.5675, 0.92).
    if (hexdetail::IsOdd(x)) py += y_;
    return {(1.5f * x_) * float(x), py};
}

int32_t HexmapInfo2::GetYIndex(float y, float ySize, int32_t xIndex) noexcept {
    const float h = 2 * ySize;
    if (hexdetail::IsOdd(xIndex)) {
        int32_t i = TruncateToInt32(y / h);
        // Truncation goes toward zero, so without this step rows 0 and -1 would merge: y = -0.5
        // with h = 1.84 truncates to 0 and must become -1.
        if (y < 0) i -= 1;
        return i;
    }
    return y >= 0 ? TruncateToInt32((y + ySize) / h) : TruncateToInt32((y - ySize) / h);
}

engine::Vector2Int HexmapInfo2::PositionToIndex(engine::Vector2 position) const {
    // Symmetric about the y axis (column -k has the parity of column k).
    const float m = position.x < 0 ? -position.x : position.x;
    const int32_t s = position.x < 0 ? -1 : 1;
    const float band = 1.5f * x_;
    int32_t col = TruncateToInt32((m + x_) / band);
    int32_t row = GetYIndex(position.y, y_, col);
    // In the leftmost 0.5 X of a column's band the columns interlock: outside
    // the cell's left point it is the column to the left.
    if (m + x_ - band * float(col) < 0.5f * x_) {
        // With the preset sizes, point (0.6, 0) starts as column 1, row 0. Relative to that centre
        // it is (-0.9675, -0.92), outside the triangle, so it ends in cell (0, 0).
        const engine::Vector2 v = engine::Vector2(m, position.y) - GetStart(col, row);
        if (!Math2D::PointInTriangle(a_, c_, e_, v)) {
            col -= 1;
            // The new column has the other parity, so its rows sit half a cell off and the old row
            // cannot be kept.
            row = GetYIndex(position.y, y_, col);
        }
    }
    return {col * s, row};
}

bool HexmapInfo2::isPointIn(engine::Vector2 point) const {
    Points = {a_, c_, e_, f_, d_, b_, a_};
    return Math2D::isPointInPolygon(point, Points);
}

void HexmapInfo2::AddMesh(engine::Vector2 start, engine::Color32 color, std::vector<engine::Vector3>& points,
                          std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                          std::vector<engine::Color32>* color32s) const {
    // Corners a to f take indices n to n + 5. The six uvs pair with them only if both lists had
    // equal length before.
    const int32_t n = hexmesh::AddCorners(*this, start, points);
    uvs.insert(uvs.end(), {a_uv, b_uv, c_uv, d_uv, e_uv, f_uv});
    if (color32s) color32s->insert(color32s->end(), 6, color);
    // a-e-c, b-d-f, a-f-e, a-b-f.
    indexs.insert(indexs.end(), {n, n + 4, n + 2, n + 1, n + 3, n + 5, n, n + 5, n + 4, n, n + 1, n + 5});
}

void HexmapInfo2::AddPoint(engine::Vector2 startPosition, int32_t xCount, int32_t yCount,
                           std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) const {
    for (int32_t y = 0; y < yCount; ++y) {
        for (int32_t x = 0; x < xCount; ++x) {
            const int32_t n = hexmesh::AddCorners(*this, startPosition + GetStart(x, y), points);
            // a-b, b-d, d-f, f-e, e-c, c-a.
            indexs.insert(indexs.end(),
                          {n, n + 1, n + 1, n + 3, n + 3, n + 5, n + 5, n + 4, n + 4, n + 2, n + 2, n});
        }
    }
}

void HexmapInfo2::AddEdge(engine::Vector2 start, std::vector<engine::Vector3>& points,
                          std::vector<int32_t>& indexs) const {
    hexmesh::AddEdge(*this, start, points, indexs);
}

void HexmapInfo2::AddRectEdge(engine::Vector2 start, int32_t xCount, int32_t yCount,
                              std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) const {
    hexmesh::AddRectEdge(*this, start, xCount, yCount, points, indexs);
}

rt::Ref<IHexmapInfo> HexmapInfo2::Scale(float scale) const {
    return rt::New<HexmapInfo2>(x_ * scale, y_ * scale);
}

}  // namespace BF
