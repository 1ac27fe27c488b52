#pragma once
// Text layout: one line of glyphs after another, per UTF-16 code unit, by
// advance (no shaping, no kerning). The contract (coordinates, vertices,
// records, wrapping, overflow and best fit) is written down in
// docs/decisions/engine-ui.md, "Text layout"; in short:
// - every code unit but a line feed gives 4 vertices (top left, top right,
//   bottom right, bottom left); spaces and characters the font lacks give a
//   zero-width quad; units cut off by vertical truncation give none;
// - characters: one record per code unit plus one past the end (cursor at
//   the top of its line, width = advance); lines: start index, height, top y;
// - positions are in the extents' units, relative to the pivot, y up;
//   pixels are canvas units times scaleFactor.
// Rich-text tags are not interpreted.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/render/VertexHelper.h"
#include "engine/text/Font.h"

namespace engine {

enum class TextAnchor : int32_t {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8
};
enum class HorizontalWrapMode : int32_t { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode : int32_t { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
    Font* font = nullptr;
    Color color = Color::white();
    int32_t fontSize = 14;
    float lineSpacing = 1.0f;
    bool richText = true;  // kept for callers; tags are laid out as text
    float scaleFactor = 1.0f;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    bool alignByGeometry = false;
    bool resizeTextForBestFit = false;
    int32_t resizeTextMinSize = 10;
    int32_t resizeTextMaxSize = 40;
    bool updateBounds = false;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    Vector2 generationExtents;
    Vector2 pivot{0.5f, 0.5f};
    bool generateOutOfBounds = false;
};

struct UICharInfo {
    Vector2 cursorPos;
    float charWidth = 0;
};

struct UILineInfo {
    int32_t startCharIdx = 0;
    int32_t height = 0;  // pixels
    float topY = 0;
    float leading = 0;
};

class TextGenerator {
public:
    // Lays `text` (UTF-8) out; false when there is nothing to lay out with
    // (no font, size <= 0 after scaling).
    bool Populate(std::string_view text, const TextGenerationSettings& settings);
    bool PopulateUtf16(std::u16string_view text, const TextGenerationSettings& settings);

    // Width of the widest line without wrapping, and height of all lines
    // wrapped at the extents' width, in the extents' units.
    float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

    const std::vector<UIVertex>& verts() const noexcept { return verts_; }
    const std::vector<UICharInfo>& characters() const noexcept { return chars_; }
    // The character records, writable: a mesh step that moves glyphs after
    // layout (extra letter spacing) moves the caret positions with them.
    std::span<UICharInfo> mutableCharacters() noexcept { return chars_; }
    const std::vector<UILineInfo>& lines() const noexcept { return lines_; }
    int32_t vertexCount() const noexcept { return int32_t(verts_.size()); }
    int32_t characterCount() const noexcept { return int32_t(chars_.size()); }
    int32_t lineCount() const noexcept { return int32_t(lines_.size()); }
    // Code units shown (not cut off by vertical truncation).
    int32_t characterCountVisible() const noexcept { return visible_; }
    int32_t fontSizeUsedForBestFit() const noexcept { return bestFitSize_; }
    // The box of the laid-out glyph quads.
    Rect rectExtents() const noexcept { return extents_; }

    // Preferred sizes of the last Populate (before alignment), in units.
    float preferredWidth() const noexcept { return prefWidth_; }
    float preferredHeight() const noexcept { return prefHeight_; }

private:
    std::vector<UIVertex> verts_;
    std::vector<UICharInfo> chars_;
    std::vector<UILineInfo> lines_;
    int32_t visible_ = 0;
    int32_t bestFitSize_ = 0;
    Rect extents_;
    float prefWidth_ = 0, prefHeight_ = 0;
};

}  // namespace engine
