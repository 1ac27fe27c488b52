/*
 * A growable byte buffer with separate read and write positions, holding the serializer's
 * primitive encodings: varints, fixed-width numbers, length-prefixed strings and raw bytes. Block
 * writers make room first, through ensureCapacity, then copy and advance mWritePos; readers check
 * the remaining size, then advance mReadPos. mSize mirrors the buffer's length, and sizes and
 * positions are int32, which caps a stream at 2147483647 bytes. Growing or resetting may move the
 * storage, so pointers into it must be taken afterwards.
 */
#include "app/host/WRStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "app/host/IStream.h"
#include "core/log/Log.h"
#include "runtime/Stream.h"
#include "runtime/TypeErrors.h"
#include "runtime/Utf16.h"

namespace zel {

namespace {
constexpr const char* kTruncated =
    "CodedInputStream encountered an embedded string or message which claimed to have negative size.";
constexpr const char* kMalformed = "CodedInputStream encountered a malformed varint.";

bool IsAscii(std::string_view s) noexcept {
    for (char c : s)
        if (static_cast<unsigned char>(c) & 0x80) return false;
    return true;
}
}  // namespace

WRStream::WRStream(int32_t size) {
    if (size < 0) throw rt::ArgumentException("size");
    mBuffer.resize(size_t(size));
    mSize = size;
}

WRStream::WRStream(std::vector<uint8_t> bytes) { Reset(std::move(bytes)); }

void WRStream::Reset(std::vector<uint8_t> bytes) {
    if (bytes.size() > size_t(std::numeric_limits<int32_t>::max())) throw rt::ArgumentException("bytes");
    mBuffer = std::move(bytes);
    mSize = int32_t(mBuffer.size());
    mReadPos = mWritePos = 0;
}

void WRStream::ThrowTruncated() { throw rt::IndexOutOfRangeException(kTruncated); }

void WRStream::ThrowPosition(const char* which) {
    throw rt::IndexOutOfRangeException(std::string(which) + " position outside the buffer");
}

// Copies the bytes written but not yet read; neither position moves. Right after Reset both are 0,
// so the result is empty.
std::vector<uint8_t> WRStream::GetBytes() const {
    if (mReadPos >= mWritePos) return {};
    return std::vector<uint8_t>(mBuffer.begin() + mReadPos, mBuffer.begin() + mWritePos);
}

// Adds room for at least n bytes beyond the present size, normally by doubling: from 100, n = 10
// gives 200 and n = 250 gives 350.
void WRStream::Grow(int32_t n) {
    const int64_t need = int64_t(mSize) + n;
    int64_t newSize = need > 2 * int64_t(mSize) ? need : 2 * int64_t(mSize);
    const int64_t limit = std::numeric_limits<int32_t>::max();
    // Near the int32 limit, doubling gives way to the limit itself; if even need is above it, the
    // oversized value is kept so that the check below throws.
    if (newSize > limit) newSize = need <= limit ? limit : need;
    try {
        if (newSize > limit) throw std::length_error("stream larger than 2 GiB");
        mBuffer.resize(size_t(newSize));
    } catch (...) {
        Log::Error("size:{0} newSize:{1}", mSize, newSize);
        throw;
    }
    mSize = int32_t(newSize);
}

uint64_t WRStream::ReadFixed(int bytes) {
    CheckReadSize(bytes);
    const uint8_t* p = mBuffer.data() + mReadPos;
    uint64_t v = 0;
    // The lowest byte comes first in the stream, so the loop runs from the last one down: 01 02 00
    // 00 gives 0x0201, or 513.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    mReadPos += bytes;
    return v;
}

// Seven bits go out per byte, low group first, with the top bit set while more follow: 300 becomes
// AC 02, and 0 still takes one byte.
void WRStream::WriteVarintGrowing(uint64_t value) {
    while (value > 0x7F) {
        WriteByte(uint8_t((value & 0x7F) | 0x80));
        value >>= 7;
    }
    WriteByte(uint8_t(value));
}

int32_t WRStream::ReadVarInt32() { return int32_t(ReadVarUInt32()); }

template <class U>
U WRStream::ReadVarint() {
    const uint8_t* p = mBuffer.data() + mReadPos;
    const int32_t avail = ReadSize();
    if (avail > 0 && p[0] < 0x80) {
        mReadPos += 1;
        return U(p[0]);
    }
    U v = 0;
    const int32_t k = DecodeVarint(p, avail, v);
    // DecodeVarint answers with the number of bytes used, 0 when the input ran out and a negative
    // number when it is malformed; mReadPos moves only on success.
    if (k == 0) ThrowTruncated();
    if (k < 0) throw InvalidProtocolBufferException(kMalformed);
    mReadPos += k;
    return v;
}

uint32_t WRStream::ReadVarUInt32() {
    return ReadVarint<uint32_t>();
}
uint64_t WRStream::ReadVarUInt64() {
    return ReadVarint<uint64_t>();
}

void WRStream::WriteString(std::string_view value) {
    // Declared out here because value may become a view of it, which must stay valid until the
    // memcpy. The length prefix then counts the bytes of the replaced text, not of the original.
    std::string clean;
    if (!IsAscii(value) && !rt::IsValidUtf8(value)) {
        clean = rt::DecodeUtf8(std::span(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
        value = clean;
    }
    if (value.size() > size_t(std::numeric_limits<int32_t>::max() - 16)) throw std::length_error("string too long");
    const int32_t n = int32_t(value.size());
    WriteVarInt32(n);
    if (n == 0) return;
    ensureCapacity(n);
    std::memcpy(mBuffer.data() + mWritePos, value.data(), size_t(n));
    mWritePos += n;
}

// The view points into mBuffer and holds only until the buffer is grown, reset or overwritten;
// ReadString makes a string of its own from it.
std::string_view WRStream::ReadStringBytes() {
    const int32_t n = ReadVarInt32();
    if (n == 0) return {};
    if (n < 0) throw rt::ArgumentException("a string byte count of " + std::to_string(n));
    CheckReadSize(n);
    std::string_view bytes(reinterpret_cast<const char*>(mBuffer.data()) + mReadPos, size_t(n));
    mReadPos += n;
    return bytes;
}

std::string WRStream::ReadString() {
    const std::string_view bytes = ReadStringBytes();
    if (bytes.empty()) return {};
    return rt::DecodeUtf8(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void WRStream::WriteFloat(float value) {
    WriteFixed(std::bit_cast<uint32_t>(value), 4);
}
float WRStream::ReadFloat() { return std::bit_cast<float>(uint32_t(ReadFixed(4))); }
void WRStream::WriteDouble(double value) { WriteLong(std::bit_cast<int64_t>(value)); }
double WRStream::ReadDouble() { return std::bit_cast<double>(ReadLong()); }

void WRStream::WriteRawBytes(std::span<const uint8_t> bytes, int32_t offset, int32_t length) {
    if (offset < 0 || length < 0 || size_t(offset) + size_t(length) > bytes.size())
        throw rt::IndexOutOfRangeException("raw bytes outside the source");
    if (length == 0) return;
    ensureCapacity(length);
    std::memcpy(mBuffer.data() + mWritePos, bytes.data() + offset, size_t(length));
    mWritePos += length;
}

std::vector<uint8_t> WRStream::ReadRawBytes(int32_t size) {
    if (size < 0) throw InvalidProtocolBufferException("InvalidProtocolBufferException.NegativeSize");
    if (size == 0) return {};
    CheckReadSize(size);
    std::vector<uint8_t> out(mBuffer.begin() + mReadPos, mBuffer.begin() + mReadPos + size);
    mReadPos += size;
    return out;
}

void WRStream::MoveWritePos(int32_t offset, int32_t count) {
    try {
        if (offset < 0 || count < 0 || int64_t(mWritePos) + count > mSize ||
            int64_t(offset) + count > std::numeric_limits<int32_t>::max())
            throw rt::IndexOutOfRangeException("bytes to move outside the buffer");
        // Room comes first, since growth may reallocate. With mWritePos 10, offset 2 and count 5,
        // bytes 10 to 14 land on 12 to 16, an overlap that memmove allows. mWritePos itself stays
        // put.
        ensureCapacity(offset + count);
        if (count) std::memmove(mBuffer.data() + mWritePos + offset, mBuffer.data() + mWritePos, size_t(count));
    } catch (const std::exception& e) {
        Log::Error("buffer:{0} writePos:{1}, (WritePos + offset):{2}, count:{3}", mSize, mWritePos,
                   int64_t(mWritePos) + offset, count);
        Log::Exception(e);
    }
}

void WRStream::Reverse(std::span<uint8_t> bytes) noexcept { std::reverse(bytes.begin(), bytes.end()); }

void WRStream::Copy(std::span<const uint8_t> src, int32_t srcOffset, std::span<uint8_t> dst, int32_t dstOffset,
                    int32_t count) {
    // The bounds are checked before the first byte is written, so a refused copy leaves dst
    // untouched.
    if (srcOffset < 0 || dstOffset < 0 || count < 0 || size_t(srcOffset) + size_t(count) > src.size() ||
        size_t(dstOffset) + size_t(count) > dst.size())
        throw rt::IndexOutOfRangeException("copy outside the arrays");
    if (count >= 13) {
        std::memmove(dst.data() + dstOffset, src.data() + srcOffset, size_t(count));
    } else {
        for (int32_t i = 0; i < count; ++i) dst[size_t(dstOffset + i)] = src[size_t(srcOffset + i)];
    }
}

}  // namespace zel
