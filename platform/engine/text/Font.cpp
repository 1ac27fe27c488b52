/*
 * Turns characters into measured glyphs and packs their coverage into one texture per font that
 * texts draw from. A request opens the font's face on first use, asks it for each new glyph, finds
 * the glyph a place in the atlas and writes its texels there; metrics and texture coordinates are
 * looked up afterwards. A full atlas grows or is emptied, which moves glyphs already handed out,
 * so the font raises its generation and then textureRebuilt, at once or when the last
 * TextureRebuildHold ends. Faces come from the font's bytes, the built-in files or fixed metrics
 * that need no texels.
 */
#include "engine/text/Font.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>

#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/objects/World.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {

Event<Font*> Font::textureRebuilt;

namespace {

constexpr int32_t kMaxAtlasSide = 4096;
constexpr int32_t kFirstAtlasSide = 256;
constexpr int32_t kMaxGlyphSize = 512;  // sizes above are clamped when rendering

// Never destroyed: fonts leave it from their destructors, which may run
// while the process's statics are torn down.
std::vector<Font*>& LoadedFonts() {
    static auto* fonts = new std::vector<Font*>;
    return *fonts;
}

int g_holds = 0;
std::vector<Handle<Font>>& HeldRebuilds() {
    static auto* fonts = new std::vector<Handle<Font>>;
    return *fonts;
}

void RaiseRebuilt(Font* f) {
    if (g_holds > 0) {
        auto& held = HeldRebuilds();
        // A font rebuilt several times under one hold is queued, and so announced, once.
        for (auto& h : held)
            if (h.get() == f) return;
        held.emplace_back(f);
        return;
    }
    Font::textureRebuilt.Invoke(f);
}

// A path that does not open gives an empty vector, which OpenFreeTypeFace turns into a null face.
std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x10000;
}

// Whole-pixel metrics: narrow advance round(size / 2), wide advance size,
// ascent round(0.8 size), descent size - ascent, line height size.
class FixedFace final : public FontFace {
public:
    bool HasGlyph(char32_t c) const override {
        return c >= 0x20 && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
    }
    FontLineMetrics LineMetrics(int32_t size) const override {
        FontLineMetrics m;
        if (size <= 0) return m;
        // Rounds in integers: size 16 gives ascent 133 / 10 = 13 and descent 3, so the two add up
        // to the line height.
        m.ascent = (size * 8 + 5) / 10;
        m.descent = size - m.ascent;
        m.lineHeight = size;
        return m;
    }
    // Fills in a box of the full advance by the line height and ignores the coverage argument,
    // since this face has nothing to render.
    bool Glyph(char32_t c, int32_t size, FontStyle style, CharacterInfo& info, std::vector<uint8_t>*) override {
        if (!HasGlyph(c) || size <= 0) return false;
        FontLineMetrics m = LineMetrics(size);
        info.index = int32_t(c);
        info.size = size;
        info.style = style;
        info.advance = IsWide(c) ? size : (size + 1) / 2;
        info.minX = 0;
        info.maxX = info.advance;
        info.minY = -m.descent;
        info.maxY = m.ascent;
        return true;
    }
    bool fixed() const override { return true; }
};

}  // namespace

// ---- FreeType face ----------------------------------------------------------
}  // namespace engine

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

namespace engine {
namespace {

// Started once and kept for the process; a failed start stays null, and OpenFreeTypeFace then
// refuses every font. It is not shut down, so faces destroyed late can still be released.
FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// A scalable font in memory, with an optional fallback for the characters it lacks. FreeType reads
// from bytes_ for as long as face_ is open, which holds because the destructor closes the face
// before the members go.
class FreeTypeFace final : public FontFace {
public:
    FreeTypeFace(std::vector<uint8_t> bytes, FT_Face face, std::shared_ptr<FontFace> fallback)
        : bytes_(std::move(bytes)), face_(face), fallback_(std::move(fallback)) {}
    ~FreeTypeFace() override { FT_Done_Face(face_); }

    bool HasGlyph(char32_t c) const override {
        return Own(c) || (fallback_ && fallback_->HasGlyph(c));
    }
    FontLineMetrics LineMetrics(int32_t size) const override {
        FontLineMetrics m;
        if (size <= 0) return m;
        size = std::min(size, kMaxGlyphSize);
        if (!SetSize(size)) return m;
        const FT_Size_Metrics& sm = face_->size->metrics;
        // FreeType gives these in 1/64 pixel, and adding 63 before the shift rounds up: an
        // ascender of 928 (14.5 px) gives 15. The descender is negative below the baseline, so its
        // sign is turned first.
        m.ascent = int32_t((sm.ascender + 63) >> 6);
        m.descent = int32_t((-sm.descender + 63) >> 6);
        m.lineHeight = std::max<int32_t>(int32_t((sm.height + 63) >> 6), m.ascent + m.descent);
        return m;
    }
    bool Glyph(char32_t c, int32_t size, FontStyle style, CharacterInfo& info, std::vector<uint8_t>* coverage) override {
        if (size <= 0) return false;
        if (!Own(c)) return fallback_ && fallback_->Glyph(c, size, style, info, coverage);
        int32_t px = std::min(size, kMaxGlyphSize);
        if (!SetSize(px)) return false;
        if (FT_Load_Char(face_, FT_ULong(c), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        bool bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
        bool italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
        // Slant and weight work on the outline, so they come before rendering turns it into a
        // bitmap; the box and advance are read after them and include their effect.
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (italic) FT_GlyphSlot_Oblique(slot);
            if (bold) FT_GlyphSlot_Embolden(slot);
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_Bitmap& bm = slot->bitmap;
        info.index = int32_t(c);
        info.size = size;
        info.style = style;
        // Rounds 1/64 pixels to the nearest whole: 544 (8.5 px) gives 576 >> 6 = 9.
        info.advance = int32_t((slot->advance.x + 32) >> 6);
        info.minX = slot->bitmap_left;
        info.maxX = slot->bitmap_left + int32_t(bm.width);
        info.maxY = slot->bitmap_top;
        info.minY = slot->bitmap_top - int32_t(bm.rows);
        // Copies row by row because the bitmap's pitch can differ from its width; the result is
        // packed tightly, top row first, as Blit expects.
        if (coverage) {
            coverage->assign(size_t(bm.width) * bm.rows, 0);
            for (unsigned y = 0; y < bm.rows; ++y)
                for (unsigned x = 0; x < bm.width; ++x)
                    (*coverage)[size_t(y) * bm.width + x] = bm.buffer[ptrdiff_t(y) * bm.pitch + x];
        }
        return true;
    }

private:
    bool Own(char32_t c) const { return c != 0 && FT_Get_Char_Index(face_, FT_ULong(c)) != 0; }
    bool SetSize(int32_t px) const {
        if (px == size_) return true;
        if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(px)) != 0) return false;
        size_ = px;
        return true;
    }
    std::vector<uint8_t> bytes_;
    FT_Face face_;
    std::shared_ptr<FontFace> fallback_;
    // The pixel size last set on face_, to skip setting it again; mutable because LineMetrics is
    // const.
    mutable int32_t size_ = 0;
};

// The built-in faces, read once per process.
std::shared_ptr<FontFace> BuiltinFace() {
    // The cjk face is opened first because the main one takes it as fallback. With either file
    // missing the other serves alone, and with both missing the fixed face does, so the result is
    // not null.
    static std::shared_ptr<FontFace> face = [] {
        std::shared_ptr<FontFace> cjk =
            OpenFreeTypeFace(ReadFile("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"));
        std::shared_ptr<FontFace> main =
            OpenFreeTypeFace(ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), cjk);
        if (!main) main = cjk;
        if (!main) {
            ReportError("Font: the built-in font files are missing; the fixed font stands in");
            main = MakeFixedFace();
        }
        return main;
    }();
    return face;
}

}  // namespace

// Null when the library did not start, the bytes are empty or unreadable, or the font holds only
// fixed bitmaps, which Glyph could not use as it loads outlines. Of a collection only the first
// font is opened.
std::shared_ptr<FontFace> OpenFreeTypeFace(std::vector<uint8_t> bytes, std::shared_ptr<FontFace> fallback) {
    FT_Library lib = Library();
    if (!lib || bytes.empty()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &face) != 0 || !face) return nullptr;
    if (!(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
        FT_Done_Face(face);
        return nullptr;
    }
    // The face reads the bytes in place: they move into the face with their
    // buffer unchanged.
    return std::make_shared<FreeTypeFace>(std::move(bytes), face, std::move(fallback));
}

std::shared_ptr<FontFace> MakeFixedFace() { return std::make_shared<FixedFace>(); }

// ---- the atlas --------------------------------------------------------------

// Glyph coverage lives once, in the atlas texture (an alpha texture: white
// with the coverage as alpha). When the glyphs are laid out again (a bigger
// atlas, or an emptied full one) each is rendered again from the face.
struct FontAtlas {
    struct Entry {
        CharacterInfo info;
        int32_t x = -1, y = -1;  // placement in the atlas; -1: none
        bool blank = false;      // did not fit: drawn without texels, tried again later
    };
    using Key = std::tuple<char32_t, int32_t, int32_t>;
    std::map<Key, Entry> glyphs;
    std::map<std::pair<char32_t, int32_t>, bool> missing;  // (char, size) the face lacks
    Handle<Texture2D> texture;
    Handle<Material> material;
    int32_t width = kFirstAtlasSide, height = kFirstAtlasSide;
    // The next free texel of the current row, and the tallest glyph in that row so far; starting
    // at 1 keeps a one-texel border.
    int32_t penX = 1, penY = 1, shelf = 0;
    // True when the face has metrics only: glyphs are not placed and the texture is a 4 x 4 white
    // square.
    bool fixed = false;
    int32_t emptiedFrame = -1;  // the frame of the last emptying of a full atlas
    bool reportedTooBig = false, reportedFullFrame = false;  // each reported once for the font's life

    // Creates the texture while there is none, at the current atlas size, and renders the glyphs
    // already placed into it, so a lost texture comes back complete.
    Texture2D* Texture(const std::string& name, FontFace* face) {
        if (!texture) {
            texture = Handle<Texture2D>(
                Texture2D::Create(fixed ? 4 : width, fixed ? 4 : height,
                                  fixed ? TextureFormat::RGBA32 : TextureFormat::Alpha8, name + " Texture"));
            if (Texture2D* t = texture.get()) {
                if (fixed)
                    t->SetPixels32(std::vector<Color32>(16, Color32(255, 255, 255, 255)));
                else
                    for (auto& [k, e] : glyphs) Render(t, face, k, e);
                t->Apply();
            }
        }
        return texture.get();
    }
    void Reset() {
        penX = penY = 1;
        shelf = 0;
    }
    // Fills rows from left to right with a one-texel gap, which keeps texture filtering from
    // mixing neighbours. In a 256-wide atlas a 10-wide glyph at penX 245 still fits (245 + 11 =
    // 256); at 246 it opens a new row.
    bool Place(Entry& e) {
        int32_t w = e.info.glyphWidth(), h = e.info.glyphHeight();
        // A glyph without texels, such as a space, needs no room but must not keep x = -1, which
        // would mark it as unplaced.
        if (w <= 0 || h <= 0) {
            e.x = e.y = 0;
            return true;
        }
        if (w + 2 > width || h + 2 > height) return false;
        if (penX + w + 1 > width) {
            penX = 1;
            penY += shelf + 1;
            shelf = 0;
        }
        if (penY + h + 1 > height) return false;
        e.x = penX;
        e.y = penY;
        penX += w + 1;
        shelf = std::max(shelf, h);
        return true;
    }
    void SetUv(Entry& e) const {
        CharacterInfo& i = e.info;
        // Must come first: glyphs of a fixed face are not placed, so their x stays -1, yet they
        // have to sample the middle of the white square.
        if (fixed) {
            i.uvBottomLeft = i.uvBottomRight = i.uvTopRight = i.uvTopLeft = Vector2{0.5f, 0.5f};
            return;
        }
        if (e.x < 0) {
            i.uvBottomLeft = i.uvBottomRight = i.uvTopRight = i.uvTopLeft = Vector2{0, 0};
            return;
        }
        // Texture rows go up from v = 0; the glyph's top row is stored at the top.
        float u0 = float(e.x) / float(width), u1 = float(e.x + i.glyphWidth()) / float(width);
        float v0 = float(e.y) / float(height), v1 = float(e.y + i.glyphHeight()) / float(height);
        i.uvBottomLeft = {u0, v0};
        i.uvBottomRight = {u1, v0};
        i.uvTopRight = {u1, v1};
        i.uvTopLeft = {u0, v1};
    }
    // Writes a glyph's coverage (w*h, top row first) at its place, where
    // drawing reads it too: the texture keeps one copy of its bytes.
    static void Blit(Texture2D* t, const Entry& e, const std::vector<uint8_t>& coverage) {
        int32_t w = e.info.glyphWidth(), h = e.info.glyphHeight();
        if (e.x < 0 || w <= 0 || h <= 0 || coverage.size() != size_t(w) * size_t(h)) return;
        std::vector<uint8_t> rows(coverage.size());
        // Turns the rows over, since the texture counts them from the bottom: with h = 3, row 0
        // takes coverage row 2.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(rows.data() + size_t(y) * size_t(w), coverage.data() + size_t(h - 1 - y) * size_t(w),
                        size_t(w));
        t->SetPixelsAlpha8(e.x, e.y, w, h, rows, /*apply*/ true);
    }
    // Renders a placed glyph again from the face into the texture.
    static void Render(Texture2D* t, FontFace* face, const Key& k, const Entry& e) {
        if (!t || !face || e.x < 0 || e.info.glyphWidth() <= 0 || e.info.glyphHeight() <= 0) return;
        CharacterInfo info;
        std::vector<uint8_t> coverage;
        if (face->Glyph(std::get<0>(k), std::get<1>(k), FontStyle(std::get<2>(k)), info, &coverage))
            Blit(t, e, coverage);
    }
    // Places every glyph again in a bigger atlas; false when the biggest is full.
    bool Grow() {
        for (;;) {
            if (width >= kMaxAtlasSide && height >= kMaxAtlasSide) return false;
            // Widens first, then heightens: 256 x 256, 512 x 256, 512 x 512, and so on up to the
            // largest side.
            if (width <= height) width *= 2;
            else height *= 2;
            Reset();
            bool all = true;
            for (auto& [k, e] : glyphs) {
                e.x = e.y = -1;
                if (!e.blank && !Place(e)) all = false;
            }
            if (all) break;
        }
        // Done only now, because the coordinates are fractions of the final width and height.
        for (auto& [k, e] : glyphs) SetUv(e);
        return true;
    }
};

// ---- Font -------------------------------------------------------------------

Font::Font(std::string name, std::vector<uint8_t> bytes, bool custom)
    : Object(std::move(name)), bytes_(std::move(bytes)), custom_(custom), atlas_(std::make_unique<FontAtlas>()) {
    LoadedFonts().push_back(this);
}

Font::~Font() {
    auto& v = LoadedFonts();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

Font* Font::Create(std::string name, std::vector<uint8_t> bytes, bool custom) {
    std::unique_ptr<Font> f(new Font(std::move(name), std::move(bytes), custom));
    f->SetRuntimeTypeGetter(&rt::TypeOf<Font>);
    return static_cast<Font*>(detail::World::Get().AdoptObject(std::move(f)));
}

Font* Font::CreateFixed(std::string name) {
    Font* f = Create(std::move(name), {});
    // Setting the face here makes OpenFace return at once, so the atlas flag has to be set by hand
    // too.
    f->face_ = MakeFixedFace();
    f->atlas_->fixed = true;
    return f;
}

Font* Font::GetBuiltin() {
    static Handle<Font> builtin;
    if (!builtin) {
        Font* f = Create("Arial", {});
        f->face_ = BuiltinFace();
        f->atlas_->fixed = f->face_->fixed();
        builtin = Handle<Font>(f);
    }
    return builtin.get();
}

std::vector<Font*> Font::GetLoadedFonts() {
    std::vector<Font*> out;
    for (Font* f : LoadedFonts())
        if (engine::IsAlive(f)) out.push_back(f);
    return out;
}

bool Font::isFontFile() const noexcept {
    if (bytes_.size() < 4) return false;
    static const uint8_t trueType[4] = {0x00, 0x01, 0x00, 0x00};
    const void* p = bytes_.data();
    return std::memcmp(p, trueType, 4) == 0 || std::memcmp(p, "OTTO", 4) == 0 || std::memcmp(p, "true", 4) == 0 ||
           std::memcmp(p, "ttcf", 4) == 0;
}

// Runs its body once, since face_ is set on each path, so a failure is reported once per font.
// Custom fonts and fonts without bytes go straight to the built-in face. The bytes are passed as a
// copy and stay in bytes_ for isFontFile.
void Font::OpenFace() {
    if (face_) return;
    if (!bytes_.empty() && !custom_) face_ = OpenFreeTypeFace(bytes_, BuiltinFace());
    if (!face_) {
        opened_ = false;
        ReportError("Font '{0}' could not be opened; the built-in font stands in", name());
        face_ = BuiltinFace();
    }
    atlas_->fixed = face_->fixed();
}

FontFace* Font::face() const {
    const_cast<Font*>(this)->OpenFace();
    return face_.get();
}

bool Font::isFixed() const noexcept { return face()->fixed(); }
bool Font::opened() const noexcept {
    // Only OpenFace settles opened_, so the face is opened before the flag is read.
    face();
    return opened_;
}

bool Font::RequestCharactersInTexture(std::u16string_view chars, int32_t size, FontStyle style) {
    if (size <= 0) return false;
    // The face comes before the texture, because opening it sets the fixed flag that picks the
    // texture's size and format.
    FontFace* f = face();
    FontAtlas& a = *atlas_;
    Texture2D* tex = a.Texture(name(), f);
    // relaid: every placed glyph moved (a bigger atlas, or the full one
    // emptied) and the texture is rendered again as a whole.
    bool relaid = false, added = false, emptied = false, tooBig = false;
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone
            // half goes through as it is.
            c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        }
        FontAtlas::Key key{c, size, int32_t(style)};
        auto found = a.glyphs.find(key);
        // Blank glyphs are tried again; a missing character is skipped for every style of that
        // size.
        if ((found != a.glyphs.end() && !found->second.blank) || a.missing.count({c, size})) continue;
        FontAtlas::Entry e;
        std::vector<uint8_t> coverage;
        if (!f->Glyph(c, size, style, e.info, a.fixed ? nullptr : &coverage)) {
            a.missing[{c, size}] = true;
            continue;
        }
        if (!a.fixed && !a.Place(e)) {
            if (a.Grow()) relaid = true;
            if (!a.Place(e)) {
                if (!emptied && a.emptiedFrame != Time::frameCount()) {
                    // The biggest atlas is full: it starts again from this
                    // request's glyphs; texts hear of the rebuild, remesh and
                    // ask again for the glyphs they show. Once a frame, so
                    // texts that cannot all fit do not empty it in turns.
                    a.glyphs.clear();
                    a.Reset();
                    a.emptiedFrame = Time::frameCount();
                    emptied = relaid = true;
                    // The continue steps i from its largest value round to 0.
                    i = size_t(-1);  // this request again from its start
                    continue;
                }
                e.x = e.y = -1;
                e.blank = true;
                tooBig = true;
            }
        }
        a.SetUv(e);
        auto& stored = a.glyphs.insert_or_assign(key, std::move(e)).first->second;
        // Once glyphs have moved, the texture still has its old size and contents, so writing
        // waits for the full render below.
        if (!relaid && tex && !a.fixed) FontAtlas::Blit(tex, stored, coverage);
        added = true;
    }
    // Short of room after emptying means this request is too much by itself; short without
    // emptying means an earlier request used up this frame's one emptying.
    if (tooBig) {
        if (emptied && !a.reportedTooBig) {
            a.reportedTooBig = true;
            ReportError(
                "Font '{0}': one request's glyphs at size {1} do not fit the largest atlas ({2} x {3}); "
                "those left over draw blank",
                name(), size, a.width, a.height);
        } else if (!emptied && !a.reportedFullFrame) {
            a.reportedFullFrame = true;
            ReportError(
                "Font '{0}': the atlas ({1} x {2}) is full for this frame's texts; glyphs left over draw "
                "blank until it is rebuilt",
                name(), a.width, a.height);
        }
    }
    if (relaid && tex && !a.fixed) {
        tex->Reinitialize(a.width, a.height);
        for (auto& [k, e] : a.glyphs) FontAtlas::Render(tex, f, k, e);
    }
    if ((added || relaid) && tex && !a.fixed) tex->Apply();
    // Comes last, when texture and glyphs agree again, because listeners may request characters
    // from within the event. The generation rises at once even if the event is held.
    if (relaid) {
        ++generation_;
        RaiseRebuilt(this);
    }
    return true;
}

// Reads only what RequestCharactersInTexture has stored and renders nothing; a blank glyph still
// answers true.
bool Font::GetCharacterInfo(char32_t ch, CharacterInfo& info, int32_t size, FontStyle style) const {
    auto it = atlas_->glyphs.find({ch, size, int32_t(style)});
    if (it == atlas_->glyphs.end()) return false;
    info = it->second.info;
    return true;
}

bool Font::HasCharacter(char32_t ch) const { return face()->HasGlyph(ch); }

FontLineMetrics Font::GetLineMetrics(int32_t size) const { return face()->LineMetrics(size); }

size_t Font::atlasBytes() const {
    const FontAtlas& a = *atlas_;
    // A map node: the value and a tree node's three links and colour.
    constexpr size_t kNode = 4 * sizeof(void*);
    size_t n = a.glyphs.size() * (sizeof(decltype(a.glyphs)::value_type) + kNode) +
               a.missing.size() * (sizeof(decltype(a.missing)::value_type) + kNode);
    if (const Texture2D* t = a.texture.get()) n += t->pixelBytes();
    return n;
}

Texture2D* Font::atlasTexture() const {
    return atlas_->Texture(name(), face());
}

Material* Font::material() const {
    if (!atlas_->material) {
        atlas_->material = Handle<Material>(Material::Create(Shader::Find("UI/Default"), name() + " Material"));
    }
    Material* m = atlas_->material.get();
    // The texture may have been created anew since the material was made, so the link is checked
    // on each call.
    if (m && m->mainTexture() != atlasTexture()) m->mainTexture(atlasTexture());
    return m;
}

TextureRebuildHold::TextureRebuildHold() { ++g_holds; }
TextureRebuildHold::~TextureRebuildHold() {
    // Holds nest; only the last one to end announces the fonts.
    if (--g_holds > 0) return;
    std::vector<Handle<Font>> held;
    // Taking the list first leaves an empty one for rebuilds that listeners set off under a hold
    // of their own, so the vector in this loop does not change while it is walked.
    held.swap(HeldRebuilds());
    for (auto& h : held)
        if (Font* f = h.get()) Font::textureRebuilt.Invoke(f);
}

}  // namespace engine
