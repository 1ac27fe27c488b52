#pragma once
// Writes the "atlasinfo" table that SpriteAtlasInfo and SpritesLoad read:
// every text once in a string table (in order of first use), then the
// atlases, the assets that need atlases and the sprites with their sizes.
// Used by the bundle tools and by tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace BF {

class AtlasInfoWriter {
public:
    struct Sprite {
        std::string assetPath;
        int32_t width = 0;
        int32_t height = 0;
    };
    // Atlas asset path -> the asset paths of the sprites packed in it.
    std::vector<std::pair<std::string, std::vector<std::string>>> atlases;
    // Asset path -> the atlas asset paths it needs.
    std::vector<std::pair<std::string, std::vector<std::string>>> assets;
    std::vector<Sprite> sprites;

    std::vector<uint8_t> ToBytes() const;
};

}  // namespace BF
