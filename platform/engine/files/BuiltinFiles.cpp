/*
 * Serves files from one chosen package, a folder or a zip, with an optional asset pack zip behind
 * it. The choice lives in a single process-wide Package that the choosing and clearing calls
 * change and the lookups consult. A lookup checks the name, then tries the package, and turns to
 * the asset pack just when the package lacks the file. Choosing a package clears everything, so an
 * asset pack must be added afterwards.
 */
#include "engine/files/BuiltinFiles.h"

#include <filesystem>
#include <memory>
#include <new>

#include "engine/log/Report.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// At most one of folder and zip is in use, as UseFolder and UseZip both clear the other first.
struct Package {
    std::string folder;
    std::string zipPath;
    std::unique_ptr<ZipArchive> zip;
    // The install-time asset pack, searched after the package.
    std::unique_ptr<ZipArchive> assetPack;
};

Package& P() {
    static Package p;
    return p;
}

constexpr std::string_view kPrefix = "assets/";

// Names stay inside the package and name files, not folders.
bool SafeName(std::string_view name) { return IsSafeEntryName(name) && name.back() != '/'; }

// Requires an open zip. The entry returned points into that archive and is gone with it, after
// Clear for example.
const ZipEntry* ZipEntryOf(std::string_view name) {
    std::string full(kPrefix);
    full += name;
    return P().zip->Find(full);
}

const ZipEntry* AssetPackEntryOf(std::string_view name) {
    if (!P().assetPack) return nullptr;
    std::string full(kPrefix);
    full += name;
    return P().assetPack->Find(full);
}

bool PackageHas(std::string_view name);

}  // namespace

void BuiltinFiles::UseFolder(std::string packageFolder) {
    Clear();
    P().folder = std::move(packageFolder);
}

bool BuiltinFiles::UseZip(const std::string& packagePath) {
    Clear();
    auto zip = ZipArchive::OpenFile(packagePath);
    // OpenFile returns an object even on failure, so ok() is what tells. By now the former package
    // is already cleared and stays so.
    if (!zip->ok()) return false;
    P().zip = std::move(zip);
    P().zipPath = packagePath;
    return true;
}

bool BuiltinFiles::AddAssetPack(const std::string& path) {
    // The old pack goes first, so a failed call leaves none.
    P().assetPack.reset();
    auto zip = ZipArchive::OpenFile(path);
    if (!zip->ok()) return false;
    P().assetPack = std::move(zip);
    return true;
}

void BuiltinFiles::RemoveAssetPack() { P().assetPack.reset(); }

void BuiltinFiles::Clear() {
    P().folder.clear();
    P().zipPath.clear();
    P().zip.reset();
    P().assetPack.reset();
}

std::string BuiltinFiles::PackagePath() { return P().zip ? P().zipPath : P().folder; }

bool BuiltinFiles::IsZip() { return P().zip != nullptr; }

std::string BuiltinFiles::Location() {
    if (P().zip) return "jar:file://" + P().zipPath + "!/assets";
    if (!P().folder.empty()) return (fs::path(P().folder) / "assets").string();
    return {};
}

namespace {
bool PackageHas(std::string_view name) {
    if (P().zip) return ZipEntryOf(name) != nullptr;
    if (P().folder.empty()) return false;
    std::error_code ec;
    // With the error code overload a missing or unreadable path counts as absent instead of
    // throwing.
    return fs::is_regular_file(fs::path(P().folder) / "assets" / std::string(name), ec);
}
}  // namespace

bool BuiltinFiles::Exists(std::string_view name) {
    if (!SafeName(name)) return false;
    return PackageHas(name) || AssetPackEntryOf(name) != nullptr;
}

bool BuiltinFiles::ReadAll(std::string_view name, std::vector<uint8_t>& out, uint64_t limit) {
    out.clear();
    if (!SafeName(name)) {
        ReportError("Built-in file name '{0}' is not allowed", name);
        return false;
    }
    // A file the package has is read from there alone: if that read fails, the asset pack's copy
    // is not tried.
    if (!PackageHas(name)) {
        const ZipEntry* e = AssetPackEntryOf(name);
        return e && P().assetPack->ReadAll(*e, out, limit);
    }
    if (P().zip) {
        const ZipEntry* e = ZipEntryOf(name);
        return e && P().zip->ReadAll(*e, out, limit);
    }
    if (P().folder.empty()) return false;
    // The whole file, in one window read: its size is checked against the
    // limit before anything is allocated.
    fs::path path = fs::path(P().folder) / "assets" / std::string(name);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    uint64_t size = fs::file_size(path, ec);
    if (ec) return false;
    if (size > limit) {
        ReportError("Built-in file '{0}' is {1} bytes, more than the read limit of {2}", name, size, limit);
        return false;
    }
    ZipWindow w;
    w.path = path.string();
    w.length = size;
    return ZipArchive::ReadWindow(w, out, limit);
}

bool BuiltinFiles::ReadText(std::string_view name, std::string& out, uint64_t limit) {
    out.clear();
    std::vector<uint8_t> bytes;
    if (!ReadAll(name, bytes, limit)) return false;
    try {
        // Bytes are copied as they are, with no decoding, so both copies are in memory for a
        // moment.
        out.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        ReportError("Built-in file '{0}' ({1} bytes) does not fit in memory", name, bytes.size());
        return false;
    }
    return true;
}

std::optional<ZipWindow> BuiltinFiles::Window(std::string_view name) {
    if (!SafeName(name)) return std::nullopt;
    if (!PackageHas(name)) {
        const ZipEntry* e = AssetPackEntryOf(name);
        return e ? P().assetPack->Window(*e) : std::nullopt;
    }
    if (P().zip) {
        const ZipEntry* e = ZipEntryOf(name);
        return e ? P().zip->Window(*e) : std::nullopt;
    }
    if (P().folder.empty()) return std::nullopt;
    fs::path path = fs::path(P().folder) / "assets" / std::string(name);
    std::error_code ec;
    uint64_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    ZipWindow w;
    w.path = path.string();
    w.length = size;
    return w;
}

namespace {
void ListZip(const ZipArchive& zip, std::string_view prefix, std::vector<std::string>& out) {
    for (const ZipEntry& e : zip.entries()) {
        std::string_view n = e.name;
        // substr shortens itself on names under 7 characters, so they just fail to match.
        // "assets/Data/a.bytes" is listed as "Data/a.bytes".
        if (n.substr(0, kPrefix.size()) != kPrefix || e.isDirectory()) continue;
        n.remove_prefix(kPrefix.size());
        if (n.substr(0, prefix.size()) == prefix && SafeName(n)) out.emplace_back(n);
    }
}
}  // namespace

std::vector<std::string> BuiltinFiles::List(std::string_view prefix) {
    std::vector<std::string> out = ListPackage(prefix);
    // Duplicates are kept: a name in both appears twice, though readers take the package's copy.
    if (P().assetPack) ListZip(*P().assetPack, prefix, out);
    return out;
}

std::vector<std::string> BuiltinFiles::ListPackage(std::string_view prefix) {
    std::vector<std::string> out;
    if (P().zip) {
        ListZip(*P().zip, prefix, out);
        return out;
    }
    if (P().folder.empty()) return out;
    fs::path root = fs::path(P().folder) / "assets";
    std::error_code ec;
    // An error ends the walk quietly and keeps the names found so far.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string rel = fs::relative(it->path(), root, ec).generic_string();
        // The prefix is compared as plain text: "Data" would match "Database/x" too, "Data/" would
        // not.
        if (rel.compare(0, prefix.size(), prefix) == 0 && SafeName(rel)) out.push_back(rel);
    }
    // The order of a directory walk is unspecified, so sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace engine
