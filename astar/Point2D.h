#pragma once
// Cells of the grid A*: a column and a row.
#include <cstdint>
#include <string>

namespace AStar {

struct Point2D {
    int32_t X = 0;
    int32_t Y = 0;

    constexpr Point2D() = default;
    constexpr Point2D(int32_t x, int32_t y) : X(x), Y(y) {}
    friend constexpr bool operator==(const Point2D&, const Point2D&) = default;
    std::string ToString() const;  // "(x, y)"
};

struct Point3D {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Z = 0;

    constexpr Point3D() = default;
    constexpr Point3D(int32_t x, int32_t y, int32_t z) : X(x), Y(y), Z(z) {}
    friend constexpr bool operator==(const Point3D&, const Point3D&) = default;
    std::string ToString() const;  // "(x, y, z)"
};

}  // namespace AStar
