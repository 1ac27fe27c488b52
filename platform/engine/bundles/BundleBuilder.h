#pragma once
// Building bundles from a folder of assets (the tool duru_bundle and tests).
//
// Every file below the folder becomes an entry whose asset path is `prefix`
// followed by the file's relative name ("/" separators), with the kind its
// extension gives (AssetKinds.h). Two kinds of file are read, not copied:
//   - "a.png.meta" beside an image: the sprite's settings, JSON
//     {"pivot": {"x": 0.5, "y": 0.5}, "pixelsPerUnit": 100};
//   - a sprite atlas ".atlas": JSON {"tag": "ui", "sprites": ["Assets/UI/a.png", "Assets/UI/icons/"]}
//     naming images of the folder by asset path, or every image below a
//     folder path ending in "/"; the tag defaults to the file name without
//     extension. The images are packed into one texture stored with the
//     atlas; each stays an entry of its own, a sprite late-bound to the tag.
// Entries are sorted by asset path, so the same folder gives the same bytes.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundles/BundleFormat.h"

namespace engine::bundle {

struct BuildOptions {
    std::string name;    // the bundle's name; default: the output file name
    std::string prefix;  // put before every relative name ("Assets/Res/")
};

// Raised (std::runtime_error) for a folder that cannot be read, an image that
// cannot be decoded for an atlas, an atlas naming a missing image, or a
// settings file that is no JSON. The message names the file.
class Builder {
public:
    // Adds one asset from its bytes (the kind from its path). A ".meta" path
    // adds the settings of its image; a ".atlas" path an atlas definition.
    void Add(std::string path, std::vector<uint8_t> bytes);
    void AddText(std::string path, std::string_view text);
    // Adds every file below `folder` with `prefix` before its relative name.
    void AddFolder(const std::string& folder, std::string_view prefix = {});

    // The bundle's bytes: atlases packed, sprites of atlases marked.
    std::vector<uint8_t> Build(std::string_view name) const;
    // Writes it; returns the number of entries.
    size_t WriteFile(const std::string& path, std::string_view name = {}) const;

private:
    std::map<std::string, std::vector<uint8_t>> files_;
};

// A folder in, a bundle file out; returns the entry count.
size_t BuildFolder(const std::string& folder, const std::string& outFile, const BuildOptions& options = {});

}  // namespace engine::bundle
