#pragma once
// gzip (RFC 1952) over another stream, through zlib: decompressing reads or
// compressing writes at the default level. The base stream is shared (Ref)
// and closed with this one unless `leaveOpen`, or borrowed and left open.
//
// Damaged or truncated compressed data raises rt::InvalidDataException when
// it is read; the bytes inflated before the damage are handed out first (a
// read that inflated some returns them, and the next read raises).
#include <cstdint>
#include <memory>

#include "runtime/Stream.h"

namespace rt {

class InvalidDataException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class CompressionMode : uint8_t { Decompress, Compress };

class GZipStream final : public Stream {
public:
    GZipStream(Ref<Stream> base, CompressionMode mode, bool leaveOpen = false);
    // Borrows `base` (the caller keeps it alive) and leaves it open.
    GZipStream(Stream& base, CompressionMode mode);
    ~GZipStream() override;

    Stream& BaseStream() const noexcept { return *base_; }
    bool CanRead() const noexcept override { return !IsClosed() && mode_ == CompressionMode::Decompress; }
    bool CanWrite() const noexcept override { return !IsClosed() && mode_ == CompressionMode::Compress; }

    int32_t Read(std::span<uint8_t> buffer) override;
    void Write(std::span<const uint8_t> bytes) override;
    void Flush() override;
    // Finishes the compressed form (compressing), then closes the base unless left open.
    void Close() override;

private:
    struct State;
    void Finish();
    Ref<Stream> owned_;
    Stream* base_;
    CompressionMode mode_;
    bool leaveOpen_;
    std::unique_ptr<State> z_;
};

// The gzip form of `bytes`, and back. Decompress raises InvalidDataException on damage.
std::vector<uint8_t> GZipCompress(std::span<const uint8_t> bytes);
std::vector<uint8_t> GZipDecompress(std::span<const uint8_t> bytes);

}  // namespace rt
