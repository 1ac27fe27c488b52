/*
 * Turns a string and its settings into quads, caret records and line records for UI text. The text
 * becomes UTF-16, Measure asks the font for the glyphs and fills one unit per code unit, Break
 * places the units on lines, and PopulateUtf16 aligns the lines, drops those that do not fit and
 * scales pixels back to canvas units. With best fit on, the same layout runs for trial sizes
 * before the final run. Working buffers belong to the thread and are reused between calls.
 */
#include "engine/text/TextGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "runtime/Utf16.h"

namespace engine {

namespace {

constexpr int32_t kMaxPixelSize = 1024;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Characters that a line may break before and after without a space: CJK ranges, their punctuation
// and full-width forms, and the supplementary ideograph planes.
bool IsIdeograph(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0x20000 && c <= 0x3FFFF);
}
float Finite(float v, float otherwise) { return std::isfinite(v) ? v : otherwise; }

// Laid-out state of one UTF-16 code unit. Its index in the units vector equals its index in the
// text, and later steps rely on that.
struct Unit {
    char32_t cp = 0;        // the code point it stands for (0 for the second half of a pair)
    bool glyph = false;     // has glyph info
    CharacterInfo info;
    int32_t advance = 0;
    float x = 0;            // pixels from the line start
    int32_t line = 0;
};
struct Line {
    int32_t start = 0, end = 0;  // units [start, end)
    float width = 0;             // by advance, trailing spaces and the line feed left out
    // Extent of the visible glyph boxes from the line start, in pixels, used when aligning by
    // geometry; meaningful only when hasGeom is set.
    float geomMin = 0, geomMax = 0;
    bool hasGeom = false;
};
struct Laid {
    std::vector<Unit> units;
    std::vector<Line> lines;
    FontLineMetrics metrics;
    float pitch = 0;   // pixels from one line's top to the next
    float maxWidth = 0;
    // The last line counts with its full height and the others with the pitch: two lines of 10 at
    // a pitch of 20 give 30. A negative line spacing could turn the sum negative, so it stops at
    // 0.
    float Height(size_t lineCount) const {
        if (lineCount == 0) return 0;
        return std::max(0.0f, float(lineCount - 1) * pitch + float(metrics.lineHeight));
    }
};

// Code points and glyph info per unit; requests the characters first.
void Measure(std::u16string_view text, Font* font, int32_t px, FontStyle style, std::vector<Unit>& units) {
    // The request comes first because it may rebuild the atlas and move glyph corners; the info
    // read below then holds the current ones.
    font->RequestCharactersInTexture(text, px, style);
    units.assign(text.size(), Unit{});
    for (size_t i = 0; i < text.size(); ++i) {
        Unit& u = units[i];
        char16_t c = text[i];
        // A valid pair puts its code point and advance on the first half; a lone surrogate falls
        // through and is looked up as itself.
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            u.cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
        } else if (IsLow(c) && i > 0 && IsHigh(text[i - 1])) {
            u.cp = 0;  // the pair's second half: nothing of its own
            continue;
        } else {
            u.cp = c;
        }
        if (u.cp == '\n') continue;
        u.glyph = font->GetCharacterInfo(u.cp, u.info, px, style);
        if (u.glyph) u.advance = std::max(0, u.info.advance);
    }
}

// Gives each unit a line and an x, greedily in one pass, then measures the lines. lastBreak is the
// latest index where the next line could start, or -1 when the current line has none. The units
// must already be measured from the same text.
void Break(std::u16string_view text, Laid& out, bool wrap, float widthPx) {
    std::vector<Unit>& units = out.units;
    const int32_t n = int32_t(units.size());
    out.lines.clear();
    int32_t lineStart = 0, lastBreak = -1;
    float x = 0;
    auto endLine = [&](int32_t end) {
        Line l;
        l.start = lineStart;
        l.end = end;
        out.lines.push_back(l);
    };
    for (int32_t i = 0; i < n; ++i) {
        Unit& u = units[i];
        char16_t c = text[size_t(i)];
        if (c == u'\n') {
            u.x = x;
            u.line = int32_t(out.lines.size());
            endLine(i + 1);
            lineStart = i + 1;
            lastBreak = -1;
            x = 0;
            continue;
        }
        bool ideo = IsIdeograph(u.cp);
        if (ideo && i > lineStart) lastBreak = i;
        // Spaces do not trigger a wrap, they hang past the edge. Requiring i > lineStart keeps a
        // wrap from producing an empty line, so even a width of 0 makes progress.
        if (wrap && c != u' ' && u.advance > 0 && x + float(u.advance) > widthPx && i > lineStart) {
            // With no break point in the line, the word is split right here. For "aa aa" at
            // advance 5 and width 15, the second word's first letter would reach 20, so the line
            // ends at index 3, just after the space.
            int32_t next = lastBreak > lineStart ? lastBreak : i;
            endLine(next);
            lineStart = next;
            lastBreak = -1;
            x = 0;
            // Units between the break and i were already placed on the old line; they are placed
            // again from 0 on the new one.
            for (int32_t j = next; j < i; ++j) {
                units[j].x = x;
                units[j].line = int32_t(out.lines.size());
                x += float(units[j].advance);
            }
        }
        u.x = x;
        u.line = int32_t(out.lines.size());
        x += float(u.advance);
        if (c == u' ' || ideo) lastBreak = i + 1;
    }
    // The last line is closed even when empty, so empty text or a trailing line feed still yields
    // one and the lines vector is not empty.
    endLine(n);
    // Widths: trailing spaces and the line feed do not count.
    out.maxWidth = 0;
    for (Line& l : out.lines) {
        int32_t e = l.end;
        while (e > l.start && (text[size_t(e - 1)] == u'\n' || text[size_t(e - 1)] == u' ')) --e;
        l.width = e > l.start ? units[size_t(e - 1)].x + float(units[size_t(e - 1)].advance) : 0;
        for (int32_t j = l.start; j < e; ++j) {
            const Unit& u = units[size_t(j)];
            if (!u.glyph || text[size_t(j)] == u' ' || u.info.glyphWidth() <= 0) continue;
            float lo = u.x + float(u.info.minX), hi = u.x + float(u.info.maxX);
            if (!l.hasGeom) {
                l.geomMin = lo;
                l.geomMax = hi;
                l.hasGeom = true;
            } else {
                l.geomMin = std::min(l.geomMin, lo);
                l.geomMax = std::max(l.geomMax, hi);
            }
        }
        out.maxWidth = std::max(out.maxWidth, l.width);
    }
}

void LayOut(std::u16string_view text, Font* font, int32_t px, FontStyle style, bool wrap, float widthPx,
            float lineSpacing, Laid& out) {
    Measure(text, font, px, style, out.units);
    out.metrics = font->GetLineMetrics(px);
    out.pitch = float(out.metrics.lineHeight) * lineSpacing;
    Break(text, out, wrap, widthPx);
}

int32_t PixelSize(int32_t size, float scale) {
    double px = std::round(double(size) * double(scale));
    if (!(px >= 1)) return 0;
    return int32_t(std::min<double>(px, kMaxPixelSize));
}

struct Prepared {
    float scale = 1, widthPx = 0, heightPx = 0, lineSpacing = 1;
    bool ok = false;
};
// Normalises the settings once: a missing font or a scale that is not finite and positive leaves
// ok false, while bad extents become 0 and a bad line spacing becomes 1.
Prepared Prepare(const TextGenerationSettings& s) {
    Prepared p;
    p.scale = Finite(s.scaleFactor, 0);
    if (!(p.scale > 0) || !s.font) return p;
    p.widthPx = std::max(0.0f, Finite(s.generationExtents.x, 0)) * p.scale;
    p.heightPx = std::max(0.0f, Finite(s.generationExtents.y, 0)) * p.scale;
    if (!std::isfinite(p.widthPx)) p.widthPx = 0;
    if (!std::isfinite(p.heightPx)) p.heightPx = 0;
    p.lineSpacing = Finite(s.lineSpacing, 1.0f);
    p.ok = true;
    return p;
}

struct LayoutScratch {
    Laid laid;
    std::vector<float> lineOff;
};

// Buffers grown past this many units by a very long text are given back
// after the call instead of being kept for the thread.
constexpr size_t kKeptUnits = size_t(1) << 16;
void Trim(std::u16string& s) {
    if (s.capacity() > kKeptUnits) std::u16string().swap(s);
}
void Trim(LayoutScratch& s) {
    if (s.laid.units.capacity() > kKeptUnits) std::vector<Unit>().swap(s.laid.units);
    if (s.laid.lines.capacity() > kKeptUnits) std::vector<Line>().swap(s.laid.lines);
    if (s.lineOff.capacity() > kKeptUnits) std::vector<float>().swap(s.lineOff);
}

// Scratch buffers kept per thread, so a warm layout takes no heap memory.
// A nested use on the same thread (none is expected) gets fresh buffers.
template <class T>
class Lease {
public:
    Lease() {
        Slot& slot = Local();
        // Only the outermost lease on a thread takes the shared slot; an inner one of the same
        // type must not overwrite buffers still in use.
        if (slot.busy) {
            own_ = std::make_unique<T>();
            value_ = own_.get();
        } else {
            slot.busy = true;
            value_ = &slot.value;
        }
    }
    ~Lease() {
        // A private buffer goes with own_ and leaves the busy flag alone, since the outer lease
        // still holds the slot.
        if (own_) return;
        Trim(*value_);
        Local().busy = false;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }

private:
    struct Slot {
        T value;
        bool busy = false;
    };
    static Slot& Local() {
        thread_local Slot slot;
        return slot;
    }
    std::unique_ptr<T> own_;
    T* value_ = nullptr;
};

// UTF-8 to UTF-16 into `out`, as rt::Utf8ToUtf16 converts.
void ToUtf16(std::string_view utf8, std::u16string& out) {
    out.clear();
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = rt::NextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
}

}  // namespace

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
    Lease<std::u16string> units;
    ToUtf16(text, *units);
    return PopulateUtf16(*units, settings);
}

bool TextGenerator::PopulateUtf16(std::u16string_view text, const TextGenerationSettings& s) {
    verts_.clear();
    chars_.clear();
    lines_.clear();
    visible_ = 0;
    bestFitSize_ = 0;
    extents_ = Rect();
    prefWidth_ = prefHeight_ = 0;

    Prepared p = Prepare(s);
    Lease<LayoutScratch> scratch;
    const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap;
    const bool truncate = s.verticalOverflow == VerticalWrapMode::Truncate;
    int32_t px = p.ok ? PixelSize(s.fontSize, p.scale) : 0;
    if (p.ok && s.resizeTextForBestFit) {
        int32_t lo = std::max(1, std::min(s.resizeTextMinSize, s.resizeTextMaxSize));
        int32_t hi = std::max(lo, s.resizeTextMaxSize);
        // Lays the text out at a trial size into the shared scratch. Width matters only without
        // wrapping, since wrapped lines are already shaped by the box.
        auto fits = [&](int32_t size) {
            int32_t spx = PixelSize(size, p.scale);
            if (spx <= 0) return false;
            Laid& l = scratch->laid;
            LayOut(text, s.font, spx, s.fontStyle, wrap, p.widthPx, p.lineSpacing, l);
            if (l.Height(l.lines.size()) > p.heightPx) return false;
            return wrap || l.maxWidth <= p.widthPx;
        };
        int32_t best = lo;
        if (fits(hi)) best = hi;
        else {
            // The largest size that fits, between lo (assumed) and hi (known not to fit).
            int32_t a = lo, b = hi;
            // a holds a size taken as fitting and b one that failed, and the gap halves each
            // round. When nothing fits, a stays at lo, which is used untested.
            while (b - a > 1) {
                int32_t mid = a + (b - a) / 2;
                if (fits(mid)) a = mid;
                else b = mid;
            }
            best = a;
        }
        bestFitSize_ = best;
        px = PixelSize(best, p.scale);
    }
    if (!p.ok || px <= 0) {
        // Nothing to lay out with: one empty line and the end record.
        chars_.assign(text.size() + 1, UICharInfo{});
        lines_.push_back(UILineInfo{});
        return false;
    }
    if (!s.resizeTextForBestFit) bestFitSize_ = s.fontSize;

    Laid& l = scratch->laid;
    // Laid out again even after best fit, because the scratch may hold a failed trial size.
    LayOut(text, s.font, px, s.fontStyle, wrap, p.widthPx, p.lineSpacing, l);
    const float scale = p.scale;
    const FontLineMetrics& m = l.metrics;

    size_t kept = l.lines.size();
    // Keeps the leading whole lines that fit, with a small tolerance for rounding; this can be 0.
    // Lines of 10 in a box of 15 keep one.
    if (truncate) {
        kept = 0;
        while (kept < l.lines.size() && l.Height(kept + 1) <= p.heightPx + 0.001f) ++kept;
    }
    prefWidth_ = l.maxWidth / scale;
    prefHeight_ = l.Height(l.lines.size()) / scale;

    const int anchor = std::clamp(int(s.textAnchor), 0, 8);
    const int hAlign = anchor % 3, vAlign = anchor / 3;
    // Vertical alignment uses only the lines shown, so truncated text is centred or bottomed by
    // what remains.
    const float shownHeight = l.Height(std::max<size_t>(kept, truncate ? 0 : l.lines.size()));
    float vOff = 0;
    if (vAlign == 1) vOff = (p.heightPx - shownHeight) * 0.5f;
    else if (vAlign == 2) vOff = p.heightPx - shownHeight;

    const float leftU = -s.pivot.x * (p.widthPx / scale);
    const float topU = (1.0f - s.pivot.y) * (p.heightPx / scale);
    std::vector<float>& lineOff = scratch->lineOff;
    lineOff.assign(l.lines.size(), 0);
    for (size_t i = 0; i < l.lines.size(); ++i) {
        const Line& ln = l.lines[i];
        float w = ln.width, shift = 0;
        // Aligns the ink instead of the advances: with ink from 1 to 9 centred in 100, off is 46
        // and shift is -1, so the ink starts at 46.
        if (s.alignByGeometry && ln.hasGeom) {
            w = ln.geomMax - ln.geomMin;
            shift = -ln.geomMin;
        }
        float off = 0;
        if (hAlign == 1) off = (p.widthPx - w) * 0.5f;
        else if (hAlign == 2) off = p.widthPx - w;
        lineOff[i] = off + shift;
        UILineInfo info;
        info.startCharIdx = ln.start;
        info.height = m.lineHeight;
        info.topY = topU - (vOff + float(i) * l.pitch) / scale;
        info.leading = (l.pitch - float(m.lineHeight)) / scale;
        lines_.push_back(info);
    }

    const Color32 color(s.color);
    chars_.reserve(text.size() + 1);
    verts_.reserve(text.size() * 4);
    bool any = false;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (size_t i = 0; i < l.units.size(); ++i) {
        const Unit& u = l.units[i];
        const size_t li = size_t(u.line);
        const float lineTopPx = vOff + float(li) * l.pitch;
        const float cx = leftU + (lineOff[li] + u.x) / scale;
        const float cy = topU - lineTopPx / scale;
        // Recorded before the skip below, so cut-off units and line feeds still have a caret
        // position.
        chars_.push_back(UICharInfo{{cx, cy}, float(u.advance) / scale});
        if (text[i] == u'\n' || li >= kept) continue;
        ++visible_;
        const float baseline = cy - float(m.ascent) / scale;
        float x0 = cx, x1 = cx, y0 = cy, y1 = cy - float(m.lineHeight) / scale;
        Vector2 uvTL, uvTR, uvBR, uvBL;
        if (u.glyph && text[i] != u' ') {
            x0 = cx + float(u.info.minX) / scale;
            x1 = cx + float(u.info.maxX) / scale;
            y0 = baseline + float(u.info.maxY) / scale;
            y1 = baseline + float(u.info.minY) / scale;
            uvTL = u.info.uvTopLeft;
            uvTR = u.info.uvTopRight;
            uvBR = u.info.uvBottomRight;
            uvBL = u.info.uvBottomLeft;
        }
        UIVertex v;
        v.color = color;
        v.position = {x0, y0, 0}; v.uv0 = uvTL; verts_.push_back(v);
        v.position = {x1, y0, 0}; v.uv0 = uvTR; verts_.push_back(v);
        v.position = {x1, y1, 0}; v.uv0 = uvBR; verts_.push_back(v);
        v.position = {x0, y1, 0}; v.uv0 = uvBL; verts_.push_back(v);
        if (x1 > x0) {
            if (!any) { xmin = x0; xmax = x1; ymin = y1; ymax = y0; any = true; }
            xmin = std::min(xmin, x0); xmax = std::max(xmax, x1);
            ymin = std::min(ymin, y1); ymax = std::max(ymax, y0);
        }
    }
    // One past the end: after the last unit, on the last line.
    {
        // Break leaves at least one line, so this index is valid. The record sits on the last line
        // even when that line was cut off.
        const size_t li = l.lines.size() - 1;
        const Line& ln = l.lines[li];
        float x = 0;
        if (ln.end > ln.start) {
            const Unit& last = l.units[size_t(ln.end - 1)];
            x = last.x + float(last.advance);
        }
        chars_.push_back(UICharInfo{{leftU + (lineOff[li] + x) / scale, topU - (vOff + float(li) * l.pitch) / scale}, 0});
    }
    if (any) extents_ = Rect::MinMaxRect(xmin, ymin, xmax, ymax);
    return true;
}

// Runs a full Populate on this generator, so its vertices, records and lines are replaced by those
// of the unbounded layout.
float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
    TextGenerationSettings s = settings;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.resizeTextForBestFit = false;
    Populate(text, s);
    return prefWidth_;
}

// Also replaces the generator's results. The caller's horizontal mode stays, so wrapping at the
// box width counts towards the height.
float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
    TextGenerationSettings s = settings;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.resizeTextForBestFit = false;
    Populate(text, s);
    return prefHeight_;
}

}  // namespace engine
