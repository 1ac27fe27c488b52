#include "engine/files/ZipWriter.h"

#include <zip.h>

#include <string>

#include "engine/log/Report.h"

namespace engine {

ZipWriter::~ZipWriter() { Close(); }

bool ZipWriter::Open(const std::string& path) {
    Close();
    zip_ = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    path_ = path;
    if (!zip_) ReportError("zip: cannot create '{0}'", path);
    return zip_ != nullptr;
}

bool ZipWriter::Add(std::string_view name, std::span<const uint8_t> data, bool compress) {
    if (!zip_) return false;
    zip_fileinfo info{};
    std::string n(name);
    int large = data.size() >= 0xFFFFFFFFull ? 1 : 0;
    if (zipOpenNewFileInZip64(zip_, n.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, compress ? Z_DEFLATED : 0,
                              compress ? Z_DEFAULT_COMPRESSION : 0, large) != ZIP_OK) {
        ReportError("zip: cannot add '{0}' to '{1}'", n, path_);
        return false;
    }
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

bool ZipWriter::Close() {
    if (!zip_) return true;
    bool good = zipClose(zip_, nullptr) == ZIP_OK;
    zip_ = nullptr;
    if (!good) ReportError("zip: closing '{0}' failed", path_);
    return good;
}

}  // namespace engine
