/*
 * Builds the mesh of a UI text with extra room between its characters, or leaves it to the base
 * class when no spacing applies. The generator's quads are copied as pixels, grouped into lines,
 * shifted by alignment and sent on in canvas units. Those copies sit in one buffer shared by every
 * text, so a build must finish before the next begins. Enabled texts also keep themselves in a
 * list, through which a change in the font spacing table marks the texts that depend on it for
 * rebuilding.
 */
#include "uiinput/richtext/TextEx.h"

#include <algorithm>
#include <cmath>

#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/canvas/Canvas.h"
#include "runtime/Registry.h"
#include "runtime/Utf16.h"

namespace BF {

std::function<float(engine::Font*)> TextEx::WorldSpacingByFont;

std::vector<TextEx*>& TextEx::Actives() {
    static auto* list = new std::vector<TextEx*>;
    return *list;
}

TextEx::Verts& TextEx::s_verts() {
    static auto* v = new Verts;
    return *v;
}

std::array<engine::UIVertex, 4>& TextEx::Verts::Temps() {
    static std::array<engine::UIVertex, 4> temps{};
    return temps;
}

TextEx::Verts::~Verts() {
    Clear();
}

void TextEx::Verts::Clear() {
    // Each line goes back to the pool by move, which leaves null pointers for the clear below to
    // drop. The vertices stay in place; count alone tells how many are valid.
    for (auto& l : lineInfos) Buff<LineInfo>::Free(std::move(l));
    lineInfos.clear();
    count = 0;
}

void TextEx::Verts::Set(std::span<const engine::UIVertex> src, float toPixels) {
    Clear();
    allFinite = true;
    // The division drops an incomplete quad at the end of the source.
    const size_t quads = src.size() / 4;
    if (verts.size() < quads * 4) verts.resize(quads * 4);
    LineInfo* line = nullptr;
    float lineBottom = 0;
    for (size_t q = 0; q < quads; ++q) {
        const engine::UIVertex* v = &src[q * 4];
        if (v[0].position.x == v[2].position.x) continue;  // a space or a missing glyph
        const float top = v[0].position.y * toPixels;
        const float bottom = v[2].position.y * toPixels;
        // Compared with the quad that opened the line, not the last one added. If that quad's
        // bottom is 0, one with top 3 and bottom -17 opens a new line, while one with top 12 and
        // bottom -6 stays, as its top is above 5.
        if (!line || (top <= lineBottom + 5.0f && bottom <= lineBottom - 5.0f)) {
            lineInfos.push_back(Buff<LineInfo>::Get());
            line = lineInfos.back().get();
            // Counts kept quads only, so it is an index into verts and not into the generator's
            // quads.
            line->startCharIdx = count / 4;
            line->count = 0;
            lineBottom = bottom;
        }
        for (int k = 0; k < 4; ++k) {
            engine::UIVertex& d = verts[size_t(count) + size_t(k)];
            d = v[k];
            d.position.x *= toPixels;
            d.position.y *= toPixels;
            d.position.z *= toPixels;
            allFinite = allFinite && std::isfinite(d.position.x) && std::isfinite(d.position.y) &&
                        std::isfinite(d.position.z);
        }
        count += 4;
        ++line->count;
    }
}

float TextEx::GetWordSpacingByFont(engine::Font* f) const {
    if (wordSpacing == -1 && WorldSpacingByFont) return WorldSpacingByFont(f);
    return wordSpacing;
}

void TextEx::OnFontWordSpaceing(engine::Font* f) {
    // Works on a copy, so a text enabled or disabled during the marking cannot upset the loop.
    const std::vector<TextEx*> texts = Actives();
    for (TextEx* t : texts)
        if (t->font.get() == f && t->wordSpacing == -1) t->SetAllDirty();
}

void TextEx::OnEnable() {
    engine::Text::OnEnable();
    auto& list = Actives();
    // Enabling twice without a disable between adds no second entry.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void TextEx::OnDisable() {
    std::erase(Actives(), this);
    engine::Text::OnDisable();
}

float TextEx::canvasPixelsPerUnit() const {
    engine::Canvas* c = canvas();
    return c ? c->scaleFactor() : 1.0f;
}

float TextEx::preferredWidth() const {
    const float width = engine::Text::preferredWidth();
    const float spacing = GetWordSpacingByFont(font.get());
    if (spacing == 0 || !std::isfinite(spacing) || !font.get()) return width;
    const float ppu = canvasPixelsPerUnit();
    // Written as a negated comparison so that NaN is refused too.
    if (!(ppu > 0) || !std::isfinite(ppu)) return width;
    // Characters (UTF-16 units) of the longest line between line feeds.
    size_t longest = 0;
    std::string_view rest = text;
    while (true) {
        const size_t nl = rest.find('\n');
        // When no line feed is left, nl is npos and the substring is the whole rest.
        longest = std::max(longest, rt::Utf16Length(rest.substr(0, nl)));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    if (longest < 2) return width;
    // With "ab" and "abcd" as lines the longest has 4 characters and so 3 gaps: a spacing of 6 at
    // 2 pixels per unit adds 9.
    const float sum = width + spacing / ppu * float(longest - 1);
    return std::isfinite(sum) ? sum : width;
}

void TextEx::OnPopulateMesh(engine::VertexHelper& vh) {
    if (!PopulateSpaced(vh, wordSpacingUsed(), canvasPixelsPerUnit())) engine::Text::OnPopulateMesh(vh);
}

bool TextEx::PopulateSpaced(engine::VertexHelper& vh, float spacing, float ppu) {
    if (spacing == 0 || !std::isfinite(spacing) || !font.get()) return false;
    // A canvas not yet scaled would divide by zero: the ordinary mesh.
    if (!(ppu > 0) || !std::isfinite(ppu)) return false;
    engine::RectTransform* r = rectTransform();
    if (!r) return false;
    // From here on the mesh is built in this method: each path below returns true, so the base
    // class does not fill the helper again.
    vh.Clear();
    PopulateGenerator(r->rect());
    engine::TextGenerator& gen = meshGenerator();
    Verts& v = s_verts();
    v.Set(gen.verts(), ppu);
    const float sp = spacing / ppu;
    const float unitsPerPixel = 1.0f / ppu;
    const int32_t quads = v.count / 4;
    // A shift or a pixel position that overflows (a huge spacing, a huge
    // scale) is not drawn spaced: the glyphs stay where the generator put them.
    if (!v.allFinite || !std::isfinite(sp * float(quads) * unitsPerPixel) ||
        !std::isfinite(sp * float(quads) * ppu)) {
        // The quads go out as the generator made them, without the shift or the pixel snapping
        // below.
        v.Clear();
        const auto& gv = gen.verts();
        for (size_t i = 0; i + 3 < gv.size(); i += 4)
            vh.AddUIVertexQuad(std::span<const engine::UIVertex>(&gv[i], 4));
        return true;
    }

    // The remainder picks the column: an alignment value of 4 gives 1, the centre.
    const int32_t align = static_cast<int32_t>(alignment) % 3;  // 0 left, 1 centre, 2 right
    const bool single = v.lineInfos.size() == 1;
    for (const auto& line : v.lineInfos) {
        const int32_t n = line->count;
        // Nothing is lost by skipping: the centre shift of a single glyph is 0.
        if (align == 1 && !single && n <= 1) continue;
        // For three glyphs and sp 2 the shifts are 0, 2, 4 on the left, -2, 0, 2 in the centre and
        // -4, -2, 0 on the right. The first glyph, the middle of the line or the last glyph stays
        // put.
        for (int32_t i = 0; i < n; ++i) {
            float dx = 0;
            if (align == 0)
                dx = float(i) * sp;
            else if (align == 1)
                dx = float(i) * sp + sp * float(1 - n) / 2.0f;
            else
                dx = -float(n - 1 - i) * sp;
            engine::UIVertex* q = &v.verts[size_t(line->startCharIdx + i) * 4];
            for (int k = 0; k < 4; ++k) q[k].position.x += dx;
        }
    }
    if (single && align != 1) {
        // The caret positions of a single line move with their glyphs.
        std::span<engine::UICharInfo> chars = gen.mutableCharacters();
        const int32_t count = int32_t(chars.size());
        // Carets are in canvas units while the quads are still in pixels, hence the separate step.
        const float step = sp * unitsPerPixel;
        if (align == 0 && count >= 2) {
            // With four entries the carets move by 0, 1, 2 and 2 steps: the final entry takes the
            // same shift as the one before it.
            for (int32_t i = 1; i <= count - 2; ++i) chars[size_t(i)].cursorPos.x += float(i) * step;
            chars[size_t(count - 1)].cursorPos.x += float(count - 2) * step;
        } else if (align == 2) {
            // With four entries the first three move left by 2, 1 and 0 steps, and the final one
            // stays.
            for (int32_t i = count - 2; i >= 0; --i)
                chars[size_t(i)].cursorPos.x -= float(count - 2 - i) * step;
        }
    }

    engine::Vector2 offset{0, 0};
    if (v.count > 0) {
        const engine::Vector2 first{v.verts[0].position.x * unitsPerPixel,
                                    v.verts[0].position.y * unitsPerPixel};
        // One rounding offset is taken from the first vertex and applied to all quads, so the gaps
        // between glyphs are not rounded one by one.
        const engine::Vector2 snapped = PixelAdjustPoint(first);
        offset = {snapped.x - first.x, snapped.y - first.y};
        if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) offset = {0, 0};
    }
    for (int32_t q = 0; q < quads; ++q) {
        for (int k = 0; k < 4; ++k) {
            engine::UIVertex& t = m_TempVerts[size_t(k)];
            t = v.verts[size_t(q) * 4 + size_t(k)];
            t.position.x = t.position.x * unitsPerPixel + offset.x;
            t.position.y = t.position.y * unitsPerPixel + offset.y;
            t.position.z *= unitsPerPixel;
        }
        vh.AddUIVertexQuad(m_TempVerts);
    }
    return true;
}

}  // namespace BF

// The two lambdas unwrap the font handle, because the C++ methods take a plain pointer.
DURU_REGISTER_TYPES(RegisterTextEx) {
    engine::ComponentClass<BF::TextEx>(m, "BF.TextEx")
        .Base<engine::Text>()
        .Field("wordSpacing", &BF::TextEx::wordSpacing)
        .Method(
            "GetWordSpacingByFont",
            +[](BF::TextEx& t, engine::Handle<engine::Font> f) { return t.GetWordSpacingByFont(f.get()); })
        .StaticMethod(
            "OnFontWordSpaceing",
            +[](engine::Handle<engine::Font> f) { BF::TextEx::OnFontWordSpaceing(f.get()); });
}
