/*
 * Gathers assets in a map from path to bytes and turns them into the bytes of one bundle. The
 * adding methods only fill the map, and Build reads it without changing it. Build goes over the
 * map three times, and the order matters: image settings are read first because atlas sprites copy
 * values from them, atlases are packed next and write their tag and sizes into those settings, and
 * the last pass joins bytes and settings into items for Write. A problem found on the way is
 * thrown, so no partial bundle is returned.
 */
#include "engine/bundles/BundleBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "engine/render/ImageCodec.h"
#include "engine/render/Shader.h"

namespace engine::bundle {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

// Parsing runs with exceptions off, so a syntax error gives a discarded value; that is not an
// object either, and both cases end in the same message.
Json ParseJson(const std::string& path, const std::vector<uint8_t>& bytes) {
    Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!j.is_object()) Fail(path + ": not a JSON object");
    return j;
}

// One picture on its way into an atlas: Build fills the path, name and pixels, then Pack sets x
// and y.
struct Packing {
    std::string path;  // the image's asset path
    std::string name;  // its file name without extension
    PixelImage image;
    int32_t x = 0, y = 0;
};

// Rounds up to a power of two: 300 gives 512, 256 stays 256, and 0 gives 1.
uint32_t NextPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Shelves, tallest pictures first, one pixel between pictures.
PixelImage Pack(std::vector<Packing>& sprites) {
    // The gap is counted in the area too. Pictures of 10x10 and 20x5 need 11*11 + 21*6 = 247
    // pixels, whose root rounds up to 16; the widest picture is 20, so the atlas becomes 32 wide.
    constexpr int32_t gap = 1;
    uint64_t area = 0;
    int32_t widest = 1;
    for (const Packing& p : sprites) {
        area += uint64_t(p.image.width + gap) * uint64_t(p.image.height + gap);
        widest = std::max(widest, p.image.width);
    }
    uint32_t width = NextPow2(std::max<uint32_t>(uint32_t(widest), uint32_t(std::ceil(std::sqrt(double(area))))));
    // Pointers are sorted instead of the pictures, so the caller's list keeps its order and still
    // receives the positions. The stable sort leaves equal heights in list order, which keeps the
    // result repeatable.
    std::vector<Packing*> order;
    for (Packing& p : sprites) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(),
                     [](const Packing* a, const Packing* b) { return a->image.height > b->image.height; });
    int32_t x = 0, y = 0, shelf = 0;
    for (Packing* p : order) {
        // The test leaves out the gap after the picture, so one may end exactly at the right edge.
        // A picture at x = 0 needs no test, since the width is at least that of the widest.
        if (x > 0 && x + p->image.width > int32_t(width)) {
            x = 0;
            y += shelf + gap;
            shelf = 0;
        }
        p->x = x;
        p->y = y;
        x += p->image.width + gap;
        shelf = std::max(shelf, p->image.height);
    }
    // With no pictures this gives a 1x1 atlas, not an empty image.
    int32_t height = std::max(1, y + shelf);
    if (int64_t(width) > kMaxImageSide || height > kMaxImageSide) Fail("the atlas does not fit in one texture");
    // The zero fill leaves the gaps and unused corners fully transparent. The size check comes
    // first, so an oversized atlas is refused before its pixels are allocated.
    PixelImage atlas{int32_t(width), height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0)};
    for (const Packing* p : order)
        for (int32_t row = 0; row < p->image.height; ++row)
            std::memcpy(&atlas.rgba[(size_t(p->y + row) * width + size_t(p->x)) * 4],
                        &p->image.rgba[size_t(row) * size_t(p->image.width) * 4], size_t(p->image.width) * 4);
    return atlas;
}

}  // namespace

// A path added twice keeps the later bytes.
void Builder::Add(std::string path, std::vector<uint8_t> bytes) { files_[std::move(path)] = std::move(bytes); }

void Builder::AddText(std::string path, std::string_view text) {
    Add(std::move(path), std::vector<uint8_t>(text.begin(), text.end()));
}

void Builder::AddFolder(const std::string& folder, std::string_view prefix) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) Fail(folder + ": not a folder");
    std::vector<std::string> names;
    // Only names are collected during the walk. A failed step ends the loop with ec set, and the
    // check after it tells that from a finished walk.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) names.push_back(fs::relative(it->path(), folder, ec).generic_string());
    if (ec) Fail(folder + ": " + ec.message());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream in(fs::path(folder) / name, std::ios::binary);
        if (!in) Fail(folder + "/" + name + ": cannot be read");
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The prefix is joined as it stands, without a separator: "Assets/Res" and "a.png" would
        // give "Assets/Resa.png".
        Add(std::string(prefix) + name, std::move(bytes));
    }
}

std::vector<uint8_t> Builder::Build(std::string_view name) const {
    // Settings of images: their ".meta" files first.
    std::map<std::string, Json> settings;
    for (const auto& [path, bytes] : files_) {
        if (!HasExtension(path, extensions::kSpriteMeta)) continue;
        std::string image = path.substr(0, path.size() - extensions::kSpriteMeta.size());
        // A settings file counts only if its image was added too. Otherwise it stays out of this
        // map, and the last pass stores it as an ordinary entry.
        if (files_.count(image) && KindOfPath(image) == AssetKind::Image) settings[image] = ParseJson(path, bytes);
    }
    // Atlases: their pictures packed; each picture becomes a late-bound sprite of the tag.
    std::map<std::string, std::pair<std::vector<uint8_t>, Json>> atlases;
    // Shared by all atlases, so an image can be packed in one atlas at most.
    std::map<std::string, std::string> atlasOf;  // image -> atlas path
    for (const auto& file : files_) {
        const std::string& path = file.first;  // named, not bound: lambdas below use it
        const std::vector<uint8_t>& bytes = file.second;
        if (KindOfPath(path) != AssetKind::SpriteAtlas) continue;
        Json def = ParseJson(path, bytes);
        // A tag that is present but not a string also falls back to the file name.
        std::string tag = def.contains("tag") && def["tag"].is_string() ? def["tag"].get<std::string>()
                                                                        : std::string(FileStem(path));
        if (!def.contains("sprites") || !def["sprites"].is_array()) Fail(path + ": no \"sprites\" list");
        std::vector<Packing> sprites;
        std::set<std::string> names;
        // An image reached twice within one atlas, by its own path and through its folder, is
        // packed once. Names come from the file name alone, so x/a.png and y/a.png cannot share an
        // atlas.
        auto addImage = [&](const std::string& image) {
            if (atlasOf.count(image)) {
                if (atlasOf[image] != path) Fail(path + ": '" + image + "' is packed in " + atlasOf[image] + " too");
                return;
            }
            Packing p;
            p.path = image;
            p.name = std::string(FileStem(image));
            if (!names.insert(p.name).second) Fail(path + ": two sprites are named '" + p.name + "'");
            std::string error;
            if (!DecodeImage(files_.at(image), p.image, error)) Fail(image + ": " + error);
            atlasOf[image] = path;
            sprites.push_back(std::move(p));
        };
        for (const Json& s : def["sprites"]) {
            if (!s.is_string()) Fail(path + ": a sprite entry is not a text");
            std::string want = s.get<std::string>();
            // A folder entry matches by path prefix and so takes images at any depth. If it
            // matches none it adds nothing, while a single image that is absent is an error.
            if (!want.empty() && want.back() == '/') {
                for (const auto& [p, b] : files_)
                    if (p.compare(0, want.size(), want) == 0 && KindOfPath(p) == AssetKind::Image) addImage(p);
            } else if (files_.count(want) && KindOfPath(want) == AssetKind::Image) {
                addImage(want);
            } else {
                Fail(path + ": the image '" + want + "' is not in the bundle");
            }
        }
        PixelImage packed = Pack(sprites);
        Json list = Json::array();
        for (const Packing& p : sprites) {
            // The conditional yields a temporary, so meta is a copy and the changes made through
            // own below do not reach it.
            const Json& meta = settings.count(p.path) ? settings[p.path] : Json::object();
            Json entry = {{"name", p.name}, {"x", p.x}, {"y", p.y}, {"width", p.image.width}, {"height", p.image.height}};
            if (meta.contains("pivot")) entry["pivot"] = meta["pivot"];
            if (meta.contains("pixelsPerUnit")) entry["pixelsPerUnit"] = meta["pixelsPerUnit"];
            list.push_back(entry);
            // Indexing inserts a null value for an image that had no settings file. The fields set
            // here are stored with the image's own entry in the last pass, where the tag ties it
            // to its atlas.
            Json& own = settings[p.path];
            if (!own.is_object()) own = Json::object();
            own["atlas"] = tag;
            own["width"] = p.image.width;
            own["height"] = p.image.height;
        }
        std::string error;
        std::vector<uint8_t> png = EncodePng(packed, error);
        if (png.empty()) Fail(path + ": " + error);
        atlases[path] = {std::move(png), Json{{"tag", tag}, {"sprites", list}}};
    }

    std::vector<WriteItem> items;
    // The map's order makes the items sorted by path. Settings files already taken into an image's
    // settings are left out.
    for (const auto& [path, bytes] : files_) {
        if (HasExtension(path, extensions::kSpriteMeta) && settings.count(path.substr(0, path.size() - 5))) continue;
        WriteItem item;
        item.path = path;
        item.kind = KindOfPath(path);
        // The definition's JSON is not stored: the entry's bytes are the packed PNG, and its
        // settings list the tag and the sprite rectangles.
        if (item.kind == AssetKind::SpriteAtlas) {
            item.bytes = atlases[path].first;
            item.settings = atlases[path].second.dump();
        } else {
            item.bytes = bytes;
            if (item.kind == AssetKind::Image && settings.count(path)) item.settings = settings[path].dump();
            if (item.kind == AssetKind::Shader) {
                // A shader whose source yields no name keeps empty settings.
                std::string shader = Shader::NameInSource(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                if (!shader.empty()) item.settings = Json{{"name", shader}}.dump();
            }
        }
        items.push_back(std::move(item));
    }
    return Write(name, items);
}

size_t Builder::WriteFile(const std::string& path, std::string_view name) const {
    // The default name keeps the extension of the output file. Build runs before the file is
    // opened and truncated, so a build that throws leaves an existing file as it was.
    std::string bundleName = name.empty() ? fs::path(path).filename().string() : std::string(name);
    std::vector<uint8_t> bytes = Build(bundleName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) Fail(path + ": cannot be written");
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) Fail(path + ": cannot be written");
    size_t n = 0;
    for (const auto& [p, b] : files_)
        if (!HasExtension(p, extensions::kSpriteMeta) || !files_.count(p.substr(0, p.size() - 5))) ++n;
    return n;
}

// The whole folder is read into memory before the output file is opened.
size_t BuildFolder(const std::string& folder, const std::string& outFile, const BuildOptions& options) {
    Builder b;
    b.AddFolder(folder, options.prefix);
    return b.WriteFile(outFile, options.name);
}

}  // namespace engine::bundle
