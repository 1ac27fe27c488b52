#pragma once
// Beeline: a 2D straight line in implicit form a·x + b·y + c = 0, used by the
// waypoint graph's nearest-segment test and the polyline lane's ray hits.
// "Equal" below means the planar float comparison |p − q| < 0.001; the
// parallel test of Intersect alone compares exactly.
#include <cstdint>

#include "engine/math/Vector.h"

namespace BF {

struct Beeline {
    float a = 0, b = 0, c = 0;

    Beeline() = default;
    Beeline(float a_, float b_, float c_) : a(a_), b(b_), c(c_) {}
    Beeline(engine::Vector2 p1, engine::Vector2 p2) { Set(p1, p2); }
    Beeline(const engine::Vector3& p1, const engine::Vector3& p2) {
        Set(engine::Vector2(p1), engine::Vector2(p2));
    }

    // Vertical through p1 when the x agree, horizontal when the y agree, else
    // (p2.y − p1.y, p1.x − p2.x, p1.y·p2.x − p1.x·p2.y).
    void Set(engine::Vector2 p1, engine::Vector2 p2);
    // The slope −a / b.
    float k() const { return -a / b; }
    // False with x = 0 when a is 0.
    bool GetX(float y, float& x) const;
    // False with y = 0 when b is 0.
    bool GetY(float x, float& y) const;
    Beeline GetVerticalPoint(engine::Vector2 point) const;
    Beeline GetParallelPoint(engine::Vector2 point) const;
    // The line through `point` at (90 when b is 0, else atan(a / b) in
    // degrees) + `angle` degrees.
    Beeline GetAnglePoint(engine::Vector2 point, float angle) const;
    engine::Vector2 GetDistancePoint(engine::Vector2 start, float distance) const;
    // False with (0, 0) when a1·b2 = b1·a2 exactly (parallel).
    bool Intersect(const Beeline& other, engine::Vector2& point) const;

    bool Equals(const Beeline& other) const;
    friend bool operator==(const Beeline& l, const Beeline& r) { return l.Equals(r); }
    friend bool operator!=(const Beeline& l, const Beeline& r) { return !l.Equals(r); }
    // h(a) xor (h(b) << 2) xor (h(c) >> 2), h a float's bit pattern.
    int32_t GetHashCode() const;

    // |x − y| < 0.001.
    static bool FloatEquals(float x, float y) { return (x > y ? x - y : y - x) < 0.001f; }
};

}  // namespace BF
