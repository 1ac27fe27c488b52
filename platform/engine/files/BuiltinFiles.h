#pragma once
// The application's built-in files: everything under "assets/" of the
// application package. On a desktop the package is a folder; on the phone it
// is the package zip, whose stored entries are read in place.
//
// Names are relative to "assets/" ("ABServerInfo.txt", "Data/a.bytes"). A name
// that IsSafeEntryName refuses, or that names a folder, is no built-in file:
// the readers refuse it and List never returns one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/ZipArchive.h"

namespace engine {

class BuiltinFiles {
public:
    // Files are <folder>/assets/<name>.
    static void UseFolder(std::string packageFolder);
    // Entries are "assets/<name>" of the zip. False (and no files) for a damaged zip.
    static bool UseZip(const std::string& packagePath);
    // The install-time asset pack, a zip beside the package whose "assets/"
    // entries are searched after the package's. False (and none) for a damaged zip.
    static bool AddAssetPack(const std::string& path);
    static void RemoveAssetPack();
    static void Clear();

    // The package zip's path or the package folder; empty before either is chosen.
    static std::string PackagePath();
    static bool IsZip();
    // Where the built-in files lie: "<folder>/assets" for a package folder,
    // "jar:file://<zip>!/assets" for a package zip (an address, not a file
    // path); empty before a package is chosen.
    static std::string Location();

    static bool Exists(std::string_view name);
    // The whole file; false (and reported) for a file larger than `limit`, a
    // damaged entry, or when memory runs out.
    static bool ReadAll(std::string_view name, std::vector<uint8_t>& out, uint64_t limit = kZipReadLimit);
    static bool ReadText(std::string_view name, std::string& out, uint64_t limit = kZipReadLimit);
    // Where the file's bytes lie: a whole file in folder mode, a stored entry in
    // place in zip mode; none for a deflated entry or a missing file.
    static std::optional<ZipWindow> Window(std::string_view name);
    // Names below a folder prefix ("Data/"), in package order, then those of
    // the asset pack.
    static std::vector<std::string> List(std::string_view prefix = {});
    static std::vector<std::string> ListPackage(std::string_view prefix = {});
};

}  // namespace engine
