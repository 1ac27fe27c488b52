/*
 * Copies float arrays to and from vectors and rotations, component by component in x, y, z, w
 * order, and compares floats on a grid. Need guards the array reads, so it has to run before the
 * first index.
 */
#include "core/geometry/MathHelp.h"

#include <stdexcept>
#include <string>

#include "core/geometry/FloatToInt.h"

namespace BF {

namespace {
void Need(std::span<const float> v, size_t n, const char* what) {
    if (v.size() < n)
        throw std::out_of_range(std::string(what) + ": " + std::to_string(n) + " elements needed, " +
                                std::to_string(v.size()) + " given");
}
}  // namespace

engine::Vector3 MathHelp::ConvertToVector3(std::span<const float> v3X) {
    Need(v3X, 3, "ConvertToVector3");
    return {v3X[0], v3X[1], v3X[2]};
}

engine::Quaternion MathHelp::ConverToQuaternion(std::span<const float> v4X) {
    Need(v4X, 4, "ConverToQuaternion");
    return {v4X[0], v4X[1], v4X[2], v4X[3]};
}

std::vector<float> MathHelp::ConverToVec4(const engine::Quaternion& qua) { return {qua.x, qua.y, qua.z, qua.w}; }

std::vector<float> MathHelp::ConverToVec3(const engine::Vector3& ver3) { return {ver3.x, ver3.y, ver3.z}; }

// This compares grid cells, not distance. With precision 0.01, k is 100: 0.996 and 1.004 both
// round to 100 and match, while 1.004 and 1.006 round to 100 and 101 and do not.
bool MathHelp::Approximately(float a, float b, float precision) {
    const int32_t k = RoundToInt32Even(1.0f / precision);
    const float kf = float(k);
    const int32_t ra = RoundToInt32Even(kf * a);
    const int32_t rb = RoundToInt32Even(kf * b);
    // With k = 0 both sides are NaN and never equal.
    return float(ra) / kf == float(rb) / kf;
}

bool MathHelp::Approximately(const engine::Vector3& a, const engine::Vector3& b, float precision) {
    return Approximately(a.x, b.x, precision) && Approximately(a.y, b.y, precision);
}

}  // namespace BF
