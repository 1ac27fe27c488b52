/*
 * Builds unit quaternions from Euler angles, axes, directions and matrices, blends them, and reads
 * them back as angles. Degrees are used at the interface and radians inside, with the half-angle
 * form (axis * sin(h), cos(h)) underneath. LookRotation first makes an orthonormal basis and hands
 * it to FromMatrix, while eulerAngles goes the other way through Matrix4x4::Rotate. Matrix
 * conversion and both blends finish in Normalize, which turns a near-zero quaternion into the
 * identity.
 */
#include "engine/math/Quaternion.h"

#include <cmath>

#include "engine/math/Matrix4x4.h"

namespace engine {
namespace {

// An angle in degrees brought into [0, 360).
float WrapDegrees(float a) {
    // fmod keeps the sign of its input, so -390 becomes -30 here and 330 on the next line.
    a = std::fmod(a, 360.0f);
    if (a < 0.0f) a += 360.0f;
    // A tiny negative such as -1e-6 plus 360 rounds to exactly 360 in float, which must not be
    // returned.
    if (a >= 360.0f) a -= 360.0f;
    return a + 0.0f;  // -0 reads back as 0
}

// Expects a pure rotation. Each branch first solves the component that is safely large, then
// divides by s, four times that component, so the division stays well away from zero. A half turn
// about Y has the diagonal (-1, 1, -1): the trace is -1, m11 is the largest, s = sqrt(4) * 2 = 4
// and q.y = 1.
Quaternion FromMatrix(const Matrix4x4& m) {
    float trace = m.m00 + m.m11 + m.m22;
    Quaternion q;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q.w = 0.25f * s;
        q.x = (m.m21 - m.m12) / s;
        q.y = (m.m02 - m.m20) / s;
        q.z = (m.m10 - m.m01) / s;
    } else if (m.m00 > m.m11 && m.m00 > m.m22) {
        float s = std::sqrt(1.0f + m.m00 - m.m11 - m.m22) * 2.0f;
        q.w = (m.m21 - m.m12) / s;
        q.x = 0.25f * s;
        q.y = (m.m01 + m.m10) / s;
        q.z = (m.m02 + m.m20) / s;
    } else if (m.m11 > m.m22) {
        float s = std::sqrt(1.0f + m.m11 - m.m00 - m.m22) * 2.0f;
        q.w = (m.m02 - m.m20) / s;
        q.x = (m.m01 + m.m10) / s;
        q.y = 0.25f * s;
        q.z = (m.m12 + m.m21) / s;
    } else {
        float s = std::sqrt(1.0f + m.m22 - m.m00 - m.m11) * 2.0f;
        q.w = (m.m10 - m.m01) / s;
        q.x = (m.m02 + m.m20) / s;
        q.y = (m.m12 + m.m21) / s;
        q.z = 0.25f * s;
    }
    return Quaternion::Normalize(q);
}

}  // namespace

Quaternion Quaternion::Euler(float x, float y, float z) {
    // q = qY * qX * qZ, so Z applies first.
    float hx = x * Mathf::Deg2Rad * 0.5f, hy = y * Mathf::Deg2Rad * 0.5f, hz = z * Mathf::Deg2Rad * 0.5f;
    Quaternion qx(std::sin(hx), 0, 0, std::cos(hx));
    Quaternion qy(0, std::sin(hy), 0, std::cos(hy));
    Quaternion qz(0, 0, std::sin(hz), std::cos(hz));
    return qy * qx * qz;
}

// The axis may have any length, but one too short to normalize gives the identity.
Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    if (n.sqrMagnitude() == 0.0f) return identity();
    float h = degrees * Mathf::Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    // The order matters: up x forward gives right, so swapping the operands would mirror the
    // basis.
    Vector3 r = Vector3::Cross(upwards, f).normalized();
    // This also catches a zero upwards vector. World up serves as the substitute unless f lies
    // within about 26 degrees of the vertical.
    if (r.sqrMagnitude() == 0.0f) {
        // Forward parallel to up: pick any perpendicular right.
        r = Vector3::Cross(std::fabs(f.y) < 0.9f ? Vector3::up() : Vector3::right(), f).normalized();
    }
    // f and r are perpendicular unit vectors, so u is already unit length. Upwards itself need not
    // be perpendicular to forward.
    Vector3 u = Vector3::Cross(f, r);
    Matrix4x4 m = Matrix4x4::identity();
    m.m00 = r.x, m.m10 = r.y, m.m20 = r.z;
    m.m01 = u.x, m.m11 = u.y, m.m21 = u.z;
    m.m02 = f.x, m.m12 = f.y, m.m22 = f.z;
    return FromMatrix(m);
}

// (a x b, 1 + a.b) is the half-angle quaternion before scaling. From right to up it is (0, 0, 1,
// 1), which normalizes to 90 degrees about Z.
Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    float d = Vector3::Dot(a, b);
    if (d >= 1.0f - 1e-6f) return identity();
    // For opposite vectors both the cross product and 1 + d vanish, so a half turn about any
    // perpendicular axis is used. Right x a fails when a lies along X, and then up takes over.
    if (d <= -1.0f + 1e-6f) {
        Vector3 axis = Vector3::Cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    return Normalize({c.x, c.y, c.z, 1.0f + d});
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // The absolute value makes q and -q, the same rotation, zero degrees apart. The cut-off below
    // reads angles under about 0.16 degrees as 0.
    float d = std::fabs(Dot(a, b));
    if (d > 0.999999f) return 0.0f;
    return std::acos(Mathf::Min(d, 1.0f)) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Normalize(Quaternion q) {
    float m = std::sqrt(Dot(q, q));
    if (m < 1e-6f) return identity();
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    // Negating b keeps its rotation but makes the blend take the short way round.
    if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    float d = Dot(a, b);
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // Below about 1.8 degrees of arc sin(theta) is too small to divide by, and Lerp gives nearly
    // the same path. It also keeps a d rounded above 1 out of acos.
    if (d > 0.9995f) return Lerp(a, b, t);
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1.0f - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Vector3 Quaternion::eulerAngles() const {
    // Rotation matrix of R = Ry * Rx * Rz: m12 = -sin(x), m02/m22 give y, m10/m11 give z.
    Matrix4x4 m = Matrix4x4::Rotate(Normalize(*this));
    // Rounding can push the element just past 1, where asin would return NaN.
    float sx = Mathf::Clamp(-m.m12, -1.0f, 1.0f);
    float ex, ey, ez;
    if (std::fabs(sx) < 0.9999999f) {
        ex = std::asin(sx);
        ey = std::atan2(m.m02, m.m22);
        ez = std::atan2(m.m10, m.m11);
    } else {
        // Looking straight up or down: Y and Z turn about the same axis; put it all in Y.
        ex = sx > 0 ? Mathf::PI * 0.5f : -Mathf::PI * 0.5f;
        // With cos(x) near 0, m02 and m22 both vanish and no longer carry Y, so it is read from
        // m20 and m00.
        ey = std::atan2(-m.m20, m.m00);
        ez = 0.0f;
    }
    return {WrapDegrees(ex * Mathf::Rad2Deg), WrapDegrees(ey * Mathf::Rad2Deg), WrapDegrees(ez * Mathf::Rad2Deg)};
}

// Applies the rotation matrix of q written out term by term. q must be unit length, as it is not
// normalized here. For 90 degrees about Z, zz and wz are both 1, and right maps to up.
Vector3 operator*(Quaternion q, Vector3 v) {
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return {(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
            (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
            (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
}

}  // namespace engine
