#pragma once
// TEA block cipher (8-byte blocks, 128-bit key, little-endian words) with the
// pack tables' 32-round form and a 16-round form, in-place encipherment of a
// stream range, and a read-only deciphering stream.
//
// The built-in keys are build settings (cmake/PackKeys.cmake), shared by the
// framework and the tools that write packs.
#include <array>
#include <cstdint>
#include <span>

#include "runtime/Stream.h"

namespace Encrypt {

using TeaKey = std::array<uint32_t, 4>;

// 32 rounds; the cipher of every pack table.
class Tea {
public:
    static const TeaKey& default_key();
    // Enciphers floor(lenght / 8) whole blocks of `src` from `start` in place;
    // a trailing part shorter than a block stays as it is. A range outside
    // `src` raises rt::ArgumentOutOfRangeException.
    static void encrypt(std::span<uint8_t> src, int32_t start, int32_t lenght, const TeaKey* k = nullptr);
    static void decrypt(std::span<uint8_t> src, int32_t start, int32_t lenght, const TeaKey* k = nullptr);
    // Enciphers `lenght` bytes of the stream in place from `start`, through
    // the work buffer (at least 8 bytes). Raises "EncryptStream lenght not
    // Enough" when the stream holds fewer bytes.
    static void EncryptStream(rt::Stream& stream, int32_t start, int32_t lenght, std::span<uint8_t> bytes);
};

// 16 rounds with a key of its own.
class Tea16 {
public:
    static const TeaKey& default_key();
    static void encrypt(std::span<uint8_t> src, int32_t start, int32_t lenght, const TeaKey* k = nullptr);
    static void decrypt(std::span<uint8_t> src, int32_t start, int32_t lenght, const TeaKey* k = nullptr);
};

// Hands out the deciphered bytes of a stream; blocks count from the stream's
// first byte read, a trailing part shorter than a block is handed out as read.
class DecryptInputBuffer {
public:
    explicit DecryptInputBuffer(rt::Ref<rt::Stream> stream) : DecryptInputBuffer(std::move(stream), 4096) {}
    // The buffer holds 1024 bytes below that, else bufferSize rounded down to a multiple of 8.
    DecryptInputBuffer(rt::Ref<rt::Stream> stream, int32_t bufferSize);

    int32_t RawLength() const noexcept { return rawLength; }
    std::span<const uint8_t> RawData() const noexcept { return rawData; }
    void Fill();
    int32_t ReadRawBuffer(std::span<uint8_t> buffer) { return ReadRawBuffer(buffer, 0, int32_t(buffer.size())); }
    // A negative length raises rt::ArgumentOutOfRangeException naming "length".
    int32_t ReadRawBuffer(std::span<uint8_t> outBuffer, int32_t offset, int32_t length);

private:
    std::vector<uint8_t> rawData;
    int32_t rawLength = 0;
    int32_t available = 0;
    rt::Ref<rt::Stream> inputStream;
};

// Enciphers whole blocks of the buffers given in place (the caller writes
// them); bytes short of a block are carried and written plain by Full().
class EncryptInputBuffer {
public:
    explicit EncryptInputBuffer(rt::Ref<rt::Stream> stream) : inputStream(std::move(stream)) {}
    void WriteRawBuffer(std::span<uint8_t> buffer) { WriteRawBuffer(buffer, 0, int32_t(buffer.size())); }
    void WriteRawBuffer(std::span<uint8_t> outBuffer, int32_t offset, int32_t length);
    void Full();

private:
    rt::Ref<rt::Stream> inputStream;
    uint8_t bytes[8] = {};
    int32_t rawLenght = 0;
};

// A read-only stream that deciphers another.
class TeaStream final : public rt::Stream {
public:
    explicit TeaStream(rt::Ref<rt::Stream> stream);

    int32_t Read(std::span<uint8_t> buffer) override { return inf.ReadRawBuffer(buffer, 0, int32_t(buffer.size())); }
    int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) { return inf.ReadRawBuffer(buffer, offset, count); }
    bool CanRead() const noexcept override { return baseInputStream->CanRead(); }
    bool CanSeek() const noexcept override { return false; }
    bool CanWrite() const noexcept override { return false; }
    int64_t Length() const override { return baseInputStream->Length(); }
    int64_t Position() const override { return baseInputStream->Position(); }
    void Position(int64_t) override;
    void SetLength(int64_t) override;
    void Write(std::span<const uint8_t>) override;
    void WriteByte(uint8_t) override;
    void BeginWrite();
    int64_t Seek(int64_t, rt::SeekOrigin) override;
    void Flush() override { baseInputStream->Flush(); }
    void Close() override;

private:
    rt::Ref<rt::Stream> baseInputStream;
    DecryptInputBuffer inf;
};

}  // namespace Encrypt
