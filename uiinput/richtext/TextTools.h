#pragma once
// The rich text's colour, number and font-name readers, beside the provider
// hooks and lookups of ZEL::Tools (resources/assets/ZELTools.h), which stand
// below the named colours these readers use. Texts are UTF-16 code units or
// UTF-8 bytes; both read the same since every character taken is ASCII.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "resources/assets/ZELTools.h"

namespace engine {
class Camera;
class Font;
class RectTransform;
class SceneObject;
}  // namespace engine

namespace ZEL {

class TextTools : public Tools {
public:
    // "0"-"9", "A"-"F", "a"-"f" give 0-15; every other character gives 15.
    static int HexToDecimal(char16_t ch) noexcept;
    static bool IsHexadecimal(char16_t ch) noexcept;

    // RRGGBB (alpha 1) and RRGGBBAA from `offset`; the caller checks the length.
    static engine::Color ParseColor24(std::u16string_view text, size_t offset) noexcept;
    static engine::Color ParseColor32(std::u16string_view text, size_t offset) noexcept;
    // White first; 8 or more characters from `offset` read RRGGBBAA, 6 or 7
    // RRGGBB, fewer fail (white and false).
    static bool ParseColor(std::u16string_view text, size_t offset, engine::Color& color) noexcept;
    static bool ParseColor(std::string_view text, size_t offset, engine::Color& color) noexcept;
    static engine::Color ParseColor(std::u16string_view text, size_t offset,
                                    const engine::Color& def) noexcept;

    // A colour written after the character at `pos`: "[name]" or up to 8
    // hexadecimal digits (fewer than 6 give `def`). Moves `pos` past what it read.
    static engine::Color ParserColorName(std::u16string_view text, size_t& pos, const engine::Color& def);
    // ParserColorName with the "]" search answered by `closeAt` (the first
    // "]" at or after pos + 2, or npos): the parser keeps it between calls.
    static engine::Color ParserColorName(std::u16string_view text, size_t& pos, const engine::Color& def,
                                         size_t closeAt);

    // The longest prefix of up to 10 units from `pos` that the font provider
    // knows (the registry's fonts without one); `pos` moves past it. None,
    // and `pos` unchanged, without a match.
    static engine::Font* ParserFontName(std::u16string_view text, size_t& pos);

    // Decimal parses; `def` for text that is no number, NaN, infinite or out of range.
    static int stringToInt(std::string_view text, int def) noexcept;
    static float stringToFloat(std::string_view text, float def) noexcept;
    static bool TryInt(std::string_view text, int& out) noexcept;
    static bool TryFloat(std::string_view text, float& out) noexcept;

    // The font by name from the provider, else the registry; never DefaultFont.
    static engine::Font* FindFontByName(const std::string& name);

    // Geometry of the label's draw objects.
    // Stretches `rect` over its parent, with the parent's pivot, moved by
    // `offset` (scale 1, no rotation): its local space is the parent's.
    static void UpdateRect(engine::RectTransform* rect, engine::Vector2 offset);
    // A UI child of `parent` at its origin with scale 1 on the parent's layer.
    static engine::SceneObject* AddChild(engine::SceneObject* parent, std::string name = "New Object");
    static void Destroy(engine::SceneObject* object);
    // A screen point as the rectangle's top-left-based local point (y down);
    // false when the point does not reach the rectangle's plane.
    static bool ScreenPointToWorldPointInRectangle(const engine::RectTransform* rect,
                                                   engine::Vector2 screenPoint, const engine::Camera* camera,
                                                   engine::Vector2& point);
    // A y between bottom-based and top-based coordinates for a height.
    static float LB2LT(float y, float height) noexcept { return height - y; }
    static float LT2LB(float y, float height) noexcept { return height - y; }
};

// Appends the UTF-8 form of UTF-16 units to `out` (cleared first).
void AssignUtf8(std::string& out, std::u16string_view units);

}  // namespace ZEL
