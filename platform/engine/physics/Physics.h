#pragma once
// Ray queries against the colliders of Colliders.h, and stepping by hand.
//
// Every query fills the caller's buffer with hits, nearest first, and answers
// how many it wrote; it allocates nothing. With more hits than slots the
// nearest are kept. A collider is tested when it is enabled on an active
// object whose layer bit is set in `layerMask`.
//
// Rays that start inside a 3D box do not hit that box (a cast reports the
// surfaces it enters). A 2D cast, planar or by a 3D ray, reports a 2D shape
// (box or polygon) that holds its start at distance 0. A direction that is zero or not a number
// hits nothing, except in the planar cast, where a zero direction answers
// the boxes holding the origin.
//
// Nothing moves in a simulation step: the queries read the transforms as
// they are. The steps only keep the simulated time.
#include <cstdint>
#include <span>

#include "engine/math/Bounds.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {

class BoxCollider;
class Collider2D;
class PolygonCollider2D;

struct RaycastHit {
    Handle<BoxCollider> collider;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
};

struct RaycastHit2D {
    Handle<Collider2D> collider;  // a BoxCollider2D or a PolygonCollider2D
    Vector2 point;
    Vector2 normal;
    float distance = 0;
    float fraction = 0;  // distance / length of the cast (0 for a zero direction)
};

class Physics {
public:
    // A cast along `ray` up to `maxDistance` into `results`.
    static int Raycast(const Ray& ray, std::span<RaycastHit> results, float maxDistance, int32_t layerMask = -1);

    // Whether the engine steps the simulation itself; the application turns
    // it off and calls Simulate once a frame.
    static inline bool autoSimulation = true;
    // One step of `step` seconds; a negative or non-finite step is refused
    // with a logged error.
    static void Simulate(float step);
    static double simulatedTime() noexcept;
    static void ResetSimulatedTime() noexcept;
};

class Physics2D {
public:
    // The 2D shapes crossed by a 3D ray, up to `maxDistance` along it: each
    // is hit where the ray meets its object's z plane, when that point is inside.
    static int GetRayIntersection(const Ray& ray, std::span<RaycastHit2D> results, float maxDistance,
                                  int32_t layerMask = -1);
    // A planar cast in x, y from `origin` along `direction` up to `distance`;
    // a zero direction answers the shapes holding the origin. A polygon is hit
    // where the cast first crosses its outline.
    static int Raycast(Vector2 origin, Vector2 direction, std::span<RaycastHit2D> results, float distance,
                       int32_t layerMask = -1);

    static inline bool autoSimulation = true;
    static void Simulate(float step);
    static double simulatedTime() noexcept;
    static void ResetSimulatedTime() noexcept;

private:
    static void PlanarPolygon(PolygonCollider2D& poly, Vector2 origin, Vector2 d, bool still, float distance,
                              std::span<RaycastHit2D> results, int& count);
};

}  // namespace engine
