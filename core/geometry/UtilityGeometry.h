#pragma once
// The geometry side of the shared utility functions: squared distances,
// compass angles of 2D directions, the ring walk around a cell and the
// visible rectangle of an orthographic camera. All but UpdateCameraRect keep
// no state and may run on any thread.
#include <cstdint>
#include <functional>

#include "engine/math/Vector.h"

namespace engine {
class Camera;
}

namespace BF {
class xRect;
}

namespace Utility {

float SqrMagnitude(const engine::Vector3& a, const engine::Vector3& b);
float SqrMagnitude(const engine::Vector2& a, const engine::Vector2& b);
// x and y only.
float SqrMagnitudeNoZ(const engine::Vector3& a, const engine::Vector3& b);
float SqrMagnitudeNoZ(const engine::Vector3& a, const engine::Vector2& b);
// Squares and sum in 32-bit integers (wrapping), then a float.
float SqrMagnitude(engine::Vector2Int pos, int32_t x, int32_t y);
float SqrMagnitude(int32_t x1, int32_t y1, int32_t x, int32_t y);
// A running minimum: when the distance is at most `minV` it goes into
// `minV` and the result is true (the last of equally near candidates wins).
bool SqrMagnitude(int32_t x1, int32_t y1, int32_t x, int32_t y, float& minV);
bool SqrMagnitude(engine::Vector2Int pos, int32_t x, int32_t y, float& minV);

// The compass angle of a unit direction in degrees, clockwise from +y:
// (0, 1) is 0, (1, 0) is 90, (0, -1) is 180, (-1, 0) is 270. The vector is
// not normalised.
float Angle(engine::Vector2 dir);
// The unit direction of a compass angle; the inverse of Angle.
engine::Vector2 ToDir(float angle);
// `dir` turned clockwise by `angle` degrees.
engine::Vector2 ToDir(engine::Vector2 dir, float angle);
// Into [0, 360]: above 360, 360 comes off while the value stays above 360;
// below 0, 360 is added until it is not. 360 stays 360. Values beyond
// ±368,640 are reduced with fmod first (the same result, without the long
// walk); NaN and infinities come back unchanged.
float CheckAngle(float value);

// Visits the rings around (startX, startY), nearest first: per ring i the
// row below (y - i), the row above (y + i), then the left and right columns
// without their corners. The first false from getValue ends the walk; the
// start cell itself is never visited.
void ForEachRect(int32_t startX, int32_t startY, int32_t iteration, const std::function<bool(int32_t x, int32_t y)>& getValue);

// The world rectangle an orthographic camera shows, its height times
// `scale`, centred on the camera's x and y; written into `rect`. Nothing
// happens without a live camera; a camera without pixel rows is logged.
void UpdateCameraRect(const engine::Camera* currentCamera, BF::xRect& rect, float scale);

}  // namespace Utility
