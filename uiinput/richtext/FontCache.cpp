/*
 * Answers line height and advance queries from two maps, asking the font on a miss and storing the
 * answer until Clear.
 */
#include "uiinput/richtext/FontCache.h"

namespace ZEL {

int64_t FontCache::generatorCalls = 0;

std::unordered_map<FontCache::Key, int32_t, FontCache::KeyHash>& FontCache::LineHeights() {
    static auto* m = new std::unordered_map<Key, int32_t, KeyHash>;
    return *m;
}
std::unordered_map<FontCache::Key, int32_t, FontCache::KeyHash>& FontCache::Advances() {
    static auto* m = new std::unordered_map<Key, int32_t, KeyHash>;
    return *m;
}

int32_t FontCache::GetLineHeight(engine::Font* font, int32_t size, engine::FontStyle style) {
    if (!font || size < 1) return 0;
    // Clamped before the key is made, so sizes 600 and 900 share the entry for 512.
    size = ClampSize(size);
    const Key key{font->GetInstanceID(), size, int32_t(style), 0};
    auto& map = LineHeights();
    if (auto it = map.find(key); it != map.end()) return it->second;
    ++generatorCalls;
    const int32_t h = font->GetLineMetrics(size).lineHeight;
    map.emplace(key, h);
    return h;
}

int32_t FontCache::GetAdvance(engine::Font* font, int32_t size, engine::FontStyle style, char16_t ch,
                              std::u16string_view text) {
    if (!font || size < 1) return 0;
    size = ClampSize(size);
    const Key key{font->GetInstanceID(), size, int32_t(style), uint32_t(ch)};
    auto& map = Advances();
    if (auto it = map.find(key); it != map.end()) return it->second;
    ++generatorCalls;
    engine::CharacterInfo info;
    if (!font->GetCharacterInfo(ch, info, size, style)) {
        // The whole text is requested, not just ch, so its other characters are prepared by the
        // same call. If the glyph is still missing, the 0 is cached too and stays until Clear.
        font->RequestCharactersInTexture(text, size, style);
        if (!font->GetCharacterInfo(ch, info, size, style)) info.advance = 0;
    }
    map.emplace(key, info.advance);
    return info.advance;
}

// Needed when a font's metrics change under the same instance ID, as stored entries are not
// checked again. generatorCalls keeps its count.
void FontCache::Clear() {
    LineHeights().clear();
    Advances().clear();
}

}  // namespace ZEL
