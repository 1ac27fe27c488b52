/*
 * Draws a string as glyph quads and reports its preferred size to the layout. Settings are plain
 * fields that may be written directly, so each enabled text keeps a snapshot of them, and
 * PollChanges compares it once per layout step; the setters mark the text at once. One generator
 * builds the drawn vertices and another measures, so measuring leaves the drawn ones alone. A
 * stored atlas generation tells when the glyph positions of the last build are out of date.
 */
#include "engine/ui/layout/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/objects/RectTransform.h"
#include "engine/objects/ScratchVector.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/layout/LayoutRebuilder.h"

namespace engine {

namespace {
// Never destroyed: texts leave it when disabled, also during teardown.
std::vector<Handle<Text>>& EnabledTexts() {
    static auto* v = new std::vector<Handle<Text>>;
    return *v;
}
// Set once by the first text enabled; a single listener then serves all texts and is not removed.
bool g_listening = false;
}  // namespace

struct Text::Snapshot {
    std::string text;
    // Used only to compare addresses, never followed, so it may outlast the font.
    Font* font = nullptr;
    int32_t fontSize = 0;
    FontStyle fontStyle{};
    TextAnchor alignment{};
    float lineSpacing = 0;
    bool rich = false, geometry = false, bestFit = false;
    HorizontalWrapMode h{};
    VerticalWrapMode v{};
    int32_t minSize = 0, maxSize = 0;
    // The tuple holds references into this snapshot, so it must not outlive it.
    auto Tie() const {
        return std::tie(text, font, fontSize, fontStyle, alignment, lineSpacing, rich, geometry, bestFit, h, v, minSize,
                        maxSize);
    }
};

Text::Text() : seen_(std::make_unique<Snapshot>()) {}
// Defined here because seen_ can only delete a Snapshot where that type is complete.
Text::~Text() = default;

void Text::Remember() { *seen_ = Take(); }

Text::Snapshot Text::Take() const {
    Snapshot s;
    s.text = text;
    s.font = font.get();
    s.fontSize = fontSize;
    s.fontStyle = fontStyle;
    s.alignment = alignment;
    s.lineSpacing = lineSpacing;
    s.rich = supportRichText;
    s.geometry = alignByGeometry;
    s.bestFit = resizeTextForBestFit;
    s.h = horizontalOverflow;
    s.v = verticalOverflow;
    s.minSize = resizeTextMinSize;
    s.maxSize = resizeTextMaxSize;
    return s;
}

bool Text::ChangedSinceSeen() const {
    // Compared field by field: a NaN line spacing compares unequal to itself
    // and would rebuild every frame, so floats compare by bits.
    Snapshot now = Take();
    const Snapshot& s = *seen_;
    uint32_t a = 0, b = 0;
    std::memcpy(&a, &s.lineSpacing, 4);
    std::memcpy(&b, &now.lineSpacing, 4);
    if (a != b) return true;
    now.lineSpacing = s.lineSpacing;
    return now.Tie() != s.Tie();
}

void Text::Changed() {
    Remember();
    SetVerticesDirty();
    SetMaterialDirty();
    SetLayoutDirty();
}

void Text::PollChanges() {
    auto& texts = EnabledTexts();
    std::erase_if(texts, [](const Handle<Text>& h) { return !h; });
    // A copy, borrowed: a change may enable or disable texts meanwhile.
    ScratchVector<Handle<Text>> copyList;
    std::vector<Handle<Text>>& copy = *copyList;
    copy.assign(texts.begin(), texts.end());
    for (auto& h : copy) {
        Text* t = h.get();
        if (!t) continue;
        // A changed text is marked in full, so the atlas test matters only for unchanged ones. New
        // glyph positions do not alter the text's size, so marking the vertices is enough.
        if (t->ChangedSinceSeen()) t->Changed();
        else if (Font* f = t->activeFont(); f && f->atlasGeneration() != t->atlasGeneration_) t->SetVerticesDirty();
    }
}

void Text::OnEnable() {
    MaskableGraphic::OnEnable();
    LayoutRebuilder::EnsureInstalled();
    if (!g_listening) {
        g_listening = true;
        Font::textureRebuilt.AddListener([](Font* f) {
            for (auto& h : EnabledTexts()) {
                Text* t = h.get();
                // Nothing is marked while graphics are being rebuilt. A text passed over here
                // still holds the old atlas generation, so the next PollChanges marks it.
                if (t && t->activeFont() == f && !CanvasUpdateRegistry::IsRebuildingGraphics()) t->SetVerticesDirty();
            }
        });
    }
    EnabledTexts().emplace_back(this);
    // Fields written while the text was disabled become the starting point here, and do not count
    // as a later change.
    Remember();
    SetLayoutDirty();
}

void Text::OnDisable() {
    // Leaves the list before the base class runs, and clears out handles of destroyed texts on the
    // way.
    std::erase_if(EnabledTexts(), [this](const Handle<Text>& h) { return !h || h.get() == this; });
    MaskableGraphic::OnDisable();
    SetLayoutDirty();
}

void Text::SetText(std::string value) {
    if (value == text) return;
    text = std::move(value);
    Changed();
}
void Text::SetFont(Font* f) {
    if (f == font.get()) return;
    font = Handle<Font>(f);
    Changed();
}
// Unlike SetText and SetFont, this setter and those below mark the text even when the value stays
// the same.
void Text::SetFontSize(int32_t size) {
    fontSize = size;
    Changed();
}
void Text::SetFontStyle(FontStyle style) {
    fontStyle = style;
    Changed();
}
void Text::SetAlignment(TextAnchor a) {
    alignment = a;
    Changed();
}
void Text::SetLineSpacing(float v) {
    lineSpacing = v;
    Changed();
}
void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
    horizontalOverflow = m;
    Changed();
}
void Text::SetVerticalOverflow(VerticalWrapMode m) {
    verticalOverflow = m;
    Changed();
}
void Text::SetBestFit(bool on, int32_t minSize, int32_t maxSize) {
    resizeTextForBestFit = on;
    resizeTextMinSize = minSize;
    resizeTextMaxSize = maxSize;
    // One mark covers all three values, so no rebuild sees a mix of old and new limits.
    Changed();
}
void Text::SetAlignByGeometry(bool v) {
    alignByGeometry = v;
    Changed();
}

// Falls back to the built-in font when none is set or the set one is destroyed. Callers still
// check the result for null.
Font* Text::activeFont() const {
    if (Font* f = font.get()) return f;
    return Font::GetBuiltin();
}

float Text::pixelsPerUnit() const {
    Canvas* c = canvas();
    if (!c) return 1.0f;
    float f = c->scaleFactor();
    // A scale of 0, a negative one or a NaN becomes 1, while 2 stays 2.
    return std::isfinite(f) && f > 0 ? f : 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
    TextGenerationSettings s;
    s.font = activeFont();
    s.color = color();
    s.fontSize = fontSize;
    s.lineSpacing = lineSpacing;
    s.richText = supportRichText;
    s.scaleFactor = pixelsPerUnit();
    s.fontStyle = fontStyle;
    s.textAnchor = alignment;
    s.alignByGeometry = alignByGeometry;
    s.resizeTextForBestFit = resizeTextForBestFit;
    s.resizeTextMinSize = resizeTextMinSize;
    s.resizeTextMaxSize = resizeTextMaxSize;
    s.verticalOverflow = verticalOverflow;
    s.horizontalOverflow = horizontalOverflow;
    s.generationExtents = extents;
    if (RectTransform* r = rectTransform()) s.pivot = r->pivot();
    return s;
}

Texture* Text::mainTexture() const {
    Font* f = activeFont();
    if (f && f->atlasTexture()) return f->atlasTexture();
    return MaskableGraphic::mainTexture();
}

float Text::preferredWidth() const {
    return layoutGenerator_.GetPreferredWidth(text, GetGenerationSettings({0, 0}));
}

float Text::preferredHeight() const {
    float width = 0;
    // Uses the width the rect has now, so the height is right only after the horizontal pass has
    // set it.
    if (RectTransform* r = rectTransform()) width = r->rect().width;
    return layoutGenerator_.GetPreferredHeight(text, GetGenerationSettings({width, 0}));
}

void Text::NoteAtlasSeen() {
    // Takes the current atlas as seen without building anything, so PollChanges will not mark the
    // text for it.
    if (Font* f = activeFont()) atlasGeneration_ = f->atlasGeneration();
}

void Text::PopulateGenerator(Rect rc) {
    Font* f = activeFont();
    {
        // The glyphs this build asks for may grow the atlas: this text takes
        // the new corners now, the others on the next update.
        TextureRebuildHold hold;
        generator_.Populate(text, GetGenerationSettings({rc.width, rc.height}));
    }
    // Read after the build, since the build itself may grow the atlas. A number read earlier would
    // be stale, and the next poll would mark this text again.
    if (f) atlasGeneration_ = f->atlasGeneration();
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    RectTransform* r = rectTransform();
    if (!r) return;
    PopulateGenerator(r->rect());
    const auto& verts = generator_.verts();
    // Takes whole quads only: 10 vertices give two quads, and the last 2 are left out. Adding 3 to
    // i, instead of subtracting it from the unsigned size, keeps an empty list from wrapping
    // around.
    for (size_t i = 0; i + 3 < verts.size(); i += 4) vh.AddUIVertexQuad(std::span<const UIVertex>(&verts[i], 4));
}

}  // namespace engine
