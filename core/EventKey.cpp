/*
 * Turns a panel type name and a PanelEvent into one 64-bit key, with a hash of the name in the low
 * 32 bits. The hash is 32-bit FNV-1a over UTF-16 code units, so Decode first reads code points
 * from the UTF-8 text and Mix then folds in each unit. Nothing is stored between calls.
 */
#include "core/EventKey.h"

namespace BF {

namespace {

constexpr uint32_t kOffset = 2166136261u;
constexpr uint32_t kPrime = 16777619u;

inline void Mix(uint32_t& h, uint16_t unit) {
    // Low byte first, whatever the machine's byte order; the product wraps modulo 2^32.
    h = (h ^ (unit & 0xFFu)) * kPrime;
    h = (h ^ (unit >> 8)) * kPrime;
}

// Decodes one code point from UTF-8 at s[i], advancing i; a malformed or
// overlong sequence, a surrogate or a value past U+10FFFF gives U+FFFD and
// consumes one byte.
char32_t Decode(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t n;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // The last byte needed is s[i + n]: a lone C3 at the end has i + 1 == size and is replaced.
    if (i + n >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k <= n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // C0 80 decodes to 0, below its min of 0x80, so it is overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += n + 1;
    return cp;
}

}  // namespace

uint32_t EventKey::Hash(std::string_view text) {
    uint32_t h = kOffset;
    for (size_t i = 0; i < text.size();) {
        const char32_t cp = Decode(text, i);
        if (cp < 0x10000) {
            Mix(h, static_cast<uint16_t>(cp));
        } else {
            // U+1F600 gives v = 0xF600, hence the units 0xD83D and 0xDE00.
            const char32_t v = cp - 0x10000;
            Mix(h, static_cast<uint16_t>(0xD800 + (v >> 10)));
            Mix(h, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return h;
}

uint64_t EventKey::Create(PanelEvent pe, std::string_view panelType) {
    return static_cast<uint64_t>(Hash(panelType)) | (static_cast<uint64_t>(static_cast<uint32_t>(pe)) << 36);
}

}  // namespace BF
