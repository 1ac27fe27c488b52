/*
 * Helpers for squared distances, compass-like angles, walks over grid cells in growing square
 * rings, and the world rectangle an orthographic camera shows. Angles are in degrees, 0 along +y
 * and growing clockwise. Integer arithmetic goes through the Wrap functions, so extreme
 * coordinates wrap around instead of being undefined.
 */
#include "core/geometry/UtilityGeometry.h"

#include <cmath>

#include "core/geometry/xRect.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "core/log/Log.h"
#include "engine/render/Camera.h"

namespace Utility {

namespace {
// 32-bit integer arithmetic that wraps instead of overflowing.
int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// The sum is taken modulo 2^32: a difference of 46341 on one axis squares to 2147488281 and comes
// back as -2147479015.
int32_t WrapSqrSum(int32_t dx, int32_t dy) {
    return int32_t(uint32_t(dx) * uint32_t(dx) + uint32_t(dy) * uint32_t(dy));
}
// A tie also counts as a new minimum, so among equal distances the last one tested wins. The
// caller sets minV before the first call.
bool KeepMin(float d, float& minV) {
    if (minV < d) return false;
    minV = d;
    return true;
}
// The engine's float trigonometry: computed in double, rounded to float.
float Acos(float v) { return float(std::acos(double(v))); }
float Cos(float v) { return float(std::cos(double(v))); }
float Sin(float v) { return float(std::sin(double(v))); }
constexpr float kRad2Deg = 57.29578f;
constexpr float kDeg2RadNeg = -0.017453292f;
}  // namespace

float SqrMagnitude(const engine::Vector3& a, const engine::Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}
float SqrMagnitude(const engine::Vector2& a, const engine::Vector2& b) {
    const float x = a.x - b.x, y = a.y - b.y;
    return x * x + y * y;
}
float SqrMagnitudeNoZ(const engine::Vector3& a, const engine::Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y;
    return x * x + y * y;
}
float SqrMagnitudeNoZ(const engine::Vector3& a, const engine::Vector2& b) {
    const float x = a.x - b.x, y = a.y - b.y;
    return x * x + y * y;
}
float SqrMagnitude(engine::Vector2Int pos, int32_t x, int32_t y) {
    return float(WrapSqrSum(WrapSub(pos.x, x), WrapSub(pos.y, y)));
}
float SqrMagnitude(int32_t x1, int32_t y1, int32_t x, int32_t y) {
    return float(WrapSqrSum(WrapSub(x1, x), WrapSub(y1, y)));
}
bool SqrMagnitude(int32_t x1, int32_t y1, int32_t x, int32_t y, float& minV) {
    return KeepMin(SqrMagnitude(x1, y1, x, y), minV);
}
bool SqrMagnitude(engine::Vector2Int pos, int32_t x, int32_t y, float& minV) {
    return KeepMin(SqrMagnitude(pos, x, y), minV);
}

// Expects a unit vector, since Acos gives NaN outside -1 to 1. (0, 1) gives 0, (1, 0) gives 90,
// (0, -1) gives 180 and (-1, 0) gives 270, up to rounding.
float Angle(engine::Vector2 dir) {
    if (dir.x >= 0) return dir.y >= 0 ? 90.0f - Acos(dir.x) * kRad2Deg : 90.0f + Acos(dir.x) * kRad2Deg;
    return dir.y >= 0 ? 270.0f + Acos(-dir.x) * kRad2Deg : 270.0f - Acos(-dir.x) * kRad2Deg;
}

// The inverse of Angle: the negative factor turns clockwise degrees into counterclockwise radians
// from +x, so 90 gives (1, 0).
engine::Vector2 ToDir(float angle) {
    const float a = (angle - 90.0f) * kDeg2RadNeg;
    return {Cos(a), Sin(a)};
}

engine::Vector2 ToDir(engine::Vector2 dir, float angle) { return ToDir(Angle(dir) + angle); }

float CheckAngle(float value) {
    // The loops below would never end on an infinity.
    if (!std::isfinite(value)) return value;
    constexpr float kLongWalk = 368640.0f;  // 1024 turns
    if (value > kLongWalk || value < -kLongWalk) {
        // Subtracting 360 from a float of this size is exact, so the walk
        // would end on fmod's value, except that it stops at 360 (not 0)
        // from above and at +0 from below.
        const bool fromAbove = value > 0;
        // fmod keeps the sign, so a negative remainder still gets one step of 360 below.
        value = std::fmod(value, 360.0f);
        if (value == 0) return fromAbove ? 360.0f : 0.0f;
    }
    // Both ends of 0 to 360 are kept: 720 ends at 360, -360 at 0, and -30 at 330.
    if (value > 360.0f) {
        while (value > 360.0f) value -= 360.0f;
    } else {
        while (value < 0.0f) value += 360.0f;
    }
    return value;
}

// Visits rings 1 to iteration, nearest first, without the start cell. Ring i has 8i cells: both
// full rows, then both columns without their corners. A false from getValue ends the whole walk.
void ForEachRect(int32_t startX, int32_t startY, int32_t iteration, const std::function<bool(int32_t x, int32_t y)>& getValue) {
    for (int32_t i = 1; i <= iteration && i > 0; ++i) {
        const int32_t x0 = WrapSub(startX, i), x1 = WrapAdd(startX, i);
        const int32_t y0 = WrapSub(startY, i), y1 = WrapAdd(startY, i);
        // 2i + 1 cells per row, 2i - 1 per column; counted, so wrapped
        // coordinates still end.
        const int64_t row = 2 * int64_t(i) + 1, column = 2 * int64_t(i) - 1;
        for (int64_t k = 0; k < row; ++k)
            if (!getValue(WrapAdd(x0, int32_t(k)), y0)) return;
        for (int64_t k = 0; k < row; ++k)
            if (!getValue(WrapAdd(x0, int32_t(k)), y1)) return;
        for (int64_t k = 0; k < column; ++k)
            if (!getValue(x0, WrapAdd(y0, int32_t(k + 1)))) return;
        for (int64_t k = 0; k < column; ++k)
            if (!getValue(x1, WrapAdd(y0, int32_t(k + 1)))) return;
        // Leaves before ++i could overflow.
        if (i == INT32_MAX) return;
    }
}

void UpdateCameraRect(const engine::Camera* currentCamera, BF::xRect& rect, float scale) {
    if (!engine::IsAlive(currentCamera)) return;
    // Keeps the division below from having a zero divisor.
    if (currentCamera->pixelHeight() < 1) {
        Log::Error("UpdateCameraRect: camera '{0}' shows no pixels, rectangle kept", currentCamera->name());
        return;
    }
    // orthographicSize is half the visible height: with size 5, scale 1 and 1920 by 1080 pixels, h
    // is 10 and w about 17.78.
    const float h = 2.0f * currentCamera->orthographicSize() * scale;
    const float w = h * float(currentCamera->pixelWidth()) / float(currentCamera->pixelHeight());
    const engine::Vector3 p = currentCamera->transform()->position();
    rect.xMin = p.x - w / 2.0f;
    rect.xMax = rect.xMin + w;
    rect.yMin = p.y - h / 2.0f;
    rect.yMax = rect.yMin + h;
}

}  // namespace Utility
