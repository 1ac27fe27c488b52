/*
 * Keeps a byte buffer with separate read and write positions, both held between 0 and `mSize`.
 * Writes go through WritePtr, which grows the buffer when needed; reads go through ReadPtr, which
 * throws when too few bytes are left. `mSize` is the size of the whole buffer, not the number of
 * bytes written. Fixed-width integers are stored lowest byte first on every platform, because they
 * are put together by shifts.
 */
#include "net/transport/BitStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

#include "runtime/Format.h"

namespace BF::Network {

namespace {

[[noreturn]] void OutOfRange(const char* what, int value, int size) {
    throw BitStreamOutOfRange(rt::Format("BitStream {0}:{1} size:{2}", what, value, size));
}

}  // namespace

BitStream::BitStream(int capacity) {
    if (capacity < 0) OutOfRange("capacity", capacity, 0);
    mBuffer.resize(size_t(capacity));
    mSize = capacity;
}

BitStream::BitStream(std::vector<uint8_t> data) { Reset(std::move(data)); }

BitStream BitStream::CreateReader(std::vector<uint8_t> data) {
    BitStream stream(std::move(data));
    // The constructor leaves both positions at 0, ready for writing over the data; moving the
    // write position to the end makes all of it readable instead.
    stream.mWritePos = stream.mSize;
    return stream;
}

void BitStream::Reset(std::vector<uint8_t> data) {
    // Positions and sizes are ints, so a longer array could not be addressed.
    if (data.size() > size_t(INT_MAX)) throw std::length_error("BitStream: array above 2 GiB");
    mBuffer = std::move(data);
    mSize = int(mBuffer.size());
    mReadPos = mWritePos = 0;
}

std::vector<uint8_t> BitStream::Detach() {
    std::vector<uint8_t> out = std::move(mBuffer);
    // A moved-from vector has no specified content, so it is emptied explicitly to agree with the
    // zeroed size.
    mBuffer = {};
    mSize = mReadPos = mWritePos = 0;
    return out;
}

void BitStream::ReadPos(int pos) {
    if (pos < 0 || pos > mSize) OutOfRange("ReadPos", pos, mSize);
    mReadPos = pos;
}

void BitStream::WritePos(int pos) {
    if (pos < 0 || pos > mSize) OutOfRange("WritePos", pos, mSize);
    mWritePos = pos;
}

void BitStream::CheckReadSize(int n) const {
    if (n < 0 || ReadSize() < n)
        throw BitStreamOutOfRange(rt::Format("CheckReadSize size:{0} {1}", int64_t(mReadPos) + n, mWritePos));
}

void BitStream::ensureCapacity(int n) {
    if (n < 0) OutOfRange("ensureCapacity", n, mSize);
    if (WriteRemain() >= n) return;
    // Doubling keeps repeated small writes cheap, and the second term serves large writes and an
    // empty buffer. With size 16, n = 10 gives 32 and n = 40 gives 56. The sums are 64-bit so that
    // they cannot overflow an int.
    const int64_t grown = std::max<int64_t>(int64_t(mSize) * 2, int64_t(mSize) + n);
    const int64_t needed = int64_t(mWritePos) + n;
    if (needed > INT_MAX) throw std::length_error("BitStream: above 2 GiB");
    mBuffer.resize(size_t(std::min<int64_t>(grown, INT_MAX)));
    mSize = int(mBuffer.size());
}

uint8_t* BitStream::WritePtr(int n) {
    ensureCapacity(n);
    // Taken after the growth, which may move the buffer; the pointer holds only until the next
    // call that grows or replaces it.
    uint8_t* p = mBuffer.data() + mWritePos;
    mWritePos += n;
    return p;
}

const uint8_t* BitStream::ReadPtr(int n) {
    CheckReadSize(n);
    const uint8_t* p = mBuffer.data() + mReadPos;
    mReadPos += n;
    return p;
}

void BitStream::WriteByte(uint8_t v) { *WritePtr(1) = v; }

void BitStream::WriteInt16(int16_t v) {
    uint8_t* p = WritePtr(2);
    const auto u = uint16_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}

void BitStream::WriteInt(int32_t v) {
    uint8_t* p = WritePtr(4);
    const auto u = uint32_t(v);
    // 0x01020304 is stored as 04 03 02 01. A caller that needs big-endian swaps the value first,
    // as RawPacket does for its length.
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

void BitStream::WriteLong(int64_t v) {
    uint8_t* p = WritePtr(8);
    const auto u = uint64_t(v);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(u >> (8 * i));
}

uint8_t BitStream::ReadByte() { return *ReadPtr(1); }

int16_t BitStream::ReadInt16() {
    const uint8_t* p = ReadPtr(2);
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

int32_t BitStream::ReadInt32() {
    const uint8_t* p = ReadPtr(4);
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(p[i]) << (8 * i);
    return int32_t(u);
}

int64_t BitStream::ReadLong() {
    const uint8_t* p = ReadPtr(8);
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(p[i]) << (8 * i);
    return int64_t(u);
}

void BitStream::WriteRawVarint32(int32_t v) {
    // Unsigned, so that the shift brings in zeros and the loop ends for negative values too: -1
    // takes five bytes. 300 becomes AC 02, the low seven bits first with the top bit marking that
    // more follow.
    auto u = uint32_t(v);
    while (u > 0x7F) {
        WriteByte(uint8_t((u & 0x7F) | 0x80));
        u >>= 7;
    }
    WriteByte(uint8_t(u));
}

void BitStream::Write(std::span<const uint8_t> data, int offset, int count) {
    // The signs are tested first, so the casts to size_t cannot turn a negative value into a huge
    // one.
    if (offset < 0 || count < 0 || size_t(offset) + size_t(count) > data.size())
        throw BitStreamOutOfRange(
            rt::Format("BitStream Write offset:{0} count:{1} length:{2}", offset, count, data.size()));
    if (count == 0) return;
    uint8_t* p = WritePtr(count);
    // `data` must not view this stream's own buffer, since WritePtr may just have moved it.
    std::memcpy(p, data.data() + offset, size_t(count));
}

void BitStream::Skip(int n) { ReadPtr(n); }

std::vector<uint8_t> BitStream::GetBytes() const {
    auto r = Readable();
    return {r.begin(), r.end()};
}

void BitStream::Move(int offset) {
    if (offset < 0 || offset > mWritePos) OutOfRange("Move", offset, mWritePos);
    const int rest = mWritePos - offset;
    // The ranges may overlap, hence memmove. With 10 bytes written and offset 4, the last 6 move
    // to the front and the write position becomes 6.
    if (rest > 0 && offset > 0) std::memmove(mBuffer.data(), mBuffer.data() + offset, size_t(rest));
    // The offset counts from the start of the buffer, not from the read position, so any reading
    // progress is dropped here.
    mReadPos = 0;
    mWritePos = rest;
}

}  // namespace BF::Network
