#include "engine/files/ZipWriter.h"

#include <zip.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "engine/log/Report.h"
#include "runtime/Stream.h"

namespace engine {

namespace {
// General-purpose bit 11: the entry's name (and comment) is UTF-8.
constexpr uLong kUtf8NameFlag = 1u << 11;
// "Made by" a Unix host, zip version 2.0: readers take the names as they are
// (for a FAT host some convert them from a DOS code page, flag or not), and
// the entries carry the file mode below.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
// A regular file, rw-r--r--, in the high half of the external attributes.
constexpr uLong kRegularFileMode = 0100644u << 16;
}  // namespace

ZipWriter::~ZipWriter() { Close(); }

bool ZipWriter::Open(const std::string& path) {
    Close();
    zip_ = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    path_ = path;
    if (!zip_) ReportError("zip: cannot create '{0}'", path);
    return zip_ != nullptr;
}

bool ZipWriter::OpenEntry(const std::string& name, bool compress, bool large) {
    zip_fileinfo info{};
    info.external_fa = kRegularFileMode;
    const int method = compress ? Z_DEFLATED : 0;
    const int level = compress ? Z_DEFAULT_COMPRESSION : 0;
    if (zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, kUtf8NameFlag,
                                large ? 1 : 0) != ZIP_OK) {
        ReportError("zip: cannot add '{0}' to '{1}'", name, path_);
        return false;
    }
    return true;
}

bool ZipWriter::Add(std::string_view name, std::span<const uint8_t> data, bool compress) {
    if (!zip_) return false;
    std::string n(name);
    if (!OpenEntry(n, compress, data.size() >= 0xFFFFFFFFull)) return false;
    bool good = true;
    size_t done = 0;
    while (good && done < data.size()) {
        unsigned chunk = static_cast<unsigned>(std::min<size_t>(data.size() - done, 1u << 30));
        good = zipWriteInFileInZip(zip_, data.data() + done, chunk) == ZIP_OK;
        done += chunk;
    }
    good = zipCloseFileInZip(zip_) == ZIP_OK && good;
    if (!good) ReportError("zip: writing '{0}' to '{1}' failed", n, path_);
    return good;
}

bool ZipWriter::Add(std::string_view name, rt::Stream& source, bool compress) {
    if (!zip_) return false;
    std::string n(name);
    // The size is not known in advance: allow the 64-bit form.
    if (!OpenEntry(n, compress, true)) return false;
    bool good = true, reported = false;
    std::vector<uint8_t> buffer(64 * 1024);
    try {
        for (;;) {
            const int32_t got = source.Read(buffer);
            if (got <= 0) break;
            if (zipWriteInFileInZip(zip_, buffer.data(), unsigned(got)) != ZIP_OK) {
                good = false;
                break;
            }
        }
    } catch (const std::exception& e) {
        ReportError("zip: reading the data of '{0}' for '{1}' failed: {2}", n, path_, std::string(e.what()));
        good = false;
        reported = true;
    }
    good = zipCloseFileInZip(zip_) == ZIP_OK && good;
    if (!good && !reported) ReportError("zip: writing '{0}' to '{1}' failed", n, path_);
    return good;
}

bool ZipWriter::Close() {
    if (!zip_) return true;
    bool good = zipClose(zip_, nullptr) == ZIP_OK;
    zip_ = nullptr;
    if (!good) ReportError("zip: closing '{0}' failed", path_);
    return good;
}

}  // namespace engine
