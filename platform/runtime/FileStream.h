#pragma once
// A stream over a file on disk. Reads go through a small buffer of the
// stream's own; positions are kept by the stream (positioned reads and
// writes), so two streams on one file never disturb each other.
#include <cstdint>
#include <string>

#include "runtime/Stream.h"

namespace rt {

// A file that cannot be opened, created, read or written; a seek past the
// end of a window.
class IOException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// An operation that the object's state does not allow (a position past the
// end of a window).
class InvalidOperationException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

enum class FileMode : uint8_t {
    Open,          // an existing file
    CreateNew,     // a new file; fails when it exists
    Create,        // a new file, or an existing one truncated
    OpenOrCreate,  // an existing file, else a new one
};
enum class FileAccess : uint8_t { Read, Write, ReadWrite };

class FileStream final : public Stream {
public:
    // Raises IOException "Could not open file '{path}': {reason}".
    FileStream(const std::string& path, FileMode mode, FileAccess access, int32_t bufferSize = 4096);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Opens an existing file for reading.
    static Ref<FileStream> OpenRead(const std::string& path) {
        return MakeRef<FileStream>(path, FileMode::Open, FileAccess::Read);
    }

    const std::string& Name() const noexcept { return path_; }

    bool CanRead() const noexcept override { return !IsClosed() && access_ != FileAccess::Write; }
    bool CanSeek() const noexcept override { return !IsClosed(); }
    bool CanWrite() const noexcept override { return !IsClosed() && access_ != FileAccess::Read; }

    int32_t Read(std::span<uint8_t> buffer) override;
    int32_t ReadByte() override;
    void Write(std::span<const uint8_t> bytes) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Position() const override;
    void Position(int64_t value) override;
    int64_t Length() const override;
    void SetLength(int64_t value) override;
    void Flush() override;
    void Close() override;

private:
    std::string path_;
    int fd_ = -1;
    FileAccess access_;
    int64_t position_ = 0;
    std::vector<uint8_t> buffer_;
    int64_t bufferStart_ = 0;  // file offset of buffer_[0]
    size_t bufferLength_ = 0;  // valid bytes in buffer_
};

}  // namespace rt
