/*
 * Converts between UTF-8 and UTF-16, replacing what is ill-formed instead of failing.
 * NextCodePoint holds the UTF-8 checks, and the conversion to UTF-16, the length count and the
 * validity test all loop over it with a running position, so they agree on where a bad sequence
 * ends. AppendUtf8 encodes for the opposite direction. The loops finish because a decode that
 * starts before the end consumes at least one byte.
 */
#include "runtime/Utf16.h"

namespace rt {

char32_t NextCodePoint(std::string_view s, size_t& pos) {
    const size_t n = s.size();
    if (pos >= n) return ReplacementChar;
    const auto b = static_cast<unsigned char>(s[pos++]);
    if (b < 0x80) return b;
    int need;
    char32_t cp;
    // The range allowed for the next continuation byte. Only the second byte of a sequence may
    // have a narrower one, so E0 80 is refused at its second byte, and the loop below widens the
    // range again after that byte.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;  // no overlong forms
        else if (b == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return ReplacementChar;
    }
    for (int k = 0; k < need; ++k) {
        if (pos >= n) return ReplacementChar;
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c < lo || c > hi) return ReplacementChar;  // the byte starts the next sequence
        cp = (cp << 6) | (c & 0x3F);
        lo = 0x80;
        hi = 0xBF;
        ++pos;
    }
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = ReplacementChar;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for the whole result: a byte never yields more than one unit, and four bytes make at
    // most two.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = NextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its low ten bits
            // 0x200 give DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);  // an unpaired surrogate becomes U+FFFD
    }
    return out;
}

size_t Utf16Length(std::string_view utf8) {
    size_t units = 0, pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            ++units;
            continue;
        }
        // An ill-formed sequence counts as one unit, the size of the U+FFFD that replaces it.
        units += NextCodePoint(utf8, pos) >= 0x10000 ? 2 : 1;
    }
    return units;
}

bool IsValidUtf8(std::string_view utf8) {
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t start = pos;
        // A genuine U+FFFD decodes to the same value as an error, so the consumed bytes decide:
        // only EF BF BD passes.
        if (NextCodePoint(utf8, pos) == ReplacementChar &&
            utf8.substr(start, pos - start) != std::string_view("\xEF\xBF\xBD", 3))
            return false;
    }
    return true;
}

}  // namespace rt
