#pragma once
// Axis-aligned rectangles held as minimum and maximum: xRect in world units
// (floats), xRectInt in cells (int32). Both are mutable records changed in
// place; a new one is all zero. isContain includes every edge; Overlaps
// needs a shared interior (touching edges do not overlap).
#include <cstdint>
#include <string>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace BF {

class xRect {
public:
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;

    xRect() = default;
    xRect(const xRect&) = default;
    xRect& operator=(const xRect&) = default;
    xRect(float x, float y, float width, float height) { Reset(x, y, width, height); }
    explicit xRect(const engine::Rect& rect) { Reset(rect); }

    void Reset(float x, float y, float width, float height) {
        xMin = x;
        xMax = x + width;
        yMin = y;
        yMax = y + height;
    }
    // The engine rectangle's position and size, as the (x, y, width, height) form.
    void Reset(const engine::Rect& rect) { Reset(rect.x, rect.y, rect.width, rect.height); }
    void Reset(const xRect& other) { *this = other; }
    // Minimum (0, 0), maximum (width, height).
    void Set(float width, float height) { Reset(0, 0, width, height); }
    void Set(engine::Vector2 size) { Set(size.x, size.y); }

    float width() const { return xMax - xMin; }
    float height() const { return yMax - yMin; }
    engine::Vector2 center() const { return {(xMin + xMax) * 0.5f, (yMin + yMax) * 0.5f}; }
    engine::Vector2 min() const { return {xMin, yMin}; }
    engine::Vector2 max() const { return {xMax, yMax}; }

    bool isContain(float x, float y) const { return xMin <= x && x <= xMax && yMin <= y && y <= yMax; }
    bool isContain(engine::Vector2 position) const { return isContain(position.x, position.y); }
    bool Overlaps(const xRect& other) const {
        return other.xMax > xMin && other.xMin < xMax && other.yMax > yMin && other.yMin < yMax;
    }
    // Width and height times `scale` about the same centre.
    void Scale(float scale);
    void CopyTo(xRect& other) const { other = *this; }
    bool Equals(const xRect& other) const {
        return xMin == other.xMin && xMax == other.xMax && yMin == other.yMin && yMax == other.yMax;
    }
    // "(xMin,yMin,xMax,yMax)".
    std::string ToString() const;
};

class xRectInt {
public:
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;

    xRectInt() = default;
    xRectInt(const xRectInt&) = default;
    xRectInt& operator=(const xRectInt&) = default;
    xRectInt(int32_t x, int32_t y, int32_t width, int32_t height) { Reset(x, y, width, height); }

    // Sums wrap as 32-bit integers do.
    void Reset(int32_t x, int32_t y, int32_t width, int32_t height) {
        xMin = x;
        xMax = Add(x, width);
        yMin = y;
        yMax = Add(y, height);
    }
    void Reset(const xRectInt& other) { *this = other; }
    void Set(int32_t width, int32_t height) { Reset(0, 0, width, height); }
    void Set(engine::Vector2Int size) { Set(size.x, size.y); }

    int32_t width() const { return Sub(xMax, xMin); }
    int32_t height() const { return Sub(yMax, yMin); }
    // The sums in integers, then halved as floats.
    engine::Vector2 center() const {
        return {float(Add(xMin, xMax)) * 0.5f, float(Add(yMin, yMax)) * 0.5f};
    }
    engine::Vector2Int min() const { return {xMin, yMin}; }
    engine::Vector2Int max() const { return {xMax, yMax}; }

    // Both bounds included: a rectangle reset from (x, y, w, h) holds
    // w + 1 columns and h + 1 rows.
    bool isContain(int32_t x, int32_t y) const { return xMin <= x && x <= xMax && yMin <= y && y <= yMax; }
    bool isContain(engine::Vector2Int cell) const { return isContain(cell.x, cell.y); }
    bool Overlaps(const xRectInt& other) const {
        return xMin < other.xMax && other.xMin < xMax && yMin < other.yMax && other.yMin < yMax;
    }
    void CopyTo(xRectInt& other) const { other = *this; }
    bool Equals(const xRectInt& other) const {
        return xMin == other.xMin && xMax == other.xMax && yMin == other.yMin && yMax == other.yMax;
    }
    std::string ToString() const;

private:
    static int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    static int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
};

}  // namespace BF
