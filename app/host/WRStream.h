#pragma once
// zel::WRStream: a growable byte buffer with separate read and write
// positions. Fixed-width numbers are little-endian, integers base-128
// varints (low group first, no zigzag), strings a varint byte count and
// UTF-8. The readable bytes are [read position, write position): every read
// is checked against the write position, every store against the buffer.
//
// The buffer is owned by the stream; a stream made from a byte vector takes
// that vector without copying.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class WRStream {
public:
    // An empty stream with a buffer of `size` bytes.
    explicit WRStream(int32_t size);
    // Takes `bytes` as the buffer; both positions 0 (a reader sets the write
    // position to the length before reading).
    explicit WRStream(std::vector<uint8_t> bytes);
    WRStream(WRStream&&) noexcept = default;
    WRStream& operator=(WRStream&&) noexcept = default;
    virtual ~WRStream() = default;

    void Reset(std::vector<uint8_t> bytes);
    int32_t size() const noexcept { return mSize; }
    std::span<const uint8_t> Buffer() const noexcept { return mBuffer; }

    int32_t WriteRemain() const noexcept { return mSize - mWritePos; }
    int32_t ReadPos() const noexcept { return mReadPos; }
    // Positions stay inside the buffer: anything else raises.
    void ReadPos(int32_t value) {
        if (value < 0 || value > mSize) ThrowPosition("read");
        mReadPos = value;
    }
    int32_t WritePos() const noexcept { return mWritePos; }
    void WritePos(int32_t value) {
        if (value < 0 || value > mSize) ThrowPosition("write");
        mWritePos = value;
    }
    int32_t ReadSize() const noexcept { return mWritePos - mReadPos; }
    // A copy of the bytes from the read position to the write position.
    std::vector<uint8_t> GetBytes() const;

    // A negative value is sign-extended and takes the 10-byte 64-bit form.
    void WriteVarInt32(int32_t value) {
        if (value >= 0)
            WriteVarint(uint32_t(value));
        else
            WriteVarint(uint64_t(int64_t(value)));
    }
    int32_t ReadVarInt32();
    void WriteVarUInt32(uint32_t value) { WriteVarint(value); }
    uint32_t ReadVarUInt32();
    void WriteVarInt64(int64_t value) { WriteVarint(uint64_t(value)); }
    int64_t ReadVarInt64() { return int64_t(ReadVarUInt64()); }
    void WriteVarUInt64(uint64_t value) { WriteVarint(value); }
    uint64_t ReadVarUInt64();
    // A null text is written as the empty one. Ill-formed UTF-8 is written
    // (and read) with U+FFFD in place of each bad sequence.
    void WriteString(std::string_view value);
    std::string ReadString();
    // The bytes of the next string as they are stored (not decoded), with
    // ReadString's checks; the view lasts until the buffer changes.
    std::string_view ReadStringBytes();
    // The plain form: the name as a string.
    void WriteFieldName(std::string_view name) { WriteString(name); }
    std::string ReadFieldName() { return ReadString(); }

    void WriteSByte(int8_t value) { WriteByte(uint8_t(value)); }
    int8_t ReadSByte() { return int8_t(ReadByte()); }
    void WriteByte(uint8_t value) {
        ensureCapacity(1);
        mBuffer[size_t(mWritePos++)] = value;
    }
    uint8_t ReadByte() {
        CheckReadSize(1);
        return mBuffer[size_t(mReadPos++)];
    }
    void WriteChar(char16_t value) { WriteFixed(value, 2); }
    char16_t ReadChar() { return char16_t(ReadFixed(2)); }
    void WriteShort(int16_t value) { WriteFixed(uint16_t(value), 2); }
    int16_t ReadShort() { return int16_t(ReadFixed(2)); }
    void WriteUShort(uint16_t value) { WriteFixed(value, 2); }
    uint16_t ReadUShort() { return uint16_t(ReadFixed(2)); }
    void WriteInt32(int32_t value) { WriteFixed(uint32_t(value), 4); }
    int32_t ReadInt32() { return int32_t(ReadFixed(4)); }
    void WriteUInt32(uint32_t value) { WriteFixed(value, 4); }
    uint32_t ReadUInt32() { return uint32_t(ReadFixed(4)); }
    void WriteLong(int64_t value) { WriteFixed(uint64_t(value), 8); }
    int64_t ReadLong() { return int64_t(ReadFixed(8)); }
    void WriteULong(uint64_t value) { WriteFixed(value, 8); }
    uint64_t ReadULong() { return ReadFixed(8); }
    void WriteFloat(float value);
    float ReadFloat();
    void WriteDouble(double value);
    double ReadDouble();

    // Appends n bytes from p (the caller's own range); short runs are copied
    // inline.
    void WriteShortBytes(const uint8_t* p, size_t n) {
        ensureCapacity(int32_t(n));
        uint8_t* d = mBuffer.data() + mWritePos;
        if (n > 16) {
            std::memcpy(d, p, n);
        } else if (n >= 8) {
            uint64_t a, b;
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + n - 8, 8);
            std::memcpy(d, &a, 8);
            std::memcpy(d + n - 8, &b, 8);
        } else if (n >= 4) {
            uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            std::memcpy(d, &a, 4);
            std::memcpy(d + n - 4, &b, 4);
        } else {
            for (size_t i = 0; i < n; ++i) d[i] = p[i];
        }
        mWritePos += int32_t(n);
    }
    // Appends `length` bytes of `bytes` from `offset`.
    void WriteRawBytes(std::span<const uint8_t> bytes, int32_t offset, int32_t length);
    void WriteRawBytes(std::span<const uint8_t> bytes) { WriteRawBytes(bytes, 0, int32_t(bytes.size())); }
    // The next `size` bytes.
    std::vector<uint8_t> ReadRawBytes(int32_t size);
    // Makes room for offset + count bytes, then moves the `count` bytes at the
    // write position `offset` bytes to the right; the write position stays.
    // A failure is logged, not raised.
    void MoveWritePos(int32_t offset, int32_t count);

    // Decodes a varint at p with `avail` bytes readable, as ReadVarUInt32 and
    // ReadVarUInt64 read it: up to ten bytes, the groups beyond the type's
    // width dropped (a negative 32-bit value's sign-extended form). The byte
    // count; 0 when the bytes end first; -1 for ten bytes that all go on.
    template <class U>
    static int32_t DecodeVarint(const uint8_t* p, int32_t avail, U& v) noexcept {
        uint64_t result = 0;
        for (int32_t i = 0; i < 10; ++i) {
            if (i >= avail) return 0;
            const uint8_t b = p[i];
            result |= uint64_t(b & 0x7F) << (7 * i);
            if (b < 0x80) {
                v = U(result);
                return i + 1;
            }
        }
        return -1;
    }

    static int ComputeRawVarint32Size(uint32_t value) noexcept {
        if (value < 0x80) return 1;
        if (value < 0x4000) return 2;
        if (value < 0x200000) return 3;
        if ((value >> 28) == 0) return 4;
        return 5;
    }
    static int ComputeRawVarInt32Size(int32_t length) noexcept { return ComputeRawVarint32Size(uint32_t(length)); }
    static void Reverse(std::span<uint8_t> bytes) noexcept;
    // Copies `count` bytes; both ranges are checked.
    static void Copy(std::span<const uint8_t> src, int32_t srcOffset, std::span<uint8_t> dst, int32_t dstOffset,
                     int32_t count);

protected:
    // Grows the buffer so that `n` more bytes fit after the write position.
    void ensureCapacity(int32_t n) {
        if (mSize - mWritePos < n) Grow(n);
    }
    // Raises when fewer than `n` bytes are readable.
    void CheckReadSize(int32_t n) const {
        if (n < 0 || int64_t(mReadPos) + n > mWritePos) ThrowTruncated();
    }
    [[noreturn]] static void ThrowTruncated();
    [[noreturn]] static void ThrowPosition(const char* which);

private:
    void Grow(int32_t n);
    // A base-128 varint of a 32- or 64-bit value: with room for the longest
    // form no check a byte, else byte by byte (which grows the buffer).
    template <class U>
    void WriteVarint(U value) {
        constexpr int32_t kLongest = sizeof(U) == 4 ? 5 : 10;
        if (mSize - mWritePos < kLongest) [[unlikely]] {
            WriteVarintGrowing(value);
            return;
        }
        uint8_t* p = mBuffer.data() + mWritePos;
        int32_t k = 0;
        for (; value > 0x7F; value >>= 7) p[k++] = uint8_t((value & 0x7F) | 0x80);
        p[k++] = uint8_t(value);
        mWritePos += k;
    }
    void WriteVarintGrowing(uint64_t value);
    void WriteFixed(uint64_t value, int bytes) {
        ensureCapacity(bytes);
        uint8_t* p = mBuffer.data() + mWritePos;
        for (int i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
        mWritePos += bytes;
    }
    uint64_t ReadFixed(int bytes);
    template <class U>
    U ReadVarint();

    std::vector<uint8_t> mBuffer;
    int32_t mSize = 0;
    int32_t mReadPos = 0;
    int32_t mWritePos = 0;
};

}  // namespace zel
