#pragma once
// Laid-out lines of a rich-text label and the obstacle rectangles text
// flows around. Lines come from a shared pool.
#include <cstddef>
#include <vector>

#include "engine/math/Rect.h"

namespace ZEL {

class Line {
public:
    float x = 0;     // width used
    float y = 0;     // height
    float minY = 0;  // glyph extents (pixels), gathered while meshing
    float maxY = 0;
    float top = 0;         // sum of the heights of the lines above
    bool content = false;  // something was placed on it while breaking

    float fontHeight() const noexcept { return maxY - minY; }

    // A label holds at most this many lines; nodes beyond them are not placed.
    static constexpr size_t kMaxLines = 10000;
    // Set when a layout ran out of lines (the label logs it once and clears it).
    static bool capReached;
    // Appends a line unless the list is full (then sets capReached).
    static bool Push(std::vector<Line*>& lines, float x, float y);

    static Line* New(float x, float y);
    // Returns every line of the list to the pool and clears it.
    static void Free(std::vector<Line*>& lines);
    static size_t PooledCount();
};

class Around {
public:
    // Rectangles that are not finite are left out: they could never be passed.
    void Add(const engine::Rect& rect);
    void Clear() { m_Rects.clear(); }
    // True when the box (x, y, w, h) overlaps no rectangle (strictly); false
    // with ox = that rectangle's xMax + 5 and bottom = its yMax.
    bool isContain(float x, float y, float w, float h, float& ox) const;
    bool isContain(float x, float y, float w, float h, float& ox, float& bottom) const;
    const std::vector<engine::Rect>& rects() const noexcept { return m_Rects; }

private:
    std::vector<engine::Rect> m_Rects;
};

}  // namespace ZEL
