#pragma once
// Font metrics for rich-text layout, cached per font, size, style (and
// character). The key keeps every part in a field of its own, so fonts and
// sizes never share an entry.
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "engine/text/Font.h"

namespace ZEL {

class FontCache {
public:
    // Scaled sizes are measured and drawn at this many pixels at most.
    static constexpr int32_t kMaxSize = 512;
    // A scaled size below 1 places nothing; above kMaxSize it is kMaxSize.
    static int32_t ClampSize(int32_t size) noexcept { return size > kMaxSize ? kMaxSize : size; }

    static int32_t GetLineHeight(engine::Font* font, int32_t size, engine::FontStyle style);
    // The advance of `ch` (0 when the font lacks it); `text` is prepared when
    // the glyph is missing.
    static int32_t GetAdvance(engine::Font* font, int32_t size, engine::FontStyle style, char16_t ch,
                              std::u16string_view text);
    static void Clear();
    // Measurements asked of the font engine (cache misses), for tests.
    static int64_t generatorCalls;

private:
    struct Key {
        int32_t font;
        int32_t size;
        int32_t style;
        uint32_t ch;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept {
            uint64_t h = uint64_t(uint32_t(k.font)) * 0x9E3779B97F4A7C15ull;
            h ^= (uint64_t(uint32_t(k.size)) << 32 | uint32_t(k.style)) + 0x632BE59BD9B4E019ull + (h << 6) +
                 (h >> 2);
            h ^= uint64_t(k.ch) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            return size_t(h);
        }
    };
    static std::unordered_map<Key, int32_t, KeyHash>& LineHeights();
    static std::unordered_map<Key, int32_t, KeyHash>& Advances();
};

}  // namespace ZEL
