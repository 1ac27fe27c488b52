#pragma once
// Writing the resource server's and the packs' files from a folder: pack
// archives, "filelist.txt", "filelist.bytes" and "version.txt". The tools
// (tools/ResourceTools.cpp), the tests, the demo and the local server build
// their packs with these; the client only reads them.
#include <cstdint>
#include <string>
#include <string_view>

#include "resources/transfer/FileList.h"

namespace BF {

// True when an archive or list name can become a path below a folder and stay
// there: relative, no "..", "." or empty step, no backslash, no NUL.
bool IsSafeResourcePath(std::string_view name) noexcept;

class PackBuilder {
public:
    // Every regular file below `folder` (relative names with "/", sorted).
    static std::vector<std::string> ListFolder(const std::string& folder);
    // Packs every file of `folder` into a new archive; returns the entry count.
    static size_t PackFolder(const std::string& folder, const std::string& archive);
    // Size and CRC-32 of every file below `folder` ("filelist.txt" itself left out).
    static FileList MakeFileList(const std::string& folder);
    static void WriteFileListText(const FileList& list, const std::string& path);
    static void WriteFileListBytes(const FileList& list, const std::string& path);
    // The version text as it is, without a line break.
    static void WriteVersion(std::string_view version, const std::string& path);
    // Writes each entry of an archive below `folder`. A name that would leave
    // the folder, or an entry that cannot be written whole, is refused with
    // one logged error (and no part file); an archive that cannot be read is
    // one logged error. Returns the entries written.
    static size_t Extract(const std::string& archive, const std::string& folder);
};

}  // namespace BF
