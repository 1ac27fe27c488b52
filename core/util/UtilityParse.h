#pragma once
// Colours, vectors and rectangles as text.
//
// Hex colours are "RRGGBB" or "RRGGBBAA" from a start index (past any '#');
// a character that is not a hex digit counts as F, unreported. Offsets and
// lengths count UTF-16 code units.
//
// Lists are "{0},{1},..." with floats in their default text (up to 7
// significant digits), so ToColor(ToString(c)) gives c back to 7 digits. The
// readers split at ',' and parse the leading pieces with the runtime's float
// rules; a malformed number raises rt::FormatError and too few pieces raise
// std::out_of_range: the caller decides what a bad cell means.
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace Utility {

// '0'-'9' → 0-9, 'A'-'F' and 'a'-'f' → 10-15, anything else → 15.
int HexToDecimal(char16_t ch);

// ParseColor32 when 8 characters remain from `offset`, else ParseColor24 when
// 6 remain, else opaque white.
engine::Color ParseColor(std::string_view text, int offset);
// RRGGBBAA; each channel (16 × high + low) × 0.003921569. With fewer than 8
// characters from `offset` (or a negative offset) logs an error and gives
// opaque white.
engine::Color ParseColor32(std::string_view text, int offset);
// RRGGBB with alpha 1; fewer than 6 characters as above.
engine::Color ParseColor24(std::string_view text, int offset);

std::string ToString(const engine::Color& color);   // "r,g,b,a"
std::string ToString(const engine::Vector4& v);     // "x,y,z,w"
std::string ToString(const engine::Vector2& v);     // "x,y"
std::string ToRect(const engine::Rect& v);          // "x,y,width,height"

engine::Color ToColor(std::string_view cols);
engine::Vector4 ToVector4(std::string_view cols);
engine::Vector2 ToVector2(std::string_view cols);

inline bool Color32Equal(const engine::Color32& x, const engine::Color32& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

}  // namespace Utility
