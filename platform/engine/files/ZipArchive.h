#pragma once
// Reading zip archives: the application package, zipped patches and
// downloads. The archive lies in a file or in memory. A damaged archive gives
// a reported error and no entries; nothing here trusts the bytes.
//
// Stored (uncompressed) entries can be read in place: Window() gives their
// data's offset and length inside the archive, which a reader of the archive
// file can use directly. Deflated entries are read through an inflating stream.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct ZipEntry {
    std::string name;
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc32 = 0;
    uint64_t dataOffset = 0;  // where a stored entry's bytes begin; 0 otherwise
    bool stored() const noexcept { return method == 0; }
    bool isDirectory() const noexcept { return !name.empty() && name.back() == '/'; }
};

// A read-only window on the archive's bytes.
struct ZipWindow {
    std::string path;                 // the archive file (empty for an archive in memory)
    const uint8_t* memory = nullptr;  // the bytes themselves for an archive in memory
    uint64_t offset = 0;
    uint64_t length = 0;
};

class ZipInflateStream;

class ZipArchive {
public:
    static std::unique_ptr<ZipArchive> OpenFile(std::string path);
    // Copies the bytes.
    static std::unique_ptr<ZipArchive> OpenMemory(std::span<const uint8_t> bytes, std::string label = "memory");
    ~ZipArchive();

    bool ok() const noexcept { return ok_; }
    const std::vector<ZipEntry>& entries() const noexcept { return entries_; }
    const ZipEntry* Find(std::string_view name) const;
    uint64_t size() const noexcept { return size_; }
    const std::string& label() const noexcept { return label_; }

    // The stored entry's bytes in place; none for deflated entries.
    std::optional<ZipWindow> Window(const ZipEntry& entry) const;
    // Reads a window's bytes (from memory or with one positioned read of the file).
    static bool ReadWindow(const ZipWindow& window, std::vector<uint8_t>& out);
    // An independent reader of the entry's uncompressed bytes; null when it cannot be opened.
    std::unique_ptr<ZipInflateStream> OpenStream(const ZipEntry& entry) const;
    // The whole entry, checked against its CRC-32. False (and reported) on damage.
    bool ReadAll(const ZipEntry& entry, std::vector<uint8_t>& out) const;

private:
    friend class ZipInflateStream;
    ZipArchive() = default;
    void Load();
    void* OpenHandle() const;  // a fresh minizip reader on the same bytes

    std::string path_;
    std::string label_;
    std::vector<uint8_t> memory_;
    bool inMemory_ = false;
    bool ok_ = false;
    uint64_t size_ = 0;
    std::vector<ZipEntry> entries_;
};

class ZipInflateStream {
public:
    ~ZipInflateStream();
    // Up to `n` bytes; 0 at the end. Returns -1 (and reports) on damaged data or
    // a CRC mismatch at the end.
    int64_t Read(uint8_t* buffer, size_t n);
    bool eof() const noexcept { return eof_; }

private:
    friend class ZipArchive;
    ZipInflateStream(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}
    void* handle_;
    std::string name_;
    bool eof_ = false;
    bool failed_ = false;
};

}  // namespace engine
