#pragma once
// One material per sprite texture for rich-text draws: a copy of the
// canvas default material with that texture, made on first request and
// made again when the kept one was destroyed.
#include <cstdint>
#include <unordered_map>

#include "engine/objects/Object.h"

namespace engine {
class Material;
class Texture;
}  // namespace engine

namespace ZEL {

class SpriteMaterial {
public:
    // None for no texture.
    static engine::Material* Get(engine::Texture* texture);
    static void Clear();

private:
    static std::unordered_map<int32_t, engine::Handle<engine::Material>>& Map();
};

}  // namespace ZEL
