/*
 * Reads and writes whole files and wraps the basic disk operations. Failures surface in two ways:
 * Exists, GetFileSize and Delete use error codes and don't throw for disk errors, while Move and
 * CreateDirectory let std::filesystem exceptions through. Delete and Move also notify PackFile, so
 * that open pack handles look at their files again.
 */
#include "resources/packs/FileSys.h"

#include <filesystem>

#include "resources/packs/Archive.h"
#include "runtime/Utf16.h"

namespace BF {

namespace fs = std::filesystem;

std::vector<uint8_t> FileSys::ReadAllBytes(const std::string& path) {
    rt::FileStream f(path, rt::FileMode::Open, rt::FileAccess::Read);
    return f.ReadToEnd();
}

std::string FileSys::ReadAllText(const std::string& path) {
    const std::vector<uint8_t> b = ReadAllBytes(path);
    std::span<const uint8_t> v(b);
    if (v.size() >= 3 && v[0] == 0xEF && v[1] == 0xBB && v[2] == 0xBF) return rt::DecodeUtf8(v.subspan(3));
    if (v.size() >= 2 && ((v[0] == 0xFF && v[1] == 0xFE) || (v[0] == 0xFE && v[1] == 0xFF))) {
        const bool le = v[0] == 0xFF;
        std::u16string units;
        // Starts after the two mark bytes and drops an odd last byte. FF FE 41 00 and FE FF 00 41
        // both give the unit 0x0041, "A".
        for (size_t i = 2; i + 1 < v.size(); i += 2)
            units.push_back(char16_t(le ? v[i] | v[i + 1] << 8 : v[i] << 8 | v[i + 1]));
        return rt::Utf16ToUtf8(units);
    }
    return rt::DecodeUtf8(v);
}

rt::Ref<rt::FileStream> FileSys::ReadFile(const std::string& file) {
    // Checked first so that a missing file or a folder gives null instead of an open error.
    if (!Exists(file)) return {};
    return rt::FileStream::OpenRead(file);
}

void FileSys::WriteAllBytes(const std::string& path, std::span<const uint8_t> bytes) {
    rt::FileStream f(path, rt::FileMode::Create, rt::FileAccess::Write);
    f.Write(bytes);
    f.Close();
}

void FileSys::WriteAllText(const std::string& path, std::string_view contents, Encoding encoding) {
    rt::FileStream f(path, rt::FileMode::Create, rt::FileAccess::Write);
    if (encoding == Encoding::UTF8WithBom) {
        static const uint8_t bom[] = {0xEF, 0xBB, 0xBF};
        f.Write(bom);
    }
    f.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
    f.Close();
}

bool FileSys::Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void FileSys::Delete(const std::string& path) {
    std::error_code ec;
    if (Exists(path)) fs::remove(path, ec);
    // Makes each handle's next Linked call look at the disk at once instead of waiting out its
    // recheck interval.
    PackFile::FilesChanged();
}

void FileSys::Move(const std::string& sourceFileName, const std::string& destFileName) {
    // Throws on failure, which skips the notice below. An existing destination file is replaced,
    // so a handle open on it must find out that it is unlinked.
    fs::rename(sourceFileName, destFileName);
    PackFile::FilesChanged();
}

void FileSys::CreateDirectory(const std::string& file) { fs::create_directories(file); }

void FileSys::DeleteDirectory(const std::string& path, bool v) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return;
    // Without v only an empty folder can go; one with contents makes fs::remove throw.
    if (v) fs::remove_all(path);
    else fs::remove(path);
}

bool FileSys::GetFileSize(const std::string& file, int64_t& size) {
    std::error_code ec;
    size = 0;
    if (!fs::is_regular_file(file, ec)) return false;
    size = int64_t(fs::file_size(file, ec));
    // On error file_size returns the largest uintmax_t, which the cast turns into -1; callers get
    // 0 instead.
    if (ec) size = 0;
    return !ec;
}

}  // namespace BF
