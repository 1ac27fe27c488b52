#pragma once
// UTF-8 <-> UTF-16 conversion. Ill-formed input never fails: each maximal
// ill-formed subsequence of UTF-8 (and each unpaired surrogate of UTF-16)
// becomes one U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

inline constexpr char32_t ReplacementChar = 0xFFFD;

// Decodes the code point at `pos` and moves `pos` past it (by at least one
// byte while pos < size). Ill-formed bytes give ReplacementChar; so does a
// position at or past the end, which stays where it is.
char32_t NextCodePoint(std::string_view utf8, size_t& pos);
// Appends the UTF-8 form of `cp`; surrogates and values past U+10FFFF become
// U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// The number of UTF-16 code units of Utf8ToUtf16(utf8), without converting.
size_t Utf16Length(std::string_view utf8);
bool IsValidUtf8(std::string_view utf8);

}  // namespace rt
