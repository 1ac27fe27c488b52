/*
 * Scans a folder of bundle files into in-memory tables and writes those tables out as two binary
 * files. Scan first reads each bundle in sorted order, gathering asset paths, document references,
 * atlas tags and sprite sizes into maps local to the call. Later passes join these maps into
 * dependencies, atlas contents and per-asset atlas lists, because a reference may point into a
 * bundle that sorts later. Write only serializes a finished result through AssetTableWriter, so
 * Scan has to run first.
 */
#include "resources/assets/AssetTableBuilder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AssetKinds.h"

namespace BF {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Every {"asset": path} of a document, in document order.
void CollectRefs(const Json& j, std::vector<std::string>& out) {
    // Only an object whose single member is a string "asset" counts as a reference. {"asset": "a",
    // "x": 1} has two members, so it is walked like any other object and its strings add nothing.
    // A document that failed to parse is neither object nor array and gives no references.
    if (j.is_object()) {
        if (j.size() == 1 && j.contains("asset") && j["asset"].is_string()) {
            out.push_back(j["asset"].get<std::string>());
            return;
        }
        // nlohmann::json keeps members sorted by key, so references inside one object come out in
        // key order and those in an array in element order.
        for (const auto& [k, v] : j.items()) CollectRefs(v, out);
    } else if (j.is_array()) {
        for (const Json& v : j) CollectRefs(v, out);
    }
}

bool HasDocument(engine::AssetKind kind) {
    return kind == engine::AssetKind::Template || kind == engine::AssetKind::Scene ||
           kind == engine::AssetKind::Material || kind == engine::AssetKind::DataAsset;
}

template <class T>
void AddOnce(std::vector<T>& list, const T& value) {
    // The linear search keeps the list in order of first appearance, which a set would lose.
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

AssetTableBuilder::Tables AssetTableBuilder::Scan(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).generic_string());
    // Directory iteration order is unspecified. Sorting makes the output repeatable and settles
    // which bundle wins when a path or a tag occurs twice.
    std::sort(files.begin(), files.end());

    Tables t;
    std::map<std::string, std::string> bundleOf;                        // asset path -> bundle
    std::map<std::string, std::vector<std::string>> refsOf;             // asset path -> its references
    std::map<std::string, std::string> atlasOfTag;                      // tag -> atlas path
    std::vector<std::string> atlasOrder;                                // atlas paths as found
    std::map<std::string, std::pair<std::string, std::pair<int, int>>> spriteTag;  // sprite -> (tag, size)
    std::vector<std::string> spriteOrder;
    for (const std::string& name : files) {
        engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile((fs::path(folder) / name).string());
        if (!bundle) throw std::runtime_error(name + ": not a bundle");
        AssetTableWriter::Bundle row{name, {}, {}};
        std::vector<std::string> paths = bundle->GetAllAssetNames();
        for (const std::string& s : bundle->GetAllScenePaths()) paths.push_back(s);
        for (const std::string& path : paths) {
            const engine::bundle::Entry* e = bundle->FindEntry(path);
            // A listed name without an entry is left out of the tables altogether.
            if (!e) continue;
            row.assets.push_back(path);
            // If two bundles hold the same path, the one later in the sort order is recorded as
            // its owner.
            bundleOf[path] = name;
            // Parsing without exceptions turns malformed settings into a value that is not an
            // object, so the checks below treat them like missing ones.
            const Json settings = e->settings.empty() ? Json() : Json::parse(e->settings, nullptr, false);
            if (e->kind == engine::AssetKind::SpriteAtlas) {
                // Without a string "tag" in its settings, an atlas is known by its file stem.
                std::string tag(engine::FileStem(path));
                if (settings.is_object() && settings.contains("tag") && settings["tag"].is_string())
                    tag = settings["tag"].get<std::string>();
                // The first atlas to claim a tag keeps it; a later one with the same tag stays in
                // its bundle's asset list but gets no atlas record.
                if (atlasOfTag.emplace(tag, path).second) atlasOrder.push_back(path);
            } else if (e->kind == engine::AssetKind::Image && settings.is_object() && settings.contains("atlas") &&
                       settings["atlas"].is_string()) {
                const int w = settings.value("width", 0), h = settings.value("height", 0);
                spriteTag[path] = {settings["atlas"].get<std::string>(), {w, h}};
                spriteOrder.push_back(path);
            }
            if (HasDocument(e->kind)) {
                std::vector<uint8_t> bytes;
                if (!bundle->ReadBytes(path, bytes)) throw std::runtime_error(name + ": " + path + " cannot be read");
                const Json doc = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
                CollectRefs(doc, refsOf[path]);
            }
        }
        t.bundles.push_back(std::move(row));
        bundle->Unload(true);
    }

    // Dependencies: the other bundles that hold what a bundle's documents name.
    for (AssetTableWriter::Bundle& b : t.bundles)
        for (const std::string& asset : b.assets)
            for (const std::string& ref : refsOf[asset]) {
                // References to the same bundle, or to paths no scanned bundle holds, add no
                // dependency. If "ui" refers to three assets of "atlas/icons", it lists that
                // bundle once.
                auto it = bundleOf.find(ref);
                if (it != bundleOf.end() && it->second != b.name) AddOnce(b.dependencies, it->second);
            }

    // Atlases with their sprites, in the order the atlases were found.
    std::map<std::string, size_t> atlasIndex;
    for (const std::string& atlas : atlasOrder) {
        // Taken before the push, the size is the position the atlas is about to get: 0 for the
        // first, 1 for the second.
        atlasIndex[atlas] = t.atlases.size();
        t.atlases.push_back({atlas, {}});
    }
    for (const std::string& sprite : spriteOrder) {
        const auto& [tag, size] = spriteTag[sprite];
        auto a = atlasOfTag.find(tag);
        // A sprite whose tag no atlas claimed appears neither under an atlas nor in the sprite
        // size table.
        if (a == atlasOfTag.end()) continue;
        // The atlas lookup cannot miss, since a path enters atlasOrder exactly when it enters
        // atlasOfTag.
        t.atlases[atlasIndex[a->second]].sprites.push_back(sprite);
        t.sprites.push_back({sprite, size.first, size.second});
    }
    // Assets that use atlas sprites, with the atlases they need.
    for (const AssetTableWriter::Bundle& b : t.bundles)
        for (const std::string& asset : b.assets) {
            std::vector<std::string> atlases;
            for (const std::string& ref : refsOf[asset]) {
                auto s = spriteTag.find(ref);
                if (s == spriteTag.end()) continue;
                auto a = atlasOfTag.find(s->second.first);
                if (a != atlasOfTag.end()) AddOnce(atlases, a->second);
            }
            // Assets without a resolved atlas sprite get no record.
            if (!atlases.empty()) t.assets.push_back({asset, std::move(atlases)});
        }
    return t;
}

void AssetTableBuilder::Write(const Tables& tables, const std::string& outFolder) {
    fs::create_directories(outFolder);
    auto write = [&](const std::string& file, const std::vector<uint8_t>& bytes) {
        std::ofstream out(fs::path(outFolder) / file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // This also catches a file that could not be opened, because writing to such a stream
        // leaves it in a failed state.
        if (!out) throw std::runtime_error((fs::path(outFolder) / file).string() + ": cannot be written");
    };
    write("allassets", AssetTableWriter::AllAssets(tables.bundles));
    write("atlasinfo", AssetTableWriter::AtlasInfo(tables.atlases, tables.assets, tables.sprites));
}

}  // namespace BF
