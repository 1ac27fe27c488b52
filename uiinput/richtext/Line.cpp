/*
 * Recycles lines through one process-wide pool and tests boxes against the rectangles that text
 * flows around. The deque owns the lines and does not move them as it grows, so raw pointers stay
 * valid; a label's list only borrows them until Free, after which a line may be handed out again.
 */
#include "uiinput/richtext/Line.h"

#include <cmath>
#include <deque>

namespace ZEL {

namespace {
struct LinePool {
    std::deque<Line> all;
    std::vector<Line*> free;
};
LinePool& Lines() {
    static LinePool* pool = new LinePool;  // kept for the process: labels may outlive static teardown
    return *pool;
}
}  // namespace

Line* Line::New(float x, float y) {
    auto& p = Lines();
    Line* l;
    if (!p.free.empty()) {
        l = p.free.back();
        p.free.pop_back();
    } else {
        l = &p.all.emplace_back();
    }
    *l = Line();
    l->x = x;
    l->y = y;
    return l;
}

bool Line::capReached = false;

bool Line::Push(std::vector<Line*>& lines, float x, float y) {
    if (lines.size() >= kMaxLines) {
        capReached = true;
        return false;
    }
    lines.push_back(New(x, y));
    return true;
}

void Line::Free(std::vector<Line*>& lines) {
    auto& p = Lines();
    for (Line* l : lines)
        if (l) p.free.push_back(l);
    lines.clear();
}

size_t Line::PooledCount() {
    return Lines().free.size();
}

void Around::Add(const engine::Rect& rect) {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height))
        return;
    m_Rects.push_back(rect);
}

bool Around::isContain(float x, float y, float w, float h, float& ox) const {
    float bottom = 0;
    return isContain(x, y, w, h, ox, bottom);
}

bool Around::isContain(float x, float y, float w, float h, float& ox, float& bottom) const {
    for (const auto& r : m_Rects) {
        // Touching edges do not count: against a rectangle from x 0 to 100, a box at x 100 passes,
        // while one at 90 at the same height fails with ox 105. The first hit in order of adding
        // is reported, so a box moved to ox needs testing again.
        if (r.xMax() > x && r.xMin() < x + w && r.yMax() > y && r.yMin() < y + h) {
            ox = r.xMax() + 5;
            bottom = r.yMax();
            return false;
        }
    }
    ox = 0;
    bottom = 0;
    return true;
}

}  // namespace ZEL
