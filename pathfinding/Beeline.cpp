/*
 * Builds 2D lines from point pairs and derives from them perpendiculars, parallels, turned lines,
 * points at a distance and crossings. The methods work directly on the three coefficients and
 * share no other state. Near-zero a or b gets its own branches because a vertical line has no
 * single y for an x, and a horizontal one no single x for a y.
 */
#include "pathfinding/Beeline.h"

#include <cmath>
#include <cstring>

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

using engine::Vector2;

namespace {
// Single-precision trigonometry through double, rounded back to float.
float Cos(float v) {
    return static_cast<float>(std::cos(static_cast<double>(v)));
}
float Sin(float v) {
    return static_cast<float>(std::sin(static_cast<double>(v)));
}
float Atan(float v) {
    return static_cast<float>(std::atan(static_cast<double>(v)));
}
bool IsZero(float v) {
    return Beeline::FloatEquals(v, 0.0f);
}

int32_t FloatHash(float v) {
    if (v == 0.0f) v = 0.0f;  // -0 hashes as 0, as it compares equal
    int32_t bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
}  // namespace

void Beeline::Set(Vector2 p1, Vector2 p2) {
    // Points that agree on both axes also land here, so two identical points give a vertical line.
    if (FloatEquals(p1.x, p2.x)) {
        a = 1;
        b = 0;
        c = -p1.x;
    } else if (FloatEquals(p1.y, p2.y)) {
        a = 0;
        b = 1;
        c = -p1.y;
    } else {
        // Both differences are at least 0.001 in size here, so neither a nor b counts as zero
        // later. Points (1, 1) and (3, 5) give 4, -2, -2, and 4·3 - 2·5 - 2 = 0.
        a = p2.y - p1.y;
        b = p1.x - p2.x;
        c = p1.y * p2.x - p1.x * p2.y;
    }
}

bool Beeline::GetX(float y, float& x) const {
    if (IsZero(a)) {
        x = 0;
        return false;
    }
    x = -(b * y + c) / a;
    return true;
}

bool Beeline::GetY(float x, float& y) const {
    if (IsZero(b)) {
        y = 0;
        return false;
    }
    y = -(a * x + c) / b;
    return true;
}

Beeline Beeline::GetVerticalPoint(Vector2 point) const {
    if (IsZero(b)) return {0, 1, -point.y};
    // Swapping a and b with one sign changed turns the normal by 90 degrees; c is then solved so
    // that point satisfies the equation.
    return {-b, a, b * point.x - a * point.y};
}

Beeline Beeline::GetParallelPoint(Vector2 point) const {
    return {a, b, -point.x * a - point.y * b};
}

Beeline Beeline::GetAnglePoint(Vector2 point, float angle) const {
    const float theta = (IsZero(b) ? 90.0f : Atan(a / b) * 57.29578f) + angle;
    const float r = theta * 0.017453292f;
    const float cr = Cos(r), sr = Sin(r);
    return {cr, sr, -cr * point.x - sr * point.y};
}

Vector2 Beeline::GetDistancePoint(Vector2 start, float distance) const {
    if (IsZero(b)) return {start.x, start.y + distance};
    const float x = start.x + Cos(Atan(-a / b)) * distance;
    float y;
    GetY(x, y);
    return {x, y};
}

bool Beeline::Intersect(const Beeline& other, Vector2& point) const {
    point = Vector2(0, 0);
    const float a1 = a, b1 = b, c1 = c;
    const float a2 = other.a, b2 = other.b, c2 = other.c;
    if (a1 * b2 == b1 * a2) return false;
    float x, y;
    // Having passed the parallel test, an a1 of exactly 0 implies that b1 and a2 are both nonzero.
    if (IsZero(a1)) {
        y = -c1 / b1;
        x = -(b2 * y + c2) / a2;
    } else if (IsZero(b1)) {
        x = -c1 / a1;
        y = -(a2 * x + c2) / b2;
    } else if (IsZero(a2)) {
        y = -c2 / b2;
        x = -(b1 * y + c1) / a1;
    } else if (IsZero(b2)) {
        x = -c2 / a2;
        y = -(a1 * x + c1) / b1;
    } else {
        // For x + y - 3 = 0 and x - y - 1 = 0 this gives y = 2 / 2 = 1, then x = 2.
        y = (a1 * c2 - a2 * c1) / (a2 * b1 - a1 * b2);
        x = -(b2 * y + c2) / a2;
    }
    point = Vector2(x, y);
    return true;
}

bool Beeline::Equals(const Beeline& o) const {
    // Dividing by one coefficient cancels the scale, so 2, 4, 6 equals 1, 2, 3: both have the
    // ratios 2 and 3.
    if (!IsZero(a)) {
        if (IsZero(o.a)) return false;
        return FloatEquals(b / a, o.b / o.a) && FloatEquals(c / a, o.c / o.a);
    }
    if (!IsZero(b)) {
        if (IsZero(o.b)) return false;
        return FloatEquals(a / b, o.a / o.b) && FloatEquals(c / b, o.c / o.b);
    }
    // Reached only when a and b are both near zero, which leaves no usable divisor, so the raw
    // coefficients are compared.
    if (!FloatEquals(a, o.a)) return false;
    return FloatEquals(b, o.b) && FloatEquals(c, o.c);
}

int32_t Beeline::GetHashCode() const {
    const uint32_t ha = uint32_t(FloatHash(a));
    const uint32_t hb = uint32_t(FloatHash(b)) << 2;
    const uint32_t hc = uint32_t(FloatHash(c) >> 2);  // arithmetic shift of the signed hash
    return static_cast<int32_t>(ha ^ hb ^ hc);
}

DURU_REGISTER_TYPES(RegisterBeeline) {
    rt::Class<Beeline>(m, "BF.Beeline")
        .Field("a", &Beeline::a)
        .Field("b", &Beeline::b)
        .Field("c", &Beeline::c)
        .Method("Set", &Beeline::Set)
        .Property("k", &Beeline::k)
        .Method("GetVerticalPoint", &Beeline::GetVerticalPoint)
        .Method("GetParallelPoint", &Beeline::GetParallelPoint)
        .Method("GetAnglePoint", &Beeline::GetAnglePoint)
        .Method("GetDistancePoint", &Beeline::GetDistancePoint);
}

}  // namespace BF
