#pragma once
// Builds the loading tables for a folder of bundle files (the build tool's
// "assettables" and tests). A bundle's name is its file's path relative to
// the folder ("ui", "atlas/icons"). From each bundle:
//   "allassets": its asset paths (scenes included); its dependencies are the
//     other bundles holding assets that its templates, materials and data
//     assets refer to ({"asset": path}), in order of first reference;
//   "atlasinfo": each sprite atlas with the sprites late-bound to its tag,
//     the assets whose documents refer to such sprites with the atlases they
//     need, and the atlas sprites with their sizes.
#include <string>
#include <vector>

#include "resources/assets/AssetTableWriter.h"

namespace BF {

class AssetTableBuilder {
public:
    struct Tables {
        std::vector<AssetTableWriter::Bundle> bundles;
        std::vector<AssetTableWriter::Atlas> atlases;
        std::vector<AssetTableWriter::AssetAtlases> assets;
        std::vector<AssetTableWriter::Sprite> sprites;
    };
    // Raises std::runtime_error naming the file for a bundle that cannot be read.
    static Tables Scan(const std::string& folder);
    // Writes <out>/allassets and <out>/atlasinfo.
    static void Write(const Tables& tables, const std::string& outFolder);
};

}  // namespace BF
