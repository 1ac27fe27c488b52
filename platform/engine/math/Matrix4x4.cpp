/*
 * Builds, combines, inverts and applies 4x4 transforms. Matrices act on column vectors, with the
 * translation in the last column, so in a * b the right-hand matrix takes effect first. Element
 * access by row and column and the named members refer to the same sixteen floats, which some
 * methods walk as one array.
 */
#include "engine/math/Matrix4x4.h"

#include <cmath>

namespace engine {

Matrix4x4 Matrix4x4::identity() {
    // Relies on a new matrix being all zero; Rotate and Scale do too.
    Matrix4x4 m;
    m.m00 = m.m11 = m.m22 = m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 m = identity();
    m.m03 = t.x, m.m13 = t.y, m.m23 = t.z;
    return m;
}

// Expects a unit quaternion; another length would distort the result. A quarter turn about z has
// zz = wz = 1, so m00 = 0, m01 = -1 and m10 = 1, which takes x to y.
Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Matrix4x4 m;
    m.m00 = 1.0f - (yy + zz), m.m01 = xy - wz, m.m02 = xz + wy;
    m.m10 = xy + wz, m.m11 = 1.0f - (xx + zz), m.m12 = yz - wx;
    m.m20 = xz - wy, m.m21 = yz + wx, m.m22 = 1.0f - (xx + yy);
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 m;
    m.m00 = s.x, m.m11 = s.y, m.m22 = s.z, m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) {
    // Equals Translate * Rotate * Scale without the full products. Scale multiplies columns, so it
    // acts along the object's own axes before the rotation; multiplying rows would scale after it.
    Matrix4x4 m = Rotate(r);
    m.m00 *= s.x, m.m10 *= s.x, m.m20 *= s.x;
    m.m01 *= s.y, m.m11 *= s.y, m.m21 *= s.y;
    m.m02 *= s.z, m.m12 *= s.z, m.m22 *= s.z;
    m.m03 = t.x, m.m13 = t.y, m.m23 = t.z;
    return m;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a.Get(i, k) * b.Get(k, j);
            r.At(i, j) = s;
        }
    return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
    return {a.m00 * v.x + a.m01 * v.y + a.m02 * v.z + a.m03 * v.w,
            a.m10 * v.x + a.m11 * v.y + a.m12 * v.z + a.m13 * v.w,
            a.m20 * v.x + a.m21 * v.y + a.m22 * v.z + a.m23 * v.w,
            a.m30 * v.x + a.m31 * v.y + a.m32 * v.z + a.m33 * v.w};
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    // Needs the members laid out contiguously from m00. The comparison is exact, so a NaN makes a
    // matrix unequal even to itself.
    for (int i = 0; i < 16; ++i)
        if ((&a.m00)[i] != (&b.m00)[i]) return false;
    return true;
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.At(i, j) = Get(j, i);
    return r;
}

float Matrix4x4::determinant() const {
    const float* m = &m00;
    // Determinant of the 3x3 block picked by three rows and three columns. The return below
    // expands along the first row with alternating signs.
    auto d3 = [&](int r0, int r1, int r2, int c0, int c1, int c2) {
        auto g = [&](int r, int c) { return m[r * 4 + c]; };
        return g(r0, c0) * (g(r1, c1) * g(r2, c2) - g(r1, c2) * g(r2, c1)) -
               g(r0, c1) * (g(r1, c0) * g(r2, c2) - g(r1, c2) * g(r2, c0)) +
               g(r0, c2) * (g(r1, c0) * g(r2, c1) - g(r1, c1) * g(r2, c0));
    };
    return m00 * d3(1, 2, 3, 1, 2, 3) - m01 * d3(1, 2, 3, 0, 2, 3) + m02 * d3(1, 2, 3, 0, 1, 3) -
           m03 * d3(1, 2, 3, 0, 1, 2);
}

bool Matrix4x4::isIdentity() const { return *this == identity(); }

Matrix4x4 Matrix4x4::inverse() const {
    // Gauss-Jordan with partial pivoting, in double for headroom.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = Get(i, j);
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // Takes the largest entry on or below the diagonal as pivot, which avoids dividing by a
        // small or zero one.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // No usable pivot means the matrix is treated as singular, and the caller gets the zero
        // matrix. Very small scales end here too, such as 1e-13.
        if (std::fabs(a[p][c]) < 1e-12) return zero();
        if (p != c)
            for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
        double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            double f = a[r][c];
            if (f == 0.0) continue;
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    // The left half is now the identity and the right half holds the inverse.
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.At(i, j) = static_cast<float>(a[i][j + 4]);
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector3 r = MultiplyPoint3x4(p);
    float w = m30 * p.x + m31 * p.y + m32 * p.z + m33;
    // Perspective divide, not needed when w is 1. At w = 0 the undivided point is returned.
    if (w != 0.0f && w != 1.0f) r = r / w;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
            m20 * p.x + m21 * p.y + m22 * p.z + m23};
}

// Leaves out the translation column, as suits directions; scale still changes their length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z, m20 * v.x + m21 * v.y + m22 * v.z};
}

}  // namespace engine
