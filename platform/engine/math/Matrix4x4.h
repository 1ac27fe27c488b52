#pragma once
// A 4x4 matrix; mRC is row R, column C, and vectors are columns (M * v).
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace engine {

struct Matrix4x4 {
    float m00 = 0, m01 = 0, m02 = 0, m03 = 0;
    float m10 = 0, m11 = 0, m12 = 0, m13 = 0;
    float m20 = 0, m21 = 0, m22 = 0, m23 = 0;
    float m30 = 0, m31 = 0, m32 = 0, m33 = 0;

    static Matrix4x4 identity();
    static Matrix4x4 zero() { return {}; }
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 s);
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);

    float Get(int row, int col) const { return (&m00)[row * 4 + col]; }
    float& At(int row, int col) { return (&m00)[row * 4 + col]; }

    Matrix4x4 inverse() const;  // the zero matrix when singular
    Matrix4x4 transpose() const;
    float determinant() const;
    bool isIdentity() const;

    Vector3 MultiplyPoint(Vector3 p) const;     // with the projective divide
    Vector3 MultiplyPoint3x4(Vector3 p) const;  // affine
    Vector3 MultiplyVector(Vector3 v) const;    // direction, no translation
    Vector4 GetColumn(int c) const { return {Get(0, c), Get(1, c), Get(2, c), Get(3, c)}; }
    Vector3 GetPosition() const { return {m03, m13, m23}; }

    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
    friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
    friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);
};

}  // namespace engine
