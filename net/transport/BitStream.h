#pragma once
// A growable byte array with separate read and write positions: the receive
// stream of a connection, the send buffers, and the view of one packet that
// the transports hand on. Readable bytes lie between ReadPos and WritePos.
// Its primitive readers and writers are little-endian (the packet code turns
// header fields with Converter::GetBigEndian).
//
// Positions and sizes are int, as the protocol's lengths are. Reads past the
// write position throw BitStreamOutOfRange "CheckReadSize size:{0} {1}";
// positions set outside the array throw the same type. One thread uses a
// stream at a time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/TypeErrors.h"

namespace BF::Network {

class BitStreamOutOfRange : public rt::ArgumentOutOfRangeException {
public:
    using rt::ArgumentOutOfRangeException::ArgumentOutOfRangeException;
};

class BitStream {
public:
    // An empty buffer of that capacity.
    explicit BitStream(int capacity = 0);
    // A buffer over `data` (taken over, not copied) with both positions 0.
    explicit BitStream(std::vector<uint8_t> data);
    // A buffer over `data` whose write position is its end: all of it readable.
    static BitStream CreateReader(std::vector<uint8_t> data);

    // Takes a new array and zeroes both positions.
    void Reset(std::vector<uint8_t> data);
    // Zeroes both positions.
    void Reset() { mReadPos = mWritePos = 0; }
    // Hands the array out and leaves an empty buffer (capacity 0).
    std::vector<uint8_t> Detach();

    int ReadSize() const { return mWritePos - mReadPos; }
    int WriteRemain() const { return mSize - mWritePos; }
    int ReadPos() const { return mReadPos; }
    void ReadPos(int pos);   // 0 to size(), else BitStreamOutOfRange
    int WritePos() const { return mWritePos; }
    void WritePos(int pos);  // 0 to size(), else BitStreamOutOfRange
    int size() const { return mSize; }
    // The whole array (size() bytes).
    std::span<uint8_t> Buffer() { return {mBuffer.data(), size_t(mSize)}; }
    std::span<const uint8_t> Buffer() const { return {mBuffer.data(), size_t(mSize)}; }
    // The readable bytes, without copying.
    std::span<const uint8_t> Readable() const { return {mBuffer.data() + mReadPos, size_t(ReadSize())}; }

    void WriteByte(uint8_t v);
    void WriteInt16(int16_t v);
    void WriteInt(int32_t v);
    void WriteLong(int64_t v);
    uint8_t ReadByte();
    int16_t ReadInt16();
    int32_t ReadInt32();
    int64_t ReadLong();
    // 7 bits a byte, low group first, 0x80 on every byte but the last.
    void WriteRawVarint32(int32_t v);
    // Appends data[offset, offset + count); a range outside `data` throws.
    void Write(std::span<const uint8_t> data, int offset, int count);
    void Write(std::span<const uint8_t> data) { Write(data, 0, int(data.size())); }
    // Moves the read position by n readable bytes (CheckReadSize first).
    void Skip(int n);

    // A new array with the readable bytes.
    std::vector<uint8_t> GetBytes() const;
    // Moves the bytes from `offset` to the write position to the front: read
    // position 0, write position reduced by `offset`.
    void Move(int offset);
    // Throws "CheckReadSize size:{0} {1}" (the end position needed, the
    // write position) when fewer than n bytes are readable.
    void CheckReadSize(int n) const;
    // When fewer than n bytes are free, grows to the larger of twice the
    // capacity and the capacity plus n (std::length_error past 2 GiB).
    void ensureCapacity(int n);

private:
    uint8_t* WritePtr(int n);  // ensureCapacity, then the write position; moves it by n
    const uint8_t* ReadPtr(int n);

    std::vector<uint8_t> mBuffer;
    int mSize = 0;
    int mReadPos = 0;
    int mWritePos = 0;
};

}  // namespace BF::Network
