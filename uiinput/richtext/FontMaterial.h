#pragma once
// One material per font for rich-text glyph draws: the built-in unlit UI
// text-detail shader with the font's atlas as its main texture, made on
// first request and made again when the kept one was destroyed.
#include <cstdint>
#include <unordered_map>

#include "engine/objects/Object.h"

namespace engine {
class Font;
class Material;
}  // namespace engine

namespace ZEL {

class FontMaterial {
public:
    // None for no font.
    static engine::Material* Get(engine::Font* font);
    static void Clear();

private:
    static std::unordered_map<int32_t, engine::Handle<engine::Material>>& Map();
};

}  // namespace ZEL
