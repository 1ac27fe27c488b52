#pragma once
// Reading zip archives: the application package, zipped patches and
// downloads. The archive lies in a file or in memory. A damaged archive gives
// a reported error and no entries; nothing here trusts the bytes.
//
// Stored (uncompressed) entries can be read in place: Window() gives their
// data's offset and length inside the archive, which a reader of the archive
// file can use directly. Deflated entries are read through an inflating stream.
//
// The stream and ReadAll count the bytes they hand out and check their CRC-32
// themselves. Every reader refuses entries whose names could leave an
// extraction folder, and the readers that gather a whole entry in memory
// refuse one larger than a limit before they allocate anything.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The most a whole-entry read gathers in memory unless the caller says otherwise.
inline constexpr uint64_t kZipReadLimit = uint64_t{64} << 20;

// True when an entry name can become a path below an extraction folder and
// stay there: not empty, no NUL, no leading '/' or backslash, no drive letter
// ("C:"), and no empty, "." or ".." step, with backslashes taken as
// separators as well as '/'. A trailing '/' (a folder entry) is allowed.
// Anything that writes entries out to files must check each name with this.
bool IsSafeEntryName(std::string_view name) noexcept;

struct ZipEntry {
    std::string name;
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc32 = 0;
    uint64_t dataOffset = 0;    // where a stored entry's bytes begin; 0 otherwise
    bool safeName = true;       // IsSafeEntryName(name); the readers refuse the entry otherwise
    uint64_t index = 0;         // position in the archive's entry list
    uint64_t directoryPos = 0;  // where its central directory record lies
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
    static std::unique_ptr<ZipArchive> OpenMemory(std::span<const uint8_t> bytes,
                                                  std::string label = "memory");
    ~ZipArchive();

    bool ok() const noexcept { return ok_; }
    const std::vector<ZipEntry>& entries() const noexcept { return entries_; }
    const ZipEntry* Find(std::string_view name) const;
    uint64_t size() const noexcept { return size_; }
    const std::string& label() const noexcept { return label_; }

    // The stored entry's bytes in place; none for deflated entries, and none
    // (reported) for an entry with an unsafe name. The bytes are not checked.
    std::optional<ZipWindow> Window(const ZipEntry& entry) const;
    // Reads a window's bytes (from memory or with one positioned read of the
    // file). False (and reported) when it is longer than `limit`, lies outside
    // the file or memory runs out.
    static bool ReadWindow(const ZipWindow& window, std::vector<uint8_t>& out,
                           uint64_t limit = kZipReadLimit);
    // An independent reader of the entry's uncompressed bytes; null (and
    // reported) when it cannot be opened or its name is unsafe.
    std::unique_ptr<ZipInflateStream> OpenStream(const ZipEntry& entry) const;
    // The whole entry, checked against its declared size and CRC-32. An entry
    // declaring more than `limit` bytes, or more than its compressed bytes can
    // inflate to, is refused before anything is reserved. False (reported, and
    // `out` empty) on any damage or when memory runs out.
    bool ReadAll(const ZipEntry& entry, std::vector<uint8_t>& out, uint64_t limit = kZipReadLimit) const;

private:
    friend class ZipInflateStream;
    ZipArchive() = default;
    void Load();
    void* OpenHandle() const;                    // a fresh minizip reader on the same bytes
    bool Readable(const ZipEntry& entry) const;  // ours and safely named; reports otherwise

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
    // Up to `n` bytes; 0 at the end. Returns -1 (and reports, once) on damaged
    // data, on more or fewer bytes than the entry declares, on a CRC mismatch
    // at the end, or when memory runs out.
    int64_t Read(uint8_t* buffer, size_t n);
    bool eof() const noexcept { return eof_; }

private:
    friend class ZipArchive;
    struct Inflater;  // zlib's state and the compressed bytes in hand
    ZipInflateStream(void* handle, const ZipEntry& entry, const std::string& archive);
    int64_t Fail(std::string_view why, uint64_t a = 0, uint64_t b = 0);
    int64_t Produce(uint8_t* buffer, size_t n);  // bytes of the entry, unchecked
    void* handle_;                               // minizip, positioned on the entry's raw (compressed) bytes
    std::unique_ptr<Inflater> inflater_;         // null for a stored entry
    std::string name_;
    std::string archive_;
    uint64_t declared_;
    uint32_t crc_;
    uint64_t count_ = 0;
    uint32_t running_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

}  // namespace engine
