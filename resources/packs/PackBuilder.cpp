/*
 * Turns a folder of files into the forms a resource server or a pack needs, and turns a pack back
 * into files. Packing and list making both start from the same sorted listing, and file bytes move
 * through a 1 MiB buffer instead of being loaded whole. Extraction runs the other way: each entry
 * name passes the path check before it is joined to the target folder, and an entry that fails
 * does not stop the others.
 */
#include "resources/packs/PackBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "core/log/Log.h"
#include "core/util/UtilityStream.h"
#include "resources/packs/Archive.h"
#include "runtime/FileStream.h"
#include "runtime/Format.h"

namespace BF {

namespace fs = std::filesystem;

// Splits the name at "/" and judges each step alone, so "a/..b" passes while "a/../b" is refused.
// A trailing slash leaves an empty last step, which refuses "a/" as well. Only the text is looked
// at, not the disk.
bool IsSafeResourcePath(std::string_view name) noexcept {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        const std::string_view step = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (step.empty() || step == "." || step == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

std::vector<std::string> PackBuilder::ListFolder(const std::string& folder) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        out.push_back(fs::relative(it->path(), folder).generic_string());
    }
    // Directory iteration has no fixed order; sorting gives an unchanged folder the same entry
    // order on every run.
    std::sort(out.begin(), out.end());
    return out;
}

size_t PackBuilder::PackFolder(const std::string& folder, const std::string& archive) {
    // Each file is opened only while its bytes are copied (the writer closes
    // it), so a folder of more files than the process may hold open packs.
    std::vector<Archive::Item> items;
    for (const std::string& name : ListFolder(folder)) {
        const std::string path = (fs::path(folder) / name).string();
        items.push_back({name, rt::MakeRef<Archive::DStream>(path, 0, int64_t(fs::file_size(path)))});
    }
    std::vector<uint8_t> buffer(1 << 20);
    Archive::Generate(archive, items, buffer);
    return items.size();
}

FileList PackBuilder::MakeFileList(const std::string& folder) {
    FileList list;
    std::vector<uint8_t> buffer(1 << 20);
    for (const std::string& name : ListFolder(folder)) {
        // The whole relative name is compared, so a file of this name in a subfolder still gets an
        // entry.
        if (name == FileCache::filelist) continue;
        rt::FileStream in((fs::path(folder) / name).string(), rt::FileMode::Open, rt::FileAccess::Read);
        // The start value for a running CRC; feeding the chunks in order gives the same result as
        // one call over the whole file. An empty file ends with size 0 and CRC 0.
        uLong crc = crc32(0L, Z_NULL, 0);
        int64_t size = 0;
        for (int32_t n; (n = in.Read(buffer)) > 0;) {
            crc = crc32(crc, buffer.data(), uInt(n));
            size += n;
        }
        list.Add(name, FileList::Info(int32_t(size), uint32_t(crc), 0, 0));
    }
    return list;
}

namespace {
void WriteBytes(const std::string& path, std::span<const uint8_t> bytes) {
    if (fs::path parent = fs::path(path).parent_path(); !parent.empty()) fs::create_directories(parent);
    rt::FileStream out(path, rt::FileMode::Create, rt::FileAccess::Write);
    out.Write(bytes);
    out.Close();
}
std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
}  // namespace

void PackBuilder::WriteFileListText(const FileList& list, const std::string& path) {
    // The temporary text lives until this statement ends, long enough for the view AsBytes makes
    // of it.
    WriteBytes(path, AsBytes(list.SaveToText().value_or("")));
}

void PackBuilder::WriteFileListBytes(const FileList& list, const std::string& path) {
    WriteBytes(path, list.ToCompressBytes());
}

void PackBuilder::WriteVersion(std::string_view version, const std::string& path) { WriteBytes(path, AsBytes(version)); }

size_t PackBuilder::Extract(const std::string& archive, const std::string& folder) {
    Archive a(archive, 0);
    a.InitDefault();  // logs why an archive cannot be read
    size_t written = 0;
    if (!a.fileItems()) return 0;
    std::vector<uint8_t> buffer(1 << 20);
    for (const Archive::FileItem& item : *a.fileItems()) {
        if (!IsSafeResourcePath(item.name)) {
            Log::Error("Archive {0}: the entry name \"{1}\" would leave the folder; not extracted", archive, item.name);
            continue;
        }
        // Each entry on its own: one that fails is one error line, its part
        // file is removed, and the others are still written.
        const fs::path target = fs::path(folder) / item.name;
        try {
            fs::create_directories(target.parent_path());
            auto in = item.GetStream(a);
            rt::FileStream out(target.string(), rt::FileMode::Create, rt::FileAccess::Write);
            int64_t copied = 0;
            for (int32_t n; (n = in->Read(buffer)) > 0; copied += n)
                out.Write(std::span<const uint8_t>(buffer.data(), size_t(n)));
            in->Close();
            out.Close();
            // A read that returns 0 ends the loop without an error, so the sizes are compared: 600
            // bytes copied of a 1000-byte entry throw here, and the handler removes the file.
            if (copied != item.size)
                throw rt::IOException(
                    rt::Format("the archive ends after {0} of its {1} bytes", copied, item.size));
            ++written;
        } catch (const std::exception& e) {
            // With an error code, a failed removal cannot throw out of the handler and end the
            // loop.
            std::error_code ec;
            fs::remove(target, ec);
            Log::Error("Archive {0}: the entry \"{1}\" could not be extracted: {2}", archive, item.name,
                       std::string(e.what()));
        }
    }
    return written;
}

}  // namespace BF
