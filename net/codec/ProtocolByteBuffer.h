#pragma once
// The byte buffer of the message codec and of the protocol-description
// reader: a position, a limit and a capacity over one byte array, with
// big-endian integers and IEEE 754 numbers. It either views received bytes
// for reading without copying them (Wrap, Reset), or owns an array that
// doubles while an encoder writes into it. A viewed array is never written:
// the first write into a wrapped buffer copies it into an array of its own.
//
// Reads beyond the limit throw BufferOutOfRangeException; writes never fail
// for lack of room. One thread uses a buffer at a time.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "runtime/Exception.h"

namespace BF::Network {

// "Position:{p}, Limit:{l} Out of range!!" for a read past the limit; also
// thrown for arguments that name bytes outside the buffer or the target.
class BufferOutOfRangeException : public rt::Exception {
public:
    using rt::Exception::Exception;
};

class ProtocolByteBuffer {
public:
    // An empty owned array: position and limit 0.
    explicit ProtocolByteBuffer(int capacity = 0);
    ProtocolByteBuffer(ProtocolByteBuffer&& other) noexcept;
    ProtocolByteBuffer& operator=(ProtocolByteBuffer&& other) noexcept;
    ProtocolByteBuffer(const ProtocolByteBuffer&) = delete;
    ProtocolByteBuffer& operator=(const ProtocolByteBuffer&) = delete;

    // A view of the whole array: position 0, limit and capacity its length.
    static ProtocolByteBuffer Wrap(std::span<const uint8_t> bytes);
    // A view of a range: position `start`, limit and capacity start + length.
    static ProtocolByteBuffer Wrap(std::span<const uint8_t> bytes, int start, int length);
    // Re-points the buffer at a range, as Wrap does; the mark is dropped.
    void Reset(std::span<const uint8_t> bytes, int start, int length);

    // The array: its first Capacity() bytes.
    std::span<const uint8_t> Chunks() const { return {data_, size_t(capacity_)}; }
    // The same for writing (a viewed array is copied first).
    std::span<uint8_t> MutableChunks();

    int Position() const { return position_; }
    void Position(int value);  // 0 to Capacity(), else BufferOutOfRangeException
    int Limit() const { return limit_; }
    void Limit(int value);  // 0 to Capacity(), else BufferOutOfRangeException
    int Capacity() const { return capacity_; }
    void Capacity(int value) { ResizeChunk(value); }
    int Remaining() const { return limit_ - position_; }
    int mark() const { return mark_; }

    int Mark();   // mark = position; answers it
    int Reset();  // position = mark, mark = -1; answers the position (no mark: throws)
    void Rewind() { position_ = 0; }
    void Flip();   // limit = position, position = 0
    void Clear();  // position = 0, limit = capacity

    // When n exceeds the capacity, a new array of n bytes receives the old
    // capacity's bytes; then limit = 0 and capacity = n.
    void ResizeChunk(int n);
    // Grows (doubling; a capacity of 0 grows to the size needed) until n more
    // bytes fit at the position.
    void WriteCheck(int n);
    // Throws "Position:{position + n}, Limit:{limit} Out of range!!" when
    // fewer than n bytes are left before the limit.
    void ReadCheck(int n) const;

    // One byte each way, inline for the codec's byte-at-a-time flags and
    // varints; the checks are those of the other reads and writes.
    uint8_t readByte() {
        if (position_ < limit_ && position_ < capacity_) return data_[position_++];
        return readByteSlow();
    }
    void writeByte(uint8_t b) {
        if (!viewing_ && position_ < capacity_) {
            owned_[size_t(position_++)] = b;
            return;
        }
        writeByteSlow(b);
    }
    // `n` bytes at once, inline while they fit the owned array; the checks
    // are those of writeBytes.
    void append(const uint8_t* bytes, size_t n) {
        if (!viewing_ && n <= size_t(capacity_ - position_)) {
            if (n) std::memcpy(owned_.data() + position_, bytes, n);
            position_ += int(n);
            return;
        }
        writeBytes({bytes, n}, 0, int(n));
    }
    // The write position when at least n bytes fit the owned array there,
    // else null (then write through the checked calls); advance(k) moves
    // the position past the k bytes written there.
    uint8_t* writeRoom(size_t n) {
        return !viewing_ && n <= size_t(capacity_ - position_) ? owned_.data() + position_ : nullptr;
    }
    void advance(size_t k) { position_ += int(k); }
    int16_t readShort();
    void writeShort(int16_t v);
    int32_t readInt();
    void writeInt(int32_t v);
    void writeInt(uint32_t v);
    int64_t readLong();
    void writeLong(int64_t v);
    float readFloat();
    void writeFloat(float v) { WriteBE(std::bit_cast<uint32_t>(v)); }
    double readDouble();
    void writeDouble(double v) { WriteBE(std::bit_cast<uint64_t>(v)); }

    // Copies `length` bytes into target[offset, offset + length).
    void readBytes(std::span<uint8_t> target, int offset, int length);
    // Copies source[offset, offset + length); a range outside `source` is
    // logged with Log.Exception and the position stays.
    void writeBytes(std::span<const uint8_t> source, int offset, int length);
    // `length` bytes decoded as UTF-8 (ill-formed sequences become U+FFFD)
    // through the text scratch, which grows to the longest text read.
    std::string readString(int length);
    // Size of the text scratch: 256 at first.
    size_t stringBytesSize() const { return stringBytes_.size(); }

private:
    // Big-endian, inline while the bytes fit the owned array.
    template <class U>
    void WriteBE(U v) {
        if constexpr (std::endian::native == std::endian::little) {
            if (!viewing_ && int(sizeof(U)) <= capacity_ - position_) {
                if constexpr (sizeof(U) == 8)
                    v = U(__builtin_bswap64(v));
                else
                    v = U(__builtin_bswap32(v));
                std::memcpy(owned_.data() + position_, &v, sizeof(U));
                position_ += int(sizeof(U));
                return;
            }
        }
        WriteBESlow(v);
    }
    void WriteBESlow(uint32_t v);
    void WriteBESlow(uint64_t v);
    uint8_t readByteSlow();
    void writeByteSlow(uint8_t b);
    uint8_t* WritePtr(int n);       // WriteCheck, then the write position; moves it by n
    const uint8_t* ReadPtr(int n);  // ReadCheck, then the read position; moves it by n
    void OwnArray(size_t size);     // copies a viewed array into an owned one

    std::vector<uint8_t> owned_;
    const uint8_t* data_ = nullptr;  // owned_.data() or the viewed bytes
    bool viewing_ = false;
    int position_ = 0;
    int limit_ = 0;
    int capacity_ = 0;
    int mark_ = -1;
    std::vector<uint8_t> stringBytes_;
};

}  // namespace BF::Network
