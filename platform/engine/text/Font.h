#pragma once
// Fonts as assets: a name and the font file's bytes (TrueType or OpenType),
// or a custom (bitmap) font's definition, with the metrics the text layout
// needs.
//
// Glyphs are asked for per (size, style): RequestCharactersInTexture renders
// the missing ones into the font's atlas texture (the main texture of the
// font's material); GetCharacterInfo then gives a glyph's advance, box and
// atlas corners. When the atlas has to grow, every glyph is placed again and
// textureRebuilt is raised once for the request (callers that build several
// requests in a row may hold it back with a TextureRebuildHold).
//
// Metrics come from FreeType for font files; a file FreeType cannot open is
// reported with its name and answered by the built-in font ("Arial.ttf":
// DejaVu Sans, with WenQuanYi Micro Hei for the characters it lacks). The
// fixed-metrics font (CreateFixed) has whole-pixel metrics that tests can
// compare exactly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Event.h"
#include "engine/objects/Object.h"

namespace engine {

class Material;
class Texture2D;
class FontFace;
struct FontAtlas;

enum class FontStyle : int32_t { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

// One glyph at one size and style, in pixels; y grows upwards from the baseline.
struct CharacterInfo {
    int32_t index = 0;  // the UTF-16 code unit (or code point) asked for
    int32_t size = 0;
    FontStyle style = FontStyle::Normal;
    int32_t advance = 0;
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    Vector2 uvBottomLeft, uvBottomRight, uvTopRight, uvTopLeft;
    int32_t glyphWidth() const noexcept { return maxX - minX; }
    int32_t glyphHeight() const noexcept { return maxY - minY; }
};

// Per-size line metrics in pixels.
struct FontLineMetrics {
    int32_t ascent = 0;   // above the baseline
    int32_t descent = 0;  // below the baseline (positive)
    int32_t lineHeight = 0;
};

class Font final : public Object {
public:
    // A font from its file bytes; `name` is its object name (the file name
    // without extension, for bundle assets).
    static Font* Create(std::string name, std::vector<uint8_t> bytes, bool custom = false);
    // The fixed-metrics font (see docs/decisions/engine-ui.md for its numbers).
    static Font* CreateFixed(std::string name = "Fixed");
    // The built-in "Arial.ttf", made once per world.
    static Font* GetBuiltin();
    // Every live font.
    static std::vector<Font*> GetLoadedFonts();

    ~Font() override;

    const std::vector<uint8_t>& bytes() const noexcept { return bytes_; }
    // A custom font: bytes hold its definition, not a font file.
    bool isCustom() const noexcept { return custom_; }
    // Whether the bytes start like a TrueType, OpenType or TrueType-collection file.
    bool isFontFile() const noexcept;
    // Whether the metrics come from the fixed font.
    bool isFixed() const noexcept;
    // False when the file could not be opened and the built-in font answers for it.
    bool opened() const noexcept;

    // Renders the characters of `chars` (UTF-16; surrogate pairs as one
    // code point) missing at this size and style. False for a size <= 0.
    bool RequestCharactersInTexture(std::u16string_view chars, int32_t size, FontStyle style = FontStyle::Normal);
    // Info of a character requested before; false when it was not requested
    // or the font lacks it.
    bool GetCharacterInfo(char32_t ch, CharacterInfo& info, int32_t size, FontStyle style = FontStyle::Normal) const;
    bool HasCharacter(char32_t ch) const;
    FontLineMetrics GetLineMetrics(int32_t size) const;

    Texture2D* atlasTexture() const;
    // Bytes the glyph atlas holds: its texture's pixel memory and its glyph table.
    size_t atlasBytes() const;
    // Counts the atlas rebuilds (a glyph's corners change only with it).
    uint32_t atlasGeneration() const noexcept { return generation_; }
    // The font's material, with the atlas as its main texture.
    Material* material() const;

    // Raised after an atlas rebuild, with the font.
    static Event<Font*> textureRebuilt;

private:
    friend class TextureRebuildHold;
    Font(std::string name, std::vector<uint8_t> bytes, bool custom);
    void OpenFace();
    FontFace* face() const;
    std::vector<uint8_t> bytes_;
    bool custom_;
    std::shared_ptr<FontFace> face_;  // may be the built-in's (fallback)
    std::unique_ptr<FontAtlas> atlas_;
    bool opened_ = true;
    uint32_t generation_ = 0;
};

// While one is alive, texture-rebuilt events are collected and raised once
// per rebuilt font when the last hold ends.
class TextureRebuildHold {
public:
    TextureRebuildHold();
    ~TextureRebuildHold();
    TextureRebuildHold(const TextureRebuildHold&) = delete;
    TextureRebuildHold& operator=(const TextureRebuildHold&) = delete;
};

// Metrics of one face, in pixels, by code point. Implemented by the
// FreeType face and the fixed face.
class FontFace {
public:
    virtual ~FontFace() = default;
    virtual bool HasGlyph(char32_t ch) const = 0;
    virtual FontLineMetrics LineMetrics(int32_t size) const = 0;
    // The glyph's advance and box; `coverage` (w*h bytes, top row first) when non-null.
    virtual bool Glyph(char32_t ch, int32_t size, FontStyle style, CharacterInfo& info,
                       std::vector<uint8_t>* coverage) = 0;
    virtual bool fixed() const { return false; }
};

// Opens a face over font-file bytes (kept alive by the face); null when
// FreeType cannot read them. `fallback` answers for missing glyphs.
std::shared_ptr<FontFace> OpenFreeTypeFace(std::vector<uint8_t> bytes, std::shared_ptr<FontFace> fallback = {});
std::shared_ptr<FontFace> MakeFixedFace();

}  // namespace engine
