#pragma once
// Byte streams of the runtime.
//
// [SECTION] Errors: not supported, closed, end of stream.
// [SECTION] Stream: the base every stream derives from. Each operation a
//           stream does not offer raises NotSupportedException naming it.
// [SECTION] MemoryStream: a stream over bytes in memory, growable or fixed.
// [SECTION] BinaryReader: little-endian numbers and 7-bit-counted UTF-8
//           strings read from a stream it borrows.
//
// Streams are counted (rt::Ref) so that readers and windows can share one;
// a stream held only by its creator (on the stack) is fine as long as no
// Ref is made to it.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/RefCounted.h"

namespace rt {

// ---------------------------------------------------------------------------
// [SECTION] Errors

// An operation the stream (or reader) does not offer.
class NotSupportedException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
// An operation on a stream that was closed.
class ObjectDisposedException : public std::logic_error {
public:
    ObjectDisposedException() : std::logic_error("Cannot access a closed Stream.") {}
};
// A read that needs more bytes than the stream has left.
class EndOfStreamException : public std::runtime_error {
public:
    EndOfStreamException() : std::runtime_error("Unable to read beyond the end of the stream.") {}
};

// ---------------------------------------------------------------------------
// [SECTION] Stream

enum class SeekOrigin : uint8_t { Begin, Current, End };

class Stream : public RefCounted {
public:
    ~Stream() override = default;

    virtual bool CanRead() const noexcept { return false; }
    virtual bool CanSeek() const noexcept { return false; }
    virtual bool CanWrite() const noexcept { return false; }

    // Reads up to buffer.size() bytes; the count read, 0 at the end.
    virtual int32_t Read(std::span<uint8_t> buffer);
    // The next byte, or -1 at the end.
    virtual int32_t ReadByte();
    virtual void Write(std::span<const uint8_t> bytes);
    virtual void WriteByte(uint8_t value);
    // The new position.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin);
    virtual int64_t Position() const;
    virtual void Position(int64_t value);
    virtual int64_t Length() const;
    virtual void SetLength(int64_t value);
    virtual void Flush() {}
    // Releases what the stream holds; later operations raise
    // ObjectDisposedException. Closing twice does nothing.
    virtual void Close() { closed_ = true; }
    bool IsClosed() const noexcept { return closed_; }

    // All bytes from the position to the end.
    std::vector<uint8_t> ReadToEnd();

protected:
    // Raises NotSupportedException "Stream does not support {what}.".
    [[noreturn]] static void NotSupported(const char* what);
    void CheckOpen() const {
        if (closed_) throw ObjectDisposedException();
    }

private:
    bool closed_ = false;
};

// ---------------------------------------------------------------------------
// [SECTION] MemoryStream

class MemoryStream final : public Stream {
public:
    // An empty stream that grows as it is written.
    MemoryStream() = default;
    // A stream over `bytes` (taken, not copied) of fixed length: it can be
    // overwritten but not grown unless `expandable`.
    explicit MemoryStream(std::vector<uint8_t> bytes, bool writable = true, bool expandable = false);
    // A read-only stream over a copy of `bytes`.
    explicit MemoryStream(std::span<const uint8_t> bytes);

    bool CanRead() const noexcept override { return !IsClosed(); }
    bool CanSeek() const noexcept override { return !IsClosed(); }
    bool CanWrite() const noexcept override { return !IsClosed() && writable_; }

    int32_t Read(std::span<uint8_t> buffer) override;
    int32_t ReadByte() override;
    void Write(std::span<const uint8_t> bytes) override;
    void WriteByte(uint8_t value) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Position() const override;
    void Position(int64_t value) override;
    int64_t Length() const override;
    void SetLength(int64_t value) override;
    void Close() override;

    // A copy of the stream's bytes, whatever the position.
    std::vector<uint8_t> ToArray() const;

private:
    void EnsureLength(size_t end);
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool writable_ = true;
    bool expandable_ = true;
};

// ---------------------------------------------------------------------------
// [SECTION] BinaryReader

// Reads from a stream it borrows: the caller keeps the stream alive while the
// reader is used. Numbers are little-endian; a read past the end raises
// EndOfStreamException. ReadByte serves the varint readers of the
// binary-format helpers.
class BinaryReader {
public:
    explicit BinaryReader(Stream& stream);
    Stream& BaseStream() const noexcept { return *stream_; }
    // Closes the stream.
    void Close() { stream_->Close(); }

    uint8_t ReadByte();
    int8_t ReadSByte() { return int8_t(ReadByte()); }
    bool ReadBoolean() { return ReadByte() != 0; }
    int16_t ReadInt16() { return int16_t(ReadFixed(2)); }
    uint16_t ReadUInt16() { return uint16_t(ReadFixed(2)); }
    int32_t ReadInt32() { return int32_t(ReadFixed(4)); }
    uint32_t ReadUInt32() { return uint32_t(ReadFixed(4)); }
    int64_t ReadInt64() { return int64_t(ReadFixed(8)); }
    uint64_t ReadUInt64() { return ReadFixed(8); }
    float ReadSingle();
    double ReadDouble();
    // Up to `count` bytes (fewer at the end of the stream).
    std::vector<uint8_t> ReadBytes(int32_t count);
    // A 7-bit encoded int32 (at most 5 bytes; "Format_Bad7BitInt32" otherwise).
    int32_t Read7BitEncodedInt();
    // A 7-bit encoded byte count and that many UTF-8 bytes; ill-formed bytes
    // read as U+FFFD. A negative count or one beyond the bytes left raises
    // before anything is allocated.
    std::string ReadString();

private:
    uint64_t ReadFixed(int bytes);
    void ReadExactly(std::span<uint8_t> out);
    Stream* stream_;
};

// `bytes` as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string DecodeUtf8(std::span<const uint8_t> bytes);

}  // namespace rt
