/*
 * Lays out a folder of files as a store with its list and version text. Each file is written plain
 * under its own name, optionally again gzip-packed under `zip/`, and in most cases also under
 * `hc/` by the hash of its name. `Write` passes the files one by one to `WriteFile`, which records
 * sizes and CRC-32s in the shared list; `WriteList` must come last, since it saves what the list
 * holds by then.
 */
#include "resources/packs/MicroendStoreWriter.h"

#include <filesystem>
#include <fstream>

#include "core/lang/KVString.h"
#include "resources/packs/Archive.h"
#include "resources/packs/PackBuilder.h"
#include "resources/transfer/Crc32.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace fs = std::filesystem;

namespace {

void Put(const std::string& path, std::string_view bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed open also makes the write fail, so this one check covers both.
    if (!f) throw std::runtime_error("cannot write " + path);
}

uint32_t CrcOf(std::string_view bytes) {
    Crc32 c;
    c.Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return c.Value();
}

}  // namespace

// The unsigned cast keeps a minus sign out of the file name: a hash of -1 gives "4294967295".
std::string MicroendStoreWriter::HashName(const std::string& name) {
    return std::to_string(uint32_t(KVString::GetHashCode(name)));
}

void MicroendStoreWriter::WriteFile(const std::string& out, const std::string& name, const std::string& bytes,
                                    bool compress, FileList& list) {
    // Checked before the first `Put`, so a refused name leaves nothing on disk.
    if (!IsSafeResourcePath(name)) throw rt::ArgumentException("store name would leave the folder: " + name);
    // An empty `out` stays empty, keeping paths relative; adding the slash would point them at the
    // filesystem root.
    const std::string root = out.empty() || out.back() == '/' ? out : out + "/";
    const bool hashed = name != Archive::version_file;
    Put(root + name, bytes);
    if (hashed) Put(root + "hc/" + HashName(name), bytes);
    int32_t csize = 0;
    uint32_t ccrc = 0;
    if (compress) {
        auto gz = rt::GZipCompress(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        const std::string_view z(reinterpret_cast<const char*>(gz.data()), gz.size());
        Put(root + "zip/" + name, z);
        if (hashed) Put(root + "hc/z/" + HashName(name), z);
        csize = int32_t(gz.size());
        ccrc = CrcOf(z);
    }
    // Removing first leaves a single, current record when a name is written twice.
    list.Remove(name);
    list.Add(name, FileList::Info(int32_t(bytes.size()), CrcOf(bytes), csize, ccrc));
}

void MicroendStoreWriter::WriteList(const std::string& out, const FileList& list) {
    const std::string root = out.empty() || out.back() == '/' ? out : out + "/";
    std::string text;
    list.fileToCrc32.ForEach([&](const std::string& name, const FileList::InfoRef& info) {
        // Tab-separated, one file per line: three fields, or five with a packed copy.
        text += name + "\t" + std::to_string(info->size) + "\t" + std::to_string(info->crc32);
        if (info->compress())
            text += "\t" + std::to_string(info->compressSize) + "\t" + std::to_string(info->compressCrc32);
        text += "\n";
    });
    Put(root + FileCache::filelist, text);
    // Derived from the list text alone, so the same entries in another order give a different
    // version.
    Put(root + FileCache::version, std::to_string(CrcOf(text)));
}

FileList MicroendStoreWriter::Write(const std::string& folder, const std::string& out,
                                    const Compress& compress) {
    FileList list;
    for (const std::string& name : PackBuilder::ListFolder(folder)) {
        std::ifstream f(fs::path(folder) / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // An empty `compress` packs nothing.
        WriteFile(out, name, bytes, compress && compress(name), list);
    }
    WriteList(out, list);
    return list;
}

}  // namespace BF
