/*
 * Derives the axes and cell edges of a diamond grid from its angle and size, and converts between
 * cells and points. The constructor computes every derived value, and the conversions only read
 * them. Cell to point is a weighted sum of the two axes. Point to cell goes the other way:
 * AxisLengths finds how far the point lies along each axis, and AxisIndex divides that signed
 * length by the fixed-point edge. The presets are shared instances that live until the program
 * ends.
 */
#include "grids/diamond/DiamondInfo.h"

#include <cmath>
#include <string>

#include "core/geometry/FloatToInt.h"
#include "engine/log/EngineLog.h"
#include "runtime/Builder.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace {

// The presets, built once on first use.
struct Presets {
    std::array<rt::Ref<DiamondInfo>, 4> types{
        rt::New<DiamondInfo>(53.3f, 0.33211f),
        rt::New<DiamondInfo>(53.3f, 0.66422f),
        rt::New<DiamondInfo>(0.0f, 1.0f),
        rt::New<DiamondInfo>(53.3f, 1.26f),
    };
    rt::Ref<DiamondInfo> tile = rt::New<DiamondInfo>(70.0f, 1.14f);
};

// A function-local static is initialised once even if several threads make the first call
// together, so Get and tile_info can return references into it without a lock.
const Presets& ThePresets() {
    static const Presets presets;
    return presets;
}

}  // namespace

std::array<engine::Vector2, 3> DiamondInfo::Temps{};

DiamondInfo::DiamondInfo(float angle_, float size_) : angle(angle_), size(size_) {
    const float fixed = size * 10000.0f;
    // Size 1 gives 10000 for whole cells and 5000 for half cells. The fraction is cut off, so a
    // tiny size can end up as edge 0, which AxisIndex has to allow for.
    size_int[0] = TruncateToInt32(fixed);
    size_int[1] = TruncateToInt32(fixed * 0.5f);
    // Angle 0 stands for square cells and needs its own axes: the half-angle formulas below would
    // give (1, 0) and (-1, 0), two parallel directions on which no point could be located.
    if (angle == 0.0f || angle == 180.0f) {
        sinA = 0;
        cosA = 1;
        tanA = 0;
        if (angle == 0.0f) {
            xDir = {1, 0, 0};
            yDir = {0, 1, 0};
        }
    } else {
        // The half angle in float; its functions in double, rounded once.
        const float h = angle * 0.017453292f * 0.5f;
        sinA = float(std::sin(double(h)));
        cosA = float(std::cos(double(h)));
        tanA = float(std::tan(double(h)));
        // The axes mirror each other across the vertical and have length 1, as the squares of sine
        // and cosine add up to 1. Angle 70 halves to 35 degrees and gives about (0.82, 0.57) and
        // (-0.82, 0.57).
        xDir = {cosA, sinA, 0};
        yDir = {-cosA, sinA, 0};
    }
    xDir2 = {xDir.x, xDir.y};
    yDir2 = {yDir.x, yDir.y};
    xDir2000 = xDir2 * 1000.0f;
    yDir2000 = yDir2 * 1000.0f;
}

const rt::Ref<DiamondInfo>& DiamondInfo::Get(int32_t index) {
    const auto& types = ThePresets().types;
    // Negative values must be refused before the cast to size_t, which would turn them into huge
    // indexes.
    if (index < 0 || index >= int32_t(types.size()))
        throw rt::IndexOutOfRangeException("DiamondInfo.Get: no preset " + std::to_string(index));
    return types[size_t(index)];
}

const rt::Ref<DiamondInfo>& DiamondInfo::tile_info() {
    return ThePresets().tile;
}

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void ThrowMultiple(int32_t multiple) {
    throw rt::IndexOutOfRangeException("DiamondInfo.SizeInt: multiple " + std::to_string(multiple) +
                                       " (only 1 and 2)");
}

}  // namespace

int32_t DiamondInfo::SizeInt(int32_t multiple) const {
    // Checked before the subtraction is used as an index, since multiple 0 would wrap to a huge
    // value in the cast.
    if (multiple != 1 && multiple != 2) ThrowMultiple(multiple);
    return size_int[size_t(multiple - 1)];
}

engine::Vector2 DiamondInfo::GetPosition2D(int32_t x, int32_t y, int32_t multiple) const {
    const engine::Vector3 p = GetPosition(x, y, multiple);
    return {p.x, p.y};
}

// Whole cells only: the result is that of multiple 1, with the edge taken straight from size.
engine::Vector2 DiamondInfo::GetPosition2D(int32_t x, int32_t y) const {
    const float ex = size * float(x), ey = size * float(y);
    return {ex * xDir.x + ey * yDir.x, ex * xDir.y + ey * yDir.y};
}

void DiamondInfo::GetPosition2D(int32_t x, int32_t y, engine::Vector2& t) const {
    t = GetPosition2D(x, y);
}

void DiamondInfo::GetPosition3D(int32_t x, int32_t y, engine::Vector3& t) const {
    const engine::Vector2 p = GetPosition2D(x, y);
    t.x = p.x;
    t.y = p.y;
}

engine::Rect DiamondInfo::GetSize(int32_t xCount, int32_t yCount, int32_t multiple) const {
    const float e = GetSize(multiple);
    const float X = e * float(xCount), Y = e * float(yCount);
    // For a slanted grid the leftmost corner is the far end of the y axis, whose x is negative, so
    // the width is the right end minus that. Square cells of size 1, 3 by 2, give (0, 0, 3, 2).
    return {yDir2.x * Y, 0.0f, xDir2.x * X - yDir2.x * Y, X * xDir2.y + Y * yDir2.y};
}

namespace {

// The parallel-lines report, kept out of the conversion's hot path.
[[gnu::cold, gnu::noinline]] void ReportParallel() {
    engine::EngineLog::LogError("LineSegmentsIntersection d == 0.0f");
}

// Local to this unit so that the conversion inlines it (the library's
// exported functions are not inlined into each other).
inline bool Intersect(const engine::Vector2& p1, const engine::Vector2& p2, const engine::Vector2& p3,
                      const engine::Vector2& p4, engine::Vector2& intersection) {
    // Cross product of the two directions. Only an exact 0 counts as parallel; lines that are
    // merely close to parallel go on to the division.
    const float d = (p2.x - p1.x) * (p4.y - p3.y) - (p2.y - p1.y) * (p4.x - p3.x);
    if (d == 0.0f) [[unlikely]] {
        intersection = {0, 0};
        ReportParallel();
        return false;
    }
    // The crossing lies at fraction u of the way from p1 to p2, and u may be negative or above 1.
    // With p1 (0, 0), p2 (1000, 0), p3 (2.5, 1) and p4 (2.5, 1001), d is 1000000, u is 0.0025 and
    // the crossing is (2.5, 0).
    const float u = ((p3.x - p1.x) * (p4.y - p3.y) - (p3.y - p1.y) * (p4.x - p3.x)) / d;
    intersection = {p1.x + (p2.x - p1.x) * u, p1.y + (p2.y - p1.y) * u};
    return true;
}

// One axis coordinate to its cell index at fixed-point edge s.
inline int32_t AxisIndex(float v, int32_t s) {
    const int32_t n = TruncateToInt32(v * 10000.0f);
    // s is 0 only for sizes below the fixed-point model; INT32_MIN / -1 is
    // taken as the wrapping negation it would be.
    int32_t i = s == 0 ? 0 : (s == -1 ? int32_t(0u - uint32_t(n)) : n / s);
    // Integer division cuts toward zero, so without this step 0.5 and -0.5 would share cell 0. At
    // edge 10000, -0.5 becomes -5000, divides to 0 and ends as cell -1, while 1.25 stays in cell
    // 1.
    if (v < 0.0f) i = int32_t(uint32_t(i) - 1u);  // wraps at the saturated end
    return i;
}

inline engine::Vector2 AxisLengths(const DiamondInfo& info, const engine::Vector2& startPos,
                                   const engine::Vector2& pos) {
    // The feet of pos on each axis through startPos, walking parallel to the
    // other axis. Parallel axes leave (0, 0) as the foot.
    engine::Vector2 A, B;
    // The second points only give a direction, so their distance does not move the foot. Being
    // 1000 long, they lose less of that direction to float rounding when added to a large
    // position.
    Intersect(startPos, startPos + info.xDir2000, pos, pos + info.yDir2000, A);
    Intersect(startPos, startPos + info.yDir2000, pos, pos + info.xDir2000, B);
    const engine::Vector2 a = A - startPos, b = B - startPos;
    // A magnitude has no sign, so the dot product with the axis restores it. On square axes with
    // startPos (1, 1), pos (-0.5, 3.5) gives lengths -1.5 and 2.5, which are cell (-2, 2) at size
    // 1 and multiple 1.
    const float lenX = a.magnitude() * (a.x * info.xDir2.x + a.y * info.xDir2.y < 0.0f ? -1.0f : 1.0f);
    const float lenY = b.magnitude() * (b.x * info.yDir2.x + b.y * info.yDir2.y < 0.0f ? -1.0f : 1.0f);
    return {lenX, lenY};
}

}  // namespace

bool DiamondInfo::LineSegmentsIntersection(const engine::Vector2& p1, const engine::Vector2& p2,
                                           const engine::Vector2& p3, const engine::Vector2& p4,
                                           engine::Vector2& intersection) {
    return Intersect(p1, p2, p3, p4, intersection);
}

engine::Vector2 DiamondInfo::ToPosition(const engine::Vector2& startPos, const engine::Vector2& pos) const {
    return AxisLengths(*this, startPos, pos);
}

engine::Vector2Int DiamondInfo::ToIndex(float x, float y, int32_t multiple) const {
    const int32_t s = SizeInt(multiple);
    return {AxisIndex(x, s), AxisIndex(y, s)};
}

engine::Vector2Int DiamondInfo::PositionToIndex(const engine::Vector2& startPos, const engine::Vector2& pos,
                                                int32_t multiple) const {
    // Equivalent to passing the result of ToPosition on to ToIndex, with both steps inlined here
    // and the edge looked up once for the two axes.
    const engine::Vector2 len = AxisLengths(*this, startPos, pos);
    if (multiple != 1 && multiple != 2) [[unlikely]]
        ThrowMultiple(multiple);
    const int32_t s = size_int[size_t(multiple - 1)];
    return {AxisIndex(len.x, s), AxisIndex(len.y, s)};
}

}  // namespace BF

namespace {

// Static fields and the by-name forms that return or fill points.
rt::Ref<BF::DiamondInfo> GetPreset(int32_t index) {
    return BF::DiamondInfo::Get(index);
}
rt::Ref<BF::DiamondInfo> TileInfo() {
    return BF::DiamondInfo::tile_info();
}
engine::Vector2 Intersection(const engine::Vector2& p1, const engine::Vector2& p2, const engine::Vector2& p3,
                             const engine::Vector2& p4) {
    // The success flag is dropped here, so callers by name receive (0, 0) for parallel lines and
    // find the reason only in the log.
    engine::Vector2 r;
    BF::DiamondInfo::LineSegmentsIntersection(p1, p2, p3, p4, r);
    return r;
}

}  // namespace

DURU_REGISTER_TYPES(RegisterGridsDiamondInfo) {
    using BF::DiamondInfo;
    // Overloaded methods need their parameter types spelled out to pick one. The forms that write
    // into the caller's storage are not registered.
    rt::Class<DiamondInfo>(m, "BF.DiamondInfo")
        .Ctor<float, float>()
        .StaticMethod("Get", &GetPreset)
        .StaticProperty("tile_info", &TileInfo)
        .Field("angle", &DiamondInfo::angle)
        .Field("size", &DiamondInfo::size)
        .Field("sinA", &DiamondInfo::sinA)
        .Field("cosA", &DiamondInfo::cosA)
        .Field("tanA", &DiamondInfo::tanA)
        .Field("xDir", &DiamondInfo::xDir)
        .Field("yDir", &DiamondInfo::yDir)
        .Field("xDir2", &DiamondInfo::xDir2)
        .Field("yDir2", &DiamondInfo::yDir2)
        .Field("xDir2000", &DiamondInfo::xDir2000)
        .Field("yDir2000", &DiamondInfo::yDir2000)
        .Method("GetSize", rt::Overload<int32_t>(&DiamondInfo::GetSize))
        .Method("GetSize", rt::Overload<int32_t, int32_t, int32_t>(&DiamondInfo::GetSize))
        .Method("SizeInt", &DiamondInfo::SizeInt)
        .Method("GetPosition", &DiamondInfo::GetPosition)
        .Method("GetPosition2D", rt::Overload<int32_t, int32_t, int32_t>(&DiamondInfo::GetPosition2D))
        .Method("GetPosition2D", rt::Overload<int32_t, int32_t>(&DiamondInfo::GetPosition2D))
        .StaticMethod("LineSegmentsIntersection", &Intersection)
        .Method("ToPosition", &DiamondInfo::ToPosition)
        .Method("ToIndex", &DiamondInfo::ToIndex)
        .Method("PositionToIndex", &DiamondInfo::PositionToIndex);
}
