// Line breaking (fill) and run placement (render) of every node kind.
//
// Every loop here moves on: an obstacle jump moves x strictly right, a step
// down adds a line (a label holds at most Line::kMaxLines) or moves straight
// below the obstacle when the step is below one unit, and placement on the
// last line puts what does not fit where it is.
#include <algorithm>
#include <cmath>

#include "uiinput/richtext/ElementSegment.h"
#include "uiinput/richtext/FontCache.h"
#include "uiinput/richtext/Line.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/RenderCache.h"
#include "uiinput/richtext/SpaceNodes.h"
#include "uiinput/richtext/TextNode.h"

namespace ZEL {

namespace {

// A null result, from a node without an owner or an owner without obstacles, makes the callers
// skip their obstacle tests.
const Around* AroundOf(const NodeBase* node) {
    return node->owner ? node->owner->around() : nullptr;
}

// A blocked step down: by the element's height, or straight below the
// obstacle when that height is below one unit.
void StepDown(engine::Vector2& pos, float height, float bottom) {
    if (height >= 1.0f)
        pos.y += height;
    else
        pos.y = std::max(pos.y + height, bottom);
}

// Whether the line list can take another line at `yline`.
bool CanAdvance(int yline, const std::vector<Line*>& lines) {
    // With three lines, index 1 may advance and index 2 may not. The callers then stay on the last
    // line instead of indexing past it.
    return size_t(yline) + 1 < lines.size();
}

// The list must not be empty, since the upper clamp would then give -1. The render methods return
// on an empty list before they call this.
int ClampLine(int yline, const std::vector<Line*>& lines) {
    if (yline < 0) return 0;
    if (size_t(yline) >= lines.size()) return int(lines.size()) - 1;
    return yline;
}

}  // namespace

// Places one unbreakable piece, on a new line if it would pass maxWidth. At x 0 it is placed
// whatever its width, because a new line would give it no more room. With maxWidth 100, x 90,
// width 20 and nextLineX 0, the old line closes at 90 and x becomes 20. False means no line could
// be added, and filling has to stop.
bool NodeBase::Element::Add(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float width,
                            float height, float nextLineX) {
    Line* last = lines.back();
    if (pos.x != 0 && pos.x + width > maxWidth) {
        last->x = pos.x;
        // Only a line that holds something grows to this height; an empty one keeps the height it
        // was pushed with.
        if (last->content) last->y = std::max(last->y, height);
        if (!Line::Push(lines, nextLineX + width, height)) return false;
        lines.back()->content = true;
        pos.y += last->y;
        pos.x = nextLineX + width;
        return true;
    }
    pos.x += width;
    last->content = true;
    return true;
}

// Places an element that did not fit on the current line: closes that line, looks for a free spot
// among the obstacles, then hands the widths to Add. At x 0 the line is still unused, so no break
// is made first.
bool NodeBase::Element::Next(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float height,
                             float nextLineX, const Around* around) const {
    if (pos.x != 0) {
        Line* last = lines.back();
        last->x = pos.x;
        if (last->content) last->y = std::max(last->y, height);
        if (!Line::Push(lines, nextLineX, 0)) return false;
        pos.y += last->y;
        pos.x = nextLineX;
    }
    const float w = totalWidth;
    if (around) {
        float ox = 0, bottom = 0;
        // isContain returns false while the box is blocked and sets ox to where x may resume. If
        // the element does not fit to the right of the obstacle, the search goes on one line lower
        // from nextLineX.
        while (!around->isContain(pos.x, pos.y, w, height, ox, bottom)) {
            pos.x = ox;
            if (ox + w > maxWidth) {
                if (!Line::Push(lines, nextLineX, height)) return false;
                StepDown(pos, height, bottom);
                pos.x = nextLineX;
            }
        }
    }
    if (hasList) {
        // A word is added character by character, so one wider than a whole line can break inside
        // instead of running past maxWidth.
        for (float cw : widthList)
            if (!Add(pos, lines, maxWidth, cw, height, nextLineX)) return false;
    } else if (!Add(pos, lines, maxWidth, w, height, nextLineX)) {
        return false;
    }
    // Add records a line's width only when it closes that line, so the line still open gets its
    // width here.
    lines.back()->x = pos.x;
    return true;
}

namespace {

// The general line breaking of a node's elements.
void FillElements(NodeBase& node, std::vector<NodeBase::Element*>& elements, engine::Vector2& pos,
                  std::vector<Line*>& lines, float maxWidth) {
    if (Line::capReached || lines.empty()) return;
    const float h = node.getHeight();
    const Around* around = AroundOf(&node);
    for (NodeBase::Element* e : elements) {
        const float w = e->totalWidth;
        for (;;) {
            // The width test is repeated after every obstacle jump, since the jump may have used
            // up the room. Next both breaks the line and places the element, so the loop ends
            // after it.
            if (pos.x + w > maxWidth) {
                if (!e->Next(pos, lines, maxWidth, h, node.NextLineX, around)) return;
                break;
            }
            float ox = 0;
            if (!around || around->isContain(pos.x, pos.y, w, h, ox)) {
                pos.x += w;
                lines.back()->content = true;
                break;
            }
            pos.x = ox;
        }
    }
    // The last line stays open for the next node, so width and height are brought up to date here.
    // The maximum keeps a taller node placed earlier on the same line from being cut down.
    Line* last = lines.back();
    last->x = pos.x;
    last->y = std::max(last->y, h);
    if (node.isNewLine()) {
        if (!Line::Push(lines, 0, 0)) return;
        pos.y += h;
        pos.x = node.NextLineX;
    }
}

}  // namespace

// The elements are needed only while the lines are filled, so they go into a scratch list and are
// given back at once. TextNode::fill keeps its list instead, because its render walks the same
// elements again.
void NodeBase::fill(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float pixelsPerUnit) {
    NextLineX = d_nextLineX * pixelsPerUnit;
    AlterX(pos.x, maxWidth);
    static thread_local std::vector<Element*> scratch;
    UpdateWidthList(scratch, pixelsPerUnit);
    FillElements(*this, scratch, pos, lines, maxWidth);
    Element::Frees(scratch);
}

void TextNode::fill(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float pixelsPerUnit) {
    NextLineX = d_nextLineX * pixelsPerUnit;
    UpdateWidthList(d_widthList, pixelsPerUnit);
    FillElements(*this, d_widthList, pos, lines, maxWidth);
}

// Measures the text at the scaled pixel size and stores the results in layout units. Old elements
// are freed and height and size zeroed first, so an early return leaves a node that takes no room.
void TextNode::UpdateWidthList(std::vector<Element*>& widths, float pixelsPerUnit) {
    Element::Frees(widths);
    height = 0;
    size = 0;
    engine::Font* font = d_font.get();
    const float scaled = float(d_fontSize) * pixelsPerUnit;
    // A size below one pixel places nothing; above the cap it is measured at the cap.
    if (d_text.empty() || !font || !(scaled >= 1.0f)) return;
    // Compared as floats before the cast, so a huge size cannot overflow the integer. The fraction
    // is dropped: font size 15 at 1.5 pixels per unit gives 22.5, measured at 22.
    const int32_t px = scaled > float(FontCache::kMaxSize) ? FontCache::kMaxSize : int32_t(scaled);
    height = float(FontCache::GetLineHeight(font, px, d_fontStyle)) / pixelsPerUnit;
    const float spacing = owner ? owner->GetWordSpacing(font) : 0.0f;
    const auto widthOf = [&](char16_t ch) {
        // Word spacing is added in pixels, before the division: a spacing of 3 at 1.5 pixels per
        // unit widens each character by 2 units.
        return (float(FontCache::GetAdvance(font, px, d_fontStyle, ch, d_text)) + spacing) / pixelsPerUnit;
    };
    ElementSegment* es = owner ? owner->elementSegment() : nullptr;
    if (es) {
        static thread_local std::vector<int> lens;
        lens.clear();
        es->Segment(d_text, lens);
        size_t at = 0;
        for (int len : lens) {
            // Segment lengths are not taken on trust: those of 0 or less are skipped and the last
            // is cut to the text left. For five characters, lengths 3, 0 and 4 give elements of 3
            // and 2 characters.
            if (len <= 0 || at >= d_text.size()) continue;
            const size_t n = std::min(size_t(len), d_text.size() - at);
            if (n == 1) {
                widths.push_back(Element::GetOrCreateByWidth(widthOf(d_text[at])));
            } else {
                Element* e = Element::GetOrCreateByList();
                for (size_t i = 0; i < n; ++i) e->widthList.push_back(widthOf(d_text[at + i]));
                e->ResetList();
                widths.push_back(e);
            }
            at += n;
        }
    } else {
        for (char16_t ch : d_text) widths.push_back(Element::GetOrCreateByWidth(widthOf(ch)));
    }
    for (const Element* e : widths) size += e->totalWidth;
}

// Replays the breaks of fill over the same d_widthList, so fill has to run first and the lines
// need their final top and width. Characters that sit side by side are gathered into one run,
// which is sent to the cache when a line ends or an obstacle interrupts it.
void TextNode::render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                      float offsetX, float offsetY) {
    if (!d_font || lines.empty() || d_widthList.empty()) return;
    yline = ClampLine(yline, lines);
    const Around* around = AroundOf(this);
    const float h = height;
    engine::Vector2 pt;
    float align = 0;
    size_t ci = 0, runStart = 0, runLen = 0;
    const auto lineStart = [&] {
        const Line* l = lines[size_t(yline)];
        // pt is where the current run begins, while x moves on with each element. The alignment is
        // worked out per line, from that line's own width.
        pt = {x + offsetX, offsetY + l->top};
        align = AlignedFormatting(owner, formatting, maxWidth, l->x, 0);
    };
    const auto flush = [&] {
        // The run's width is the distance x has moved since pt was set: with offsetX 5, a start at
        // x 10 and an end at x 40, pt.x is 15 and the width 30. pt is not moved here, so callers
        // set it before the next run.
        if (runLen > 0)
            cache.cacheText(lines[size_t(yline)], this, std::u16string_view(d_text).substr(runStart, runLen),
                            engine::Rect(pt.x + align, pt.y, x - pt.x + offsetX, h));
        runLen = 0;
    };
    const auto take = [&](float w, size_t chars) {
        if (runLen == 0) runStart = ci;
        runLen += chars;
        ci += chars;
        x += w;
    };
    // Ends the line; false when it was the last one (placement stays on it).
    const auto endLine = [&] {
        x = NextLineX;
        const bool moved = CanAdvance(yline, lines);
        if (moved) ++yline;
        lineStart();
        float ox = 0;
        // A probe one unit wide moves the line's start past an obstacle that covers it, and pt.x
        // follows so that the next run begins there.
        if (around && !around->isContain(x, pt.y, 1, h, ox)) {
            x = ox;
            pt.x = x + offsetX;
        }
        return moved;
    };
    lineStart();
    for (const Element* e : d_widthList) {
        const float w = e->totalWidth;
        const size_t chars = e->hasList ? e->widthList.size() : 1;
        // Each element stands for one character, or for as many as its width list holds. Stopping
        // here keeps the run inside d_text if the text is now shorter than when it was measured.
        if (ci + chars > d_text.size()) break;
        if (x + w > maxWidth && x != 0) {
            flush();
            endLine();
        }
        // Still too wide after the break, so a word is split between characters, as Add does in
        // fill.
        if (x + w > maxWidth) {
            if (e->hasList) {
                for (float cw : e->widthList) {
                    if (x != 0 && x + cw > maxWidth) {
                        flush();
                        endLine();
                    }
                    take(cw, 1);
                }
            } else {
                // An indented new line can be too narrow as well, and then a second break follows
                // as in fill. With maxWidth 100, NextLineX 10 and width 95, Next breaks once and
                // Add again, so yline has to move twice here too.
                if (x != 0) {
                    flush();
                    endLine();
                }
                take(w, 1);
            }
            continue;
        }
        float ox = 0;
        while (around && !around->isContain(x, pt.y, w, h, ox)) {
            // The run ends before the jump; otherwise its rectangle would stretch across the
            // obstacle.
            flush();
            x = ox;
            pt.x = x + offsetX;
            if (x + w > maxWidth) {
                flush();
                // On the last line there is nowhere lower to go, so the search stops and the
                // element is placed where x stands.
                if (!endLine()) break;
            }
        }
        take(w, chars);
    }
    flush();
    if (isNewLine()) endLine();
}

// Finds the place of one unbreakable box and leaves the drawing to OnRectRender, so derived nodes
// differ only in size and output.
void RectNode::render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                      float offsetX, float offsetY) {
    if (lines.empty()) return;
    yline = ClampLine(yline, lines);
    const float w = getWidth(), h = getHeight();
    if (x + w > maxWidth) {
        x = NextLineX;
        if (CanAdvance(yline, lines)) ++yline;
    }
    const Line* l = lines[size_t(yline)];
    float align = AlignedFormatting(owner, formatting, maxWidth, l->x, 0);
    float y = offsetY + l->top;
    engine::Rect rect(align + x + offsetX, y, w, h);
    if (const Around* around = AroundOf(this)) {
        float ox = 0;
        while (!around->isContain(rect.x, rect.y, w, h, ox)) {
            rect.x = ox;
            // The obstacle test works on the aligned and shifted rectangle, so both shifts come
            // off again to get x: ox 60 with align 10 and offsetX 5 gives 45.
            x = ox - align - offsetX;
            if (x + w > maxWidth) {
                if (!CanAdvance(yline, lines)) break;
                // The height of the line being left is added before yline moves on; after the
                // increment it would be the next line's height.
                y += lines[size_t(yline)]->y;
                ++yline;
                x = NextLineX;
                align = AlignedFormatting(owner, formatting, maxWidth, lines[size_t(yline)]->x, 0);
                rect = engine::Rect(align + x + offsetX, y, w, h);
            }
        }
    }
    OnRectRender(cache, lines[size_t(yline)], rect);
    x += w;
    if (isNewLine()) {
        x = 0;
        if (CanAdvance(yline, lines)) ++yline;
    }
}

void SpriteNode::OnRectRender(RenderCache& cache, Line* line, const engine::Rect& rect) {
    cache.cacheSprite(line, this, sprite.get(), rect);
}

void CartoonNode::OnRectRender(RenderCache& cache, Line* line, const engine::Rect& rect) {
    // The spacing that getWidth added is taken off again, half on each side: a space of 4 in a box
    // 30 wide draws 26 wide, 2 units in.
    const float space = cartoon ? cartoon->space : 0.0f;
    cache.cacheCartoon(line, this,
                       engine::Rect(rect.x + space / 2.0f, rect.y, rect.width - space, rect.height));
}

void ExternalNode::OnRectRender(RenderCache&, Line*, const engine::Rect& rect) {
    // The inner node is handed its rectangle directly, and nothing goes into the render cache.
    if (node) node->OnRender(rect);
}

void RectSpriteNode::render(float, RenderCache& cache, float&, int& yline, std::vector<Line*>& lines, float,
                            float) {
    if (lines.empty()) return;
    // The line only tells the cache where the sprite belongs. The position is the node's own
    // rectangle, and x and yline stay as they are for the nodes after it.
    cache.cacheSprite(lines[size_t(ClampLine(yline, lines))], this, sprite.get(), rect);
}

void LineNode::fill(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float pixelsPerUnit) {
    NextLineX = d_nextLineX * pixelsPerUnit;
    (void)maxWidth;
    if (Line::capReached || lines.empty()) return;
    // Without a font, or with a scaled size below one pixel, the height stays 0 and the new line
    // starts with none of its own.
    height = 0;
    const float scaled = float(fontSize) * pixelsPerUnit;
    if (font && scaled >= 1.0f) {
        const int32_t px = scaled > float(FontCache::kMaxSize) ? FontCache::kMaxSize : int32_t(scaled);
        height = float(FontCache::GetLineHeight(font.get(), px, fs)) / pixelsPerUnit;
    }
    Line* last = lines.back();
    last->x = pos.x;
    if (!Line::Push(lines, NextLineX, height)) return;
    pos.y += last->y;
    pos.x = NextLineX;
}

void LineNode::render(float, RenderCache&, float& x, int& yline, std::vector<Line*>& lines, float offsetX,
                      float) {
    if (lines.empty()) return;
    if (CanAdvance(yline, lines)) ++yline;
    x = offsetX;
}

void XSpaceNode::render(float maxWidth, RenderCache&, float& x, int& yline, std::vector<Line*>& lines, float,
                        float) {
    if (lines.empty()) return;
    yline = ClampLine(yline, lines);
    const float align = AlignedFormatting(owner, formatting, maxWidth, lines[size_t(yline)]->x, 0);
    // The alignment shift counts towards the limit, and a gap that would pass maxWidth ends the
    // line instead of moving x.
    if (x + d_offset + align > maxWidth) {
        x = NextLineX;
        if (CanAdvance(yline, lines)) ++yline;
    } else {
        x += d_offset;
    }
    if (isNewLine()) {
        x = NextLineX;
        if (CanAdvance(yline, lines)) ++yline;
    }
}

void YSpaceNode::render(float, RenderCache&, float& x, int& yline, std::vector<Line*>& lines, float offsetX,
                        float) {
    if (lines.empty() || !isNewLine()) return;
    if (CanAdvance(yline, lines)) ++yline;
    x = NextLineX + offsetX;
}

void SetPosNode::render(float maxWidth, RenderCache&, float& x, int&, std::vector<Line*>&, float, float) {
    // NodeBase::fill applies the same AlterX to its position, which keeps measured and drawn x in
    // step.
    AlterX(x, maxWidth);
}

}  // namespace ZEL

namespace ZEL {

// By default a node draws nothing and leaves x and yline untouched.
void NodeBase::render(float, RenderCache&, float&, int&, std::vector<Line*>&, float, float) {}

}  // namespace ZEL
