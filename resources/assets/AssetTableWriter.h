#pragma once
// Writers of the two loading tables, used by the build tools and the tests:
//   "allassets": asset path -> bundle name, and each bundle's dependencies;
//   "atlasinfo": sprites packed in atlases, the atlases an asset needs, and
//                the sprite-name table (path, width, height).
// Both start with one string table (a 7-bit count, then length-prefixed
// UTF-8 strings) that the records refer to by 0-based index; every count and
// index is a 7-bit varint. Strings are entered once, in order of first use.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace BF {

class AssetTableWriter {
public:
    struct Bundle {
        std::string name;
        std::vector<std::string> assets;
        std::vector<std::string> dependencies;  // every bundle that must be open first (one level)
    };
    static std::vector<uint8_t> AllAssets(const std::vector<Bundle>& bundles);

    struct Atlas {
        std::string atlas;                 // asset path of the sprite atlas
        std::vector<std::string> sprites;  // asset paths of the sprites packed in it
    };
    struct AssetAtlases {
        std::string asset;                 // an asset that uses atlas sprites
        std::vector<std::string> atlases;  // the atlases it needs, in load order
    };
    struct Sprite {
        std::string assetPath;
        int32_t width = 0, height = 0;
    };
    static std::vector<uint8_t> AtlasInfo(const std::vector<Atlas>& atlases, const std::vector<AssetAtlases>& assets,
                                          const std::vector<Sprite>& sprites);

    // The string table being built, and the bytes after it.
    class Strings {
    public:
        int32_t Index(const std::string& s);
        // The table followed by `body`.
        std::vector<uint8_t> Finish(const std::vector<uint8_t>& body) const;

    private:
        std::vector<std::string> list_;
        std::unordered_map<std::string, int32_t> index_;
    };
    static void WriteVarint(std::vector<uint8_t>& out, int32_t value);
};

}  // namespace BF
