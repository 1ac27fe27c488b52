#pragma once
// Pack archives: a TEA-enciphered table of contents followed by the files'
// bytes, plain and back to back, so each file is a byte range of the archive.
// All integers little-endian; the archive may start at an offset A inside
// another file (a pack stored in the application package).
//
//   A + 0   int32 H  header length: from A to the first data byte
//   A + 4   int32 N  entry count
//   A + 8   N entries: name (7-bit count + UTF-8), int32 offset from the
//           data start A + H, size as a 7-bit varint
//   A + H   the data
//
// The first 8 * floor(H / 8) bytes from A are enciphered in 8-byte blocks;
// the last H mod 8 bytes of the header and the data stay plain.
//
// Names are lookup keys and are kept as stored. The folder form is a folder
// with "filelist.txt" and the files, located by a callback.
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/Version.h"
#include "resources/packs/StreamOffset.h"
#include "resources/transfer/FileList.h"
#include "runtime/BinaryWriter.h"
#include "runtime/FileStream.h"

namespace BF {

// One read-only handle on a pack file, shared by the windows over its
// entries: each window reads at its own position (positioned reads), so the
// windows never disturb each other and opening an entry opens no file. The
// handle closes when the last window and the resource set let it go.
//
// Small reads go through one block of the file kept by the handle (under its
// lock, from any thread), so neighbouring entries cost one read between them.
// The block is dropped whenever the file's size or modification time is not
// what it was when the block was read (Linked looks at both).
class PackFile final : public rt::RefCounted {
public:
    // Null when the file cannot be opened (the caller falls back to opening
    // it per entry, which reports why).
    static rt::Ref<PackFile> Open(const std::string& path) noexcept;
    ~PackFile() override;
    PackFile(const PackFile&) = delete;
    PackFile& operator=(const PackFile&) = delete;

    const std::string& path() const noexcept { return path_; }
    // Whether the file is still in a folder: false once it was deleted or
    // replaced (renamed over), when its path names another file or none.
    // Drops the kept block when the file changed since it was read.
    //
    // The file is looked at (one fstat) at most once every kRecheckNs of the
    // coarse monotonic clock, and at once after FilesChanged: opening many
    // entries in a row costs no system call each, and a change made from
    // outside the process is seen within a few milliseconds.
    bool Linked() noexcept;
    // Called by the code that deletes, replaces or rewrites files that may
    // be packs: every handle looks at its file again at its next use.
    static void FilesChanged() noexcept { generation_.fetch_add(1, std::memory_order_acq_rel); }
    static constexpr int64_t kRecheckNs = 2'000'000;
    // Up to buffer.size() bytes at `position`, fewer at the end of the file;
    // a failed read raises rt::IOException.
    int32_t ReadAt(int64_t position, std::span<uint8_t> buffer);

private:
    PackFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int32_t ReadDirect(int64_t position, std::span<uint8_t> buffer) const;

    int fd_;
    std::string path_;
    std::mutex lock_;
    std::vector<uint8_t> block_;  // the kept bytes of the file
    int64_t blockStart_ = 0;
    size_t blockLength_ = 0;
    // The file's size and modification time when the block was read.
    int64_t stampSize_ = -1;
    int64_t stampTime_ = 0;
    // When Linked last looked at the file, and the generation it saw; once
    // unlinked, a file stays so.
    std::atomic<int64_t> checkedAt_{std::numeric_limits<int64_t>::min()};
    std::atomic<uint64_t> checkedGeneration_{0};
    std::atomic<bool> unlinked_{false};
    static inline std::atomic<uint64_t> generation_{1};
};

namespace detail {
// Where one resource file lies: the disk file, the first byte's offset, the length.
struct Res {
    Res() = default;
    Res(std::string pag_, int32_t offset_, int32_t size_, rt::Ref<PackFile> file_ = {})
        : pag(std::move(pag_)), offset(offset_), size(size_), file(std::move(file_)) {}

    std::string pag;
    int32_t offset = 0;
    int32_t size = 0;
    // The pack's shared handle, when the resource set holds one.
    rt::Ref<PackFile> file;
    // A window over the shared handle while its file is still in place, else
    // with its own open file; null (logged) when the file cannot be opened.
    rt::Ref<rt::Stream> GetStream() const;
};
}  // namespace detail

class Archive {
public:
    class PartialInputStream;
    class DStream;

    struct FileItem {
        std::string name;
        int32_t offset = 0;  // from the data start
        int32_t size = 0;
        // Reads one entry of the table.
        static FileItem Create(rt::BinaryReader& reader);
        rt::Ref<PartialInputStream> GetStream(const Archive& archive) const;
        rt::Ref<DStream> GetDStream(const Archive& archive) const;
    };
    // The writer's input: a name and a readable stream of the entry's bytes.
    struct Item {
        std::string name;
        rt::Ref<rt::Stream> stream;
    };
    using OnGetFileItem = std::function<std::optional<detail::Res>(const std::string& file)>;

    static constexpr const char* archive_item_file = "filelist.txt";
    static constexpr const char* version_file = "resoruce_config";

    // Opens `file` for reading at `offset`; reads nothing yet. A missing or
    // unreadable file raises rt::IOException.
    Archive(const std::string& file, int32_t offset);
    // The folder form; reads its version through the list's "resoruce_config".
    Archive(std::shared_ptr<FileList> filelist, OnGetFileItem onGetFileItem);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Reads the table: onheadend(N) once, then once(item) per entry. Bad
    // bytes raise (rt::InvalidDataException and others).
    void ReadInfo(const std::function<void(FileItem&&)>& once, const std::function<void(int32_t)>& onheadend = {});
    // The table into fileItems() and the version; errors are logged as
    // "file:{0} {1} init error!" and the entries read before stay.
    void InitDefault();
    // The first entry of that name.
    const FileItem* Find(std::string_view name) const;
    void Close();
    void Release() { Close(); }

    int32_t data_offset() const noexcept { return data_position_; }
    const std::string& data_file() const noexcept { return data_file_; }
    const std::optional<Version>& current_version() const noexcept { return current_version_; }
    void SetCurrentVersion(std::optional<Version> v) { current_version_ = std::move(v); }
    // Null for the folder form and after Close.
    const std::vector<FileItem>* fileItems() const noexcept { return fileItems_ ? &*fileItems_ : nullptr; }
    const std::shared_ptr<FileList>& filelist() const noexcept { return filelist_; }
    const OnGetFileItem& onGetFileItem() const noexcept { return onGetFileItem_; }
    rt::Stream* baseStream() const noexcept { return baseStream_.get(); }

    // Writes the header at the writer's position; returns H.
    static int32_t WriteFileItems(rt::BinaryWriter& writer, const std::vector<FileItem>& fileItems);
    // Writes a new archive of the items (names with "\" turned into "/"),
    // closing each item's stream; the work buffer needs at least 8 bytes.
    static void Generate(const std::string& file, const std::vector<Item>& items, std::span<uint8_t> bytes);
    static void Generate(const std::string& file, const std::vector<std::pair<std::string, rt::Ref<rt::Stream>>>& map,
                         std::span<uint8_t> bytes);
    // Copies the stream to the writer through `bytes`, flushes, closes the stream.
    static void WriteCrc32AndData(rt::BinaryWriter& writer, rt::Stream& stream, const FileItem& item,
                                  std::span<uint8_t> bytes);

protected:
    void set_data_file(std::string f) { data_file_ = std::move(f); }
    void set_fileItems(std::optional<std::vector<FileItem>> items) { fileItems_ = std::move(items); }

private:
    rt::Ref<rt::FileStream> baseStream_;
    int32_t data_position_ = 0;
    std::string data_file_;
    std::optional<Version> current_version_;
    std::optional<std::vector<FileItem>> fileItems_;
    std::shared_ptr<FileList> filelist_;
    OnGetFileItem onGetFileItem_;
};

// A window that owns its stream or file, or reads a shared pack handle.
class Archive::PartialInputStream final : public StreamWindow {
public:
    // Positions `stream` at `start`.
    PartialInputStream(rt::Ref<rt::Stream> stream, int64_t start, int64_t length);
    // Opens the existing file read-only (rt::IOException when it cannot).
    PartialInputStream(const std::string& file, int64_t start, int64_t length);
    // Reads the shared handle at the window's own position.
    PartialInputStream(rt::Ref<PackFile> file, int64_t start, int64_t length);
    int32_t Read(std::span<uint8_t> buffer) override;
    int32_t ReadByte() override;
    void Close() override;

protected:
    rt::Stream& Base() override;
    void Reposition(int64_t target) override;

private:
    rt::Ref<rt::Stream> baseStream_;
    // The shared-handle form: small reads go through a buffer of the
    // window's next bytes, so byte-wise readers cost no read each.
    rt::Ref<PackFile> file_;
    std::vector<uint8_t> buffer_;
    int64_t bufferStart_ = 0;  // file offset of buffer_[0]
    size_t bufferLength_ = 0;
};

// A window that opens its file on first use and gives the handle back on
// Close/TryClose; the next read or seek opens it again where it stood.
class Archive::DStream final : public StreamWindow {
public:
    DStream(std::string file, int64_t start, int64_t length)
        : StreamWindow(start, length), file_(std::move(file)) {}
    void Close() override { TryClose(); }
    void TryClose();
    bool IsOpen() const noexcept { return bool(baseStream); }
    const std::string& file() const noexcept { return file_; }

protected:
    rt::Stream& Base() override;

private:
    std::string file_;
    rt::Ref<rt::FileStream> baseStream;
};

// Reads the first line of a stream (UTF-8, a leading byte-order mark skipped).
std::string ReadFirstLine(rt::Stream& stream);

}  // namespace BF
