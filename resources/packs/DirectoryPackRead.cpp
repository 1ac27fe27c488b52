/*
 * Serves loose files below a root folder through the same path, offset and length lookups as
 * packed ones. The constructor takes one snapshot of the relative names, which only EachAllFile
 * uses. Lookups turn the name into a path through PathOf and then ask the disk, so a file added
 * later is found though it is not enumerated.
 */
#include <filesystem>

#include "core/log/Log.h"
#include "resources/packs/IPackRead.h"
#include "resources/packs/PackBuilder.h"
#include "runtime/FileStream.h"

namespace BF {

namespace fs = std::filesystem;

DirectoryPackRead::DirectoryPackRead(std::string root) : root_(std::move(root)) {
    if (!root_.empty() && root_.back() != '/') root_ += '/';
    std::error_code ec;
    // The error_code forms don't throw: a missing root leaves the list empty, and a failed step
    // ends the walk with the names gathered so far.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string path = it->path().generic_string();
        for (char& c : path)
            if (c == '\\') c = '/';
        // Cutting by length relies on the trailing slash added above: root "res/" and path
        // "res/ui/a.png" give "ui/a.png".
        if (path.size() > root_.size()) AllFiles.push_back(path.substr(root_.size()));
    }
}

std::optional<std::string> DirectoryPackRead::PathOf(const std::string& file) const {
    if (!IsSafeResourcePath(file)) return std::nullopt;
    return root_ + file;
}

rt::Ref<rt::Stream> DirectoryPackRead::FindBaseStream(const std::string& file, int32_t& lenght) {
    lenght = 0;
    auto path = PathOf(file);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return {};
    auto stream = rt::FileStream::OpenRead(*path);
    // Lengths are int32, so a 3 GiB file reports 2147483647.
    lenght = int32_t(std::min<int64_t>(stream->Length(), INT32_MAX));
    return stream;
}

std::optional<std::string> DirectoryPackRead::Find(const std::string& file, int32_t& offset, int32_t& lenght) {
    offset = lenght = 0;
    auto path = PathOf(file);
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec)) return std::nullopt;
    const auto size = fs::file_size(*path, ec);
    if (ec) return std::nullopt;
    // The offset stays 0 because a loose file's data starts at its first byte.
    lenght = int32_t(std::min<uintmax_t>(size, INT32_MAX));
    return path;
}

void DirectoryPackRead::Find(const std::string& file, const OnLoadEnd& onloadEnd) {
    int32_t offset = 0, lenght = 0;
    auto path = Find(file, offset, lenght);
    if (onloadEnd) onloadEnd(path, offset, lenght);
}

bool DirectoryPackRead::IsExistFile(const std::string& file) {
    auto path = PathOf(file);
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec);
}

void DirectoryPackRead::EachAllFile(const std::function<void(const std::string&)>& files) {
    const std::vector<std::string> names = AllFiles;  // the callback may release the reader
    for (const std::string& name : names) files(name);
}

}  // namespace BF
