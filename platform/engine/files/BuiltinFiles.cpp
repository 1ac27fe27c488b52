#include "engine/files/BuiltinFiles.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/log/Report.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct Package {
    std::string folder;
    std::unique_ptr<ZipArchive> zip;
};

Package& P() {
    static Package p;
    return p;
}

constexpr std::string_view kPrefix = "assets/";

// Names stay inside the package: no absolute paths, no "..", no empty steps.
bool SafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view step = name.substr(start, end - start);
        if (step.empty() || step == "..") return false;
        start = end + 1;
    }
    return true;
}

const ZipEntry* ZipEntryOf(std::string_view name) {
    std::string full(kPrefix);
    full += name;
    return P().zip->Find(full);
}

}  // namespace

void BuiltinFiles::UseFolder(std::string packageFolder) {
    Clear();
    P().folder = std::move(packageFolder);
}

bool BuiltinFiles::UseZip(const std::string& packagePath) {
    Clear();
    auto zip = ZipArchive::OpenFile(packagePath);
    if (!zip->ok()) return false;
    P().zip = std::move(zip);
    return true;
}

void BuiltinFiles::Clear() {
    P().folder.clear();
    P().zip.reset();
}

bool BuiltinFiles::Exists(std::string_view name) {
    if (!SafeName(name)) return false;
    if (P().zip) return ZipEntryOf(name) != nullptr;
    if (P().folder.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(P().folder) / "assets" / std::string(name), ec);
}

bool BuiltinFiles::ReadAll(std::string_view name, std::vector<uint8_t>& out) {
    out.clear();
    if (!SafeName(name)) {
        ReportError("Built-in file name '{0}' is not allowed", name);
        return false;
    }
    if (P().zip) {
        const ZipEntry* e = ZipEntryOf(name);
        if (!e) return false;
        if (auto w = P().zip->Window(*e)) return ZipArchive::ReadWindow(*w, out);
        return P().zip->ReadAll(*e, out);
    }
    if (P().folder.empty()) return false;
    std::ifstream f(fs::path(P().folder) / "assets" / std::string(name), std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool BuiltinFiles::ReadText(std::string_view name, std::string& out) {
    std::vector<uint8_t> bytes;
    if (!ReadAll(name, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

std::optional<ZipWindow> BuiltinFiles::Window(std::string_view name) {
    if (!SafeName(name)) return std::nullopt;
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

std::vector<std::string> BuiltinFiles::List(std::string_view prefix) {
    std::vector<std::string> out;
    if (P().zip) {
        for (const ZipEntry& e : P().zip->entries()) {
            std::string_view n = e.name;
            if (n.substr(0, kPrefix.size()) != kPrefix || e.isDirectory()) continue;
            n.remove_prefix(kPrefix.size());
            if (n.substr(0, prefix.size()) == prefix) out.emplace_back(n);
        }
        return out;
    }
    if (P().folder.empty()) return out;
    fs::path root = fs::path(P().folder) / "assets";
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string rel = fs::relative(it->path(), root, ec).generic_string();
        if (rel.compare(0, prefix.size(), prefix) == 0) out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace engine
