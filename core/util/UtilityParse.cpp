/*
 * Reads colours and vectors from text and writes them back as comma lists. The hex readers turn
 * the text into UTF-16 units, check how many remain from the offset, and only then let FromHex
 * read digit pairs through Channel. The list readers share Floats, which fills a fixed array or
 * throws. So hex text that is too short yields opaque white, while a bad list raises an exception.
 */
#include "core/util/UtilityParse.h"

#include <stdexcept>

#include "core/log/Log.h"
#include "runtime/Format.h"
#include "runtime/Number.h"
#include "runtime/Utf16.h"

namespace {

// 1/255 to float precision: the pair "80" is 128 and becomes about 0.502.
constexpr float kByteToUnit = 0.003921569f;

bool IsAscii(std::string_view s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The text as UTF-16 code units; ASCII text is widened without decoding.
std::u16string Units(std::string_view text) {
    // Offsets count UTF-16 units, so other text has to be decoded first: "é" is two bytes but one
    // unit.
    if (!IsAscii(text)) return rt::Utf8ToUtf16(text);
    return std::u16string(text.begin(), text.end());
}

// Reads two units without a bounds check, so the caller must have tested Remaining. "1A" gives 1 *
// 16 + 10 = 26, about 0.102.
float Channel(const std::u16string& s, size_t at) {
    return static_cast<float>(Utility::HexToDecimal(s[at]) * 16 + Utility::HexToDecimal(s[at + 1])) * kByteToUnit;
}

// Units remaining from `offset`, or -1 for a negative offset.
long Remaining(const std::u16string& s, int offset) {
    // The size is made signed before the subtraction, so an offset past the end gives a negative
    // count and fails the callers' length tests.
    return offset < 0 ? -1 : static_cast<long>(s.size()) - offset;
}

// Needs 6 units from the offset, or 8 with alpha. In "#FF8000" with offset 1 the pairs start at 1,
// 3 and 5.
engine::Color FromHex(const std::u16string& s, int offset, bool withAlpha) {
    const size_t at = static_cast<size_t>(offset);
    return {Channel(s, at), Channel(s, at + 2), Channel(s, at + 4), withAlpha ? Channel(s, at + 6) : 1.0f};
}

engine::Color TooShort(std::string_view text, int offset, int digits) {
    Log::Error("ParseColor: {0} hex digits expected at {1} in \"{2}\"", digits, offset, text);
    return engine::Color::white();
}

// The first `n` comma-separated pieces of `cols` as floats.
template <size_t N>
void Floats(std::string_view cols, float (&out)[N]) {
    size_t start = 0;
    for (size_t i = 0; i < N; ++i) {
        // A start beyond the size means the pieces have run out. For "1,2" it goes 0, 2, 4, and 4
        // > 3 throws at the third number. After a trailing comma start equals the size, so an
        // empty piece still goes to the parser.
        if (start > cols.size()) throw std::out_of_range("Index was outside the bounds of the array.");
        const size_t at = cols.find(',', start);
        const std::string_view piece =
            cols.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (!rt::TryParseSingle(piece, out[i])) throw rt::FormatError("Input string was not in a correct format.");
        start = at == std::string_view::npos ? cols.size() + 1 : at + 1;
    }
}

}  // namespace

namespace Utility {

int HexToDecimal(char16_t ch) {
    if (ch >= u'0' && ch <= u'9') return ch - u'0';
    if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
    if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
    return 15;
}

// The longer form is tested first, because 8 units also satisfy the test for 6. With 7 left the
// seventh is ignored, and too few give white without a log entry.
engine::Color ParseColor(std::string_view text, int offset) {
    const std::u16string s = Units(text);
    const long left = Remaining(s, offset);
    if (left >= 8) return FromHex(s, offset, true);
    if (left >= 6) return FromHex(s, offset, false);
    return engine::Color::white();
}

engine::Color ParseColor32(std::string_view text, int offset) {
    const std::u16string s = Units(text);
    if (Remaining(s, offset) < 8) return TooShort(text, offset, 8);
    return FromHex(s, offset, true);
}

engine::Color ParseColor24(std::string_view text, int offset) {
    const std::u16string s = Units(text);
    // Units past the sixth are ignored, so the alpha of an eight-digit colour is dropped here.
    if (Remaining(s, offset) < 6) return TooShort(text, offset, 6);
    return FromHex(s, offset, false);
}

std::string ToString(const engine::Color& c) { return rt::Format("{0},{1},{2},{3}", c.r, c.g, c.b, c.a); }
std::string ToString(const engine::Vector4& v) { return rt::Format("{0},{1},{2},{3}", v.x, v.y, v.z, v.w); }
std::string ToString(const engine::Vector2& v) { return rt::Format("{0},{1}", v.x, v.y); }
std::string ToRect(const engine::Rect& v) { return rt::Format("{0},{1},{2},{3}", v.x, v.y, v.width, v.height); }

engine::Color ToColor(std::string_view cols) {
    // Can stay uninitialised because Floats either sets all four elements or throws before they
    // are used.
    float f[4];
    Floats(cols, f);
    return {f[0], f[1], f[2], f[3]};
}

engine::Vector4 ToVector4(std::string_view cols) {
    float f[4];
    Floats(cols, f);
    return {f[0], f[1], f[2], f[3]};
}

engine::Vector2 ToVector2(std::string_view cols) {
    float f[2];
    Floats(cols, f);
    return {f[0], f[1]};
}

}  // namespace Utility
