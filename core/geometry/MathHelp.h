#pragma once
// Conversions between float arrays and vectors or rotations, and a tolerant
// float comparison on a grid of the given precision. Pure functions.
//
// Arrays shorter than the elements read raise std::out_of_range.
#include <span>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

namespace BF {

class MathHelp {
public:
    // Elements 0, 1, 2.
    static engine::Vector3 ConvertToVector3(std::span<const float> v3X);
    // (x, y, z, w) from elements 0 to 3.
    static engine::Quaternion ConverToQuaternion(std::span<const float> v4X);
    static std::vector<float> ConverToVec4(const engine::Quaternion& qua);
    static std::vector<float> ConverToVec3(const engine::Vector3& ver3);

    // With k = 1 / precision rounded to an integer (halves to even): whether
    // a and b round to the same multiple of 1 / k. A precision above 2 makes
    // k 0, and the result false.
    static bool Approximately(float a, float b, float precision);
    // x, then y; z is not compared.
    static bool Approximately(const engine::Vector3& a, const engine::Vector3& b, float precision);
};

}  // namespace BF
