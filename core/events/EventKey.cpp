#include "core/events/EventKey.h"

namespace BF {

namespace {

constexpr uint32_t kOffset = 2166136261u;
constexpr uint32_t kPrime = 16777619u;

inline void Mix(uint32_t& h, uint16_t unit) {
    h = (h ^ (unit & 0xFFu)) * kPrime;
    h = (h ^ (unit >> 8)) * kPrime;
}

// Decodes one code point from UTF-8 at s[i] and moves i past it. Each maximal
// ill-formed subsequence (a bad lead byte, or a valid start cut short) gives
// one U+FFFD, so overlong forms, surrogates and values past U+10FFFF never
// decode.
char32_t Decode(std::string_view s, size_t& i) {
    constexpr char32_t kBad = 0xFFFD;
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    size_t n;
    char32_t cp;
    unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 2, cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 3, cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return kBad;
    }
    for (size_t k = 0; k < n; ++k, ++i) {
        if (i >= s.size()) return kBad;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < lo || b > hi) return kBad;  // the offending byte starts the next one
        lo = 0x80, hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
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
