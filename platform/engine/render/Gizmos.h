#pragma once
// The debug overlay: lines and spheres that editor tools draw over the scene.
// Outside the editor every call does nothing. In the editor (switched on by
// the editor host or a test) each shape is recorded with the current colour,
// in call order, so that a test can read what was drawn; the host clears the
// record once per frame after showing it. Main thread only.
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace engine {

class Gizmos {
public:
    enum class Kind { Line, Sphere };
    struct Shape {
        Kind kind = Kind::Line;
        Vector3 from;      // a line's start, a sphere's centre
        Vector3 to;        // a line's end (a sphere: its centre again)
        float radius = 0;  // spheres only
        Color color;
    };

    Gizmos() = delete;

    // Whether the overlay draws (the editor); false by default.
    static bool isEditor();
    static void isEditor(bool on);

    // The colour of the shapes drawn next (white at start).
    static Color color();
    static void color(Color value);

    static void DrawLine(Vector3 from, Vector3 to);
    static void DrawSphere(Vector3 center, float radius);

    // The shapes drawn since the last Clear.
    static const std::vector<Shape>& shapes();
    static void Clear();
};

}  // namespace engine
