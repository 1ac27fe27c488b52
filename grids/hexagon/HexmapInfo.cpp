#include "grids/hexagon/HexmapInfo.h"

#include <stdexcept>

#include "core/geometry/FloatToInt.h"
#include "grids/diamond/Math2D.h"
#include "grids/hexagon/HexmapMesh.h"

namespace BF {

namespace {
// The closed polygon a, b, d, f, e, c, a that isPointIn writes before each test.
std::array<engine::Vector2, 7> Points;
}  // namespace

HexmapInfo::HexmapInfo(float x, float y)
    : x_(x), y_(y), a_(0, y), b_(-x, y / 2), c_(x, y / 2), d_(-x, -y / 2), e_(x, -y / 2), f_(0, -y) {}

const rt::Ref<HexmapInfo>& HexmapInfo::Get(int32_t type) {
    static const std::array<rt::Ref<HexmapInfo>, 1> s_types = {rt::New<HexmapInfo>(0.8f, 0.63f)};
    if (type < 0 || size_t(type) >= s_types.size())
        throw std::out_of_range("HexmapInfo.Get: no preset of that type");
    return s_types[size_t(type)];
}

engine::Vector2 HexmapInfo::GetStart(int32_t x, int32_t y) const {
    float px = (2 * x_) * float(x);
    if (hexdetail::IsOdd(y)) px += x_;
    return {px, (1.5f * y_) * float(y)};
}

int32_t HexmapInfo::GetXIndex(float x, float xSize, int32_t yIndex) noexcept {
    const float w = 2 * xSize;
    if (hexdetail::IsOdd(yIndex)) {
        int32_t i = TruncateToInt32(x / w);
        if (x < 0) i -= 1;
        return i;
    }
    return x >= 0 ? TruncateToInt32((x + xSize) / w) : TruncateToInt32((x - xSize) / w);
}

engine::Vector2Int HexmapInfo::PositionToIndex(engine::Vector2 position) const {
    // The layout is symmetric about the x axis (row -k has the parity of row
    // k), so the lower half plane is the mirror of the upper one.
    const float m = position.y < 0 ? -position.y : position.y;
    const int32_t s = position.y < 0 ? -1 : 1;
    const float band = 1.5f * y_;
    int32_t row = TruncateToInt32((m + y_) / band);
    int32_t col = GetXIndex(position.x, x_, row);
    // In the lowest 0.5 Y of a row's band the row's hexagons interlock with
    // the row below: outside the cell's lower point it is the row below.
    if (m + y_ - band * float(row) < 0.5f * y_) {
        const engine::Vector2 v = engine::Vector2(position.x, m) - GetStart(col, row);
        if (!Math2D::PointInTriangle(d_, f_, e_, v)) {
            row -= 1;
            col = GetXIndex(position.x, x_, row);
        }
    }
    return {col, row * s};
}

bool HexmapInfo::isPointIn(engine::Vector2 point) const {
    Points = {a_, b_, d_, f_, e_, c_, a_};
    return Math2D::isPointInPolygon(point, Points);
}

void HexmapInfo::AddMesh(engine::Vector2 start, engine::Color32 color, std::vector<engine::Vector3>& points,
                         std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                         std::vector<engine::Color32>* color32s) const {
    const int32_t n = hexmesh::AddCorners(*this, start, points);
    uvs.insert(uvs.end(), {a_uv, b_uv, c_uv, d_uv, e_uv, f_uv});
    if (color32s) color32s->insert(color32s->end(), 6, color);
    // a-d-b, a-e-d, a-c-e, d-e-f.
    indexs.insert(indexs.end(), {n, n + 3, n + 1, n, n + 4, n + 3, n, n + 2, n + 4, n + 3, n + 4, n + 5});
}

void HexmapInfo::AddEdge(engine::Vector2 start, std::vector<engine::Vector3>& points,
                         std::vector<int32_t>& indexs) const {
    hexmesh::AddEdge(*this, start, points, indexs);
}

void HexmapInfo::AddRectEdge(engine::Vector2 start, int32_t xCount, int32_t yCount,
                             std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) const {
    hexmesh::AddRectEdge(*this, start, xCount, yCount, points, indexs);
}

rt::Ref<IHexmapInfo> HexmapInfo::Scale(float scale) const {
    return rt::New<HexmapInfo>(x_ * scale, y_ * scale);
}

// A corner of one cell is also a corner of its neighbours: d of cell x + 1 is
// e of cell x, b of cell x + 1 is c of cell x; on an odd row d and e of cell
// x are the tops of cells x and x + 1 of the row below and its bottom is c of
// cell x below; on an even row d, e and f of cell x are the tops of cells
// x - 1 and x below and b of cell x below. So each row adds its upper side
// corners and its tops, and its lower side is the row below's tops: for a row
// above an even row, the tops plus the top of the absent cell xCount (the
// lower right corner of the odd row's last cell); for a row above an odd
// row, the lower left corner of its cell 0 (which no cell below has) plus
// the tops. In the order the vertices are appended, every such side is a
// run of xCount + 1 consecutive indices.
void HexmapInfo::AddPoint(engine::Vector2 startPosition, int32_t xCount, int32_t yCount,
                          std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) const {
    if (xCount <= 0 || yCount <= 0) return;
    const int64_t n = xCount, rows = yCount;
    const int64_t evenWithNext = rows / 2, evenFromTwo = (rows - 1) / 2;
    points.reserve(points.size() + size_t(n + (n + 1) + rows * (2 * n + 1) + (rows - 1)));
    indexs.reserve(indexs.size() + size_t(2 * (2 * n + rows * (3 * n + 1) + evenWithNext + evenFromTwo)));

    auto add = [&](int32_t cx, int32_t cy, engine::Vector2 corner) {
        const engine::Vector2 p = startPosition + GetStart(cx, cy) + corner;
        points.push_back({p.x, p.y, 0});
    };
    auto next = [&] { return static_cast<int32_t>(points.size()); };
    auto line = [&](int32_t from, int32_t to) { indexs.insert(indexs.end(), {from, to}); };

    // Row 0: its bottoms and its lower side (d of every cell, e of the last).
    const int32_t bottoms = next();
    for (int32_t x = 0; x < xCount; ++x) add(x, 0, f_);
    int32_t lower = next();
    for (int32_t x = 0; x < xCount; ++x) add(x, 0, d_);
    add(xCount - 1, 0, e_);
    for (int32_t x = 0; x < xCount; ++x) {
        line(bottoms + x, lower + x);
        line(bottoms + x, lower + x + 1);
    }

    int32_t belowUpper = -1;  // b of cell 0 of the row below
    int32_t belowD = -1;      // d of cell 0 of this row, added by the odd row below
    for (int32_t r = 0; r < yCount; ++r) {
        const bool odd = hexdetail::IsOdd(r);
        const bool hasNext = r + 1 < yCount;
        // The upper side: b of every cell, c of the last.
        const int32_t upper = next();
        for (int32_t x = 0; x < xCount; ++x) add(x, r, b_);
        add(xCount - 1, r, c_);
        // An odd row adds the next row's d of cell 0 right before its tops,
        // so the next row's lower side is d followed by these tops.
        const int32_t addedD = odd && hasNext ? next() : -1;
        if (odd && hasNext) add(0, r + 1, d_);
        // The tops; an even row adds the top of the absent cell xCount right
        // after them, so the next row's lower side is these tops followed by it.
        const int32_t tops = next();
        for (int32_t x = 0; x < xCount; ++x) add(x, r, a_);
        if (!odd && hasNext) add(xCount, r, a_);

        for (int32_t k = 0; k <= xCount; ++k) line(lower + k, upper + k);
        for (int32_t x = 0; x < xCount; ++x) {
            line(tops + x, upper + x);
            line(tops + x, upper + x + 1);
        }
        // The lower right edge of the odd row's last cell.
        if (!odd && hasNext) line(upper + xCount, tops + xCount);
        // The lower left edge of this row's cell 0.
        if (!odd && r >= 2) line(belowUpper, belowD);
        belowUpper = upper;
        belowD = addedD;
        lower = odd ? addedD : tops;
    }
}

}  // namespace BF
