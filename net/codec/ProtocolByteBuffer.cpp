/*
 * Moves big-endian values in and out of a byte array that is either borrowed or owned. Reads pass
 * through ReadCheck and ReadPtr, which stop at the limit; writes pass through WriteCheck and
 * WritePtr, which first copy a borrowed array or grow an owned one. Growth sets the limit to 0, so
 * after writing, Flip must be called before the bytes can be read back. Pointers and spans into
 * the array do not survive growth.
 */
#include "net/codec/ProtocolByteBuffer.h"

#include <bit>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "core/log/Log.h"
#include "runtime/Utf16.h"

namespace BF::Network {

namespace {

constexpr size_t kStringScratch = 256;

// The message names the end the read would have reached: 4 bytes at position 6 with limit 8 give
// "Position:10, Limit:8 Out of range!!".
[[noreturn]] void OutOfRange(int64_t end, int64_t limit) {
    throw BufferOutOfRangeException("Position:" + std::to_string(end) + ", Limit:" + std::to_string(limit) +
                                    " Out of range!!");
}

[[noreturn]] void BadArgument(const char* what) {
    throw BufferOutOfRangeException(what);
}

// The sum is taken in 64 bits, as two ints of 2000000000 would overflow. An empty range at the
// very end is accepted.
void CheckRange(size_t size, int start, int length) {
    if (start < 0 || length < 0 || int64_t(start) + length > int64_t(size))
        BadArgument("ProtocolByteBuffer: the range lies outside the array");
}

}  // namespace

ProtocolByteBuffer::ProtocolByteBuffer(int capacity) : stringBytes_(kStringScratch) {
    if (capacity < 0) BadArgument("ProtocolByteBuffer: negative capacity");
    owned_.resize(size_t(capacity));
    data_ = owned_.data();
    capacity_ = capacity;
}

ProtocolByteBuffer::ProtocolByteBuffer(ProtocolByteBuffer&& other) noexcept {
    *this = std::move(other);
}

ProtocolByteBuffer& ProtocolByteBuffer::operator=(ProtocolByteBuffer&& other) noexcept {
    if (this == &other) return *this;
    owned_ = std::move(other.owned_);
    viewing_ = other.viewing_;
    // A view keeps pointing at the borrowed bytes, while an owner must point into the vector it
    // has just taken over.
    data_ = viewing_ ? other.data_ : owned_.data();
    position_ = other.position_;
    limit_ = other.limit_;
    capacity_ = other.capacity_;
    mark_ = other.mark_;
    stringBytes_ = std::move(other.stringBytes_);
    // The source is left as an empty owner of capacity 0, which can be written to again.
    other.owned_.clear();
    other.data_ = nullptr;
    other.viewing_ = false;
    other.position_ = other.limit_ = other.capacity_ = 0;
    other.mark_ = -1;
    return *this;
}

ProtocolByteBuffer ProtocolByteBuffer::Wrap(std::span<const uint8_t> bytes) {
    if (bytes.size() > size_t(INT_MAX)) BadArgument("ProtocolByteBuffer: the array is too large");
    return Wrap(bytes, 0, int(bytes.size()));
}

ProtocolByteBuffer ProtocolByteBuffer::Wrap(std::span<const uint8_t> bytes, int start, int length) {
    ProtocolByteBuffer b(0);
    b.Reset(bytes, start, length);
    return b;
}

// Positions stay absolute within the array: start 4 and length 10 give position 4 and limit 14, so
// Rewind goes to byte 0 and not to the start. The bytes are borrowed and must outlive the view.
void ProtocolByteBuffer::Reset(std::span<const uint8_t> bytes, int start, int length) {
    CheckRange(bytes.size(), start, length);
    owned_.clear();
    data_ = bytes.data();
    viewing_ = true;
    position_ = start;
    limit_ = capacity_ = start + length;
    mark_ = -1;
}

void ProtocolByteBuffer::OwnArray(size_t size) {
    // The copy is complete before owned_ is replaced, because data_ may point into owned_.
    std::vector<uint8_t> copy(size);
    if (capacity_ > 0) std::memcpy(copy.data(), data_, std::min(size, size_t(capacity_)));
    owned_ = std::move(copy);
    data_ = owned_.data();
    viewing_ = false;
}

std::span<uint8_t> ProtocolByteBuffer::MutableChunks() {
    if (viewing_) OwnArray(size_t(capacity_));
    return {owned_.data(), size_t(capacity_)};
}

// Checked against the capacity, not the limit; a position beyond the limit is accepted, and the
// next read of a byte throws.
void ProtocolByteBuffer::Position(int value) {
    if (value < 0 || value > capacity_) BadArgument("ProtocolByteBuffer: position outside the capacity");
    position_ = value;
}

void ProtocolByteBuffer::Limit(int value) {
    if (value < 0 || value > capacity_) BadArgument("ProtocolByteBuffer: limit outside the capacity");
    limit_ = value;
}

int ProtocolByteBuffer::Mark() {
    mark_ = position_;
    return mark_;
}

int ProtocolByteBuffer::Reset() {
    // A mark at 0 is valid, so only negative values mean that none is set. A mark serves once.
    if (mark_ < 0) BadArgument("ProtocolByteBuffer: Reset without a mark");
    position_ = mark_;
    mark_ = -1;
    return position_;
}

// The order matters, since the limit takes the old position: after 12 written bytes the limit is
// 12 and reading starts at 0. A second Flip at once would leave nothing to read.
void ProtocolByteBuffer::Flip() {
    limit_ = position_;
    position_ = 0;
}

void ProtocolByteBuffer::Clear() {
    position_ = 0;
    limit_ = capacity_;
}

// The limit drops to 0 even when n does not exceed the capacity. In that case the array is kept, a
// view stays a view, and the position is not moved.
void ProtocolByteBuffer::ResizeChunk(int n) {
    if (n < 0) BadArgument("ProtocolByteBuffer: negative capacity");
    if (n > capacity_) OwnArray(size_t(n));
    limit_ = 0;
    capacity_ = n;
}

void ProtocolByteBuffer::WriteCheck(int n) {
    if (n < 0) BadArgument("ProtocolByteBuffer: negative length");
    const int64_t need = int64_t(position_) + n;
    if (need > INT_MAX) throw std::length_error("ProtocolByteBuffer: more than 2 GiB");
    if (need <= capacity_) {
        if (viewing_) OwnArray(size_t(capacity_));
        return;
    }
    // Doubling cannot leave 0, so an empty buffer starts at the size needed. With capacity 100,
    // position 90 and n 200 the need is 290, and the capacity goes from 100 over 200 to 400.
    int64_t cap = capacity_ == 0 ? need : capacity_;
    while (cap < need) cap *= 2;
    // Doubling can pass INT_MAX; the cut value still covers the need, which was checked against
    // INT_MAX above.
    ResizeChunk(int(std::min<int64_t>(cap, INT_MAX)));
}

void ProtocolByteBuffer::ReadCheck(int n) const {
    if (n < 0) BadArgument("ProtocolByteBuffer: negative length");
    const int64_t end = int64_t(position_) + n;
    // The capacity is tested too, because Flip after a shrink can set a limit above it: position
    // 12, capacity cut to 8, limit 12.
    if (end > limit_ || end > capacity_) OutOfRange(end, limit_);
}

uint8_t* ProtocolByteBuffer::WritePtr(int n) {
    WriteCheck(n);
    // Taken after WriteCheck, which may have replaced the array.
    uint8_t* p = owned_.data() + position_;
    position_ += n;
    return p;
}

const uint8_t* ProtocolByteBuffer::ReadPtr(int n) {
    // A failed check throws before the position moves, so the caller can still read the same bytes
    // another way.
    ReadCheck(n);
    const uint8_t* p = data_ + position_;
    position_ += n;
    return p;
}

namespace {
// Shifts the earlier bytes up as each one arrives: 0x01 0x02 gives 258. This works the same on any
// host byte order and needs no alignment.
template <class U>
U LoadBE(const uint8_t* p) {
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i) v = U(v << 8) | p[i];
    return v;
}
// Fills from the last byte backwards with the lowest bits first: 258 is stored as 0x01 0x02.
template <class U>
void StoreBE(uint8_t* p, U v) {
    for (size_t i = sizeof(U); i-- > 0;) {
        p[i] = uint8_t(v);
        v = U(v >> 8);
    }
}
}  // namespace

// readByte comes here when no byte is left, so ReadPtr throws the usual range exception.
uint8_t ProtocolByteBuffer::readByteSlow() {
    return *ReadPtr(1);
}
// Reached for a view or a full array; WritePtr copies or grows it first.
void ProtocolByteBuffer::writeByteSlow(uint8_t b) {
    *WritePtr(1) = b;
}
int16_t ProtocolByteBuffer::readShort() {
    return int16_t(LoadBE<uint16_t>(ReadPtr(2)));
}
void ProtocolByteBuffer::writeShort(int16_t v) {
    StoreBE<uint16_t>(WritePtr(2), uint16_t(v));
}
int32_t ProtocolByteBuffer::readInt() {
    return int32_t(LoadBE<uint32_t>(ReadPtr(4)));
}
void ProtocolByteBuffer::writeInt(int32_t v) {
    StoreBE<uint32_t>(WritePtr(4), uint32_t(v));
}
void ProtocolByteBuffer::writeInt(uint32_t v) {
    StoreBE<uint32_t>(WritePtr(4), v);
}
int64_t ProtocolByteBuffer::readLong() {
    return int64_t(LoadBE<uint64_t>(ReadPtr(8)));
}
void ProtocolByteBuffer::writeLong(int64_t v) {
    StoreBE<uint64_t>(WritePtr(8), uint64_t(v));
}
float ProtocolByteBuffer::readFloat() {
    return std::bit_cast<float>(LoadBE<uint32_t>(ReadPtr(4)));
}
void ProtocolByteBuffer::WriteBESlow(uint32_t v) {
    StoreBE<uint32_t>(WritePtr(4), v);
}
void ProtocolByteBuffer::WriteBESlow(uint64_t v) {
    StoreBE<uint64_t>(WritePtr(8), v);
}
double ProtocolByteBuffer::readDouble() {
    return std::bit_cast<double>(LoadBE<uint64_t>(ReadPtr(8)));
}

void ProtocolByteBuffer::readBytes(std::span<uint8_t> target, int offset, int length) {
    // The target is checked before ReadPtr, so a bad target range consumes no input.
    CheckRange(target.size(), offset, length);
    const uint8_t* p = ReadPtr(length);
    if (length > 0) std::memcpy(target.data() + offset, p, size_t(length));
}

void ProtocolByteBuffer::writeBytes(std::span<const uint8_t> source, int offset, int length) {
    // Handled before WriteCheck, which would throw for a negative length; here it is logged and
    // nothing is written.
    if (length < 0) {
        Log::Exception(BufferOutOfRangeException("ProtocolByteBuffer: negative length"));
        return;
    }
    // Room is made before the source range is checked, so a rejected source may still have grown
    // the array and set the limit to 0, though the position stays.
    WriteCheck(length);
    try {
        CheckRange(source.size(), offset, length);
    } catch (const std::exception& e) {
        Log::Exception(e);
        return;
    }
    if (length > 0) std::memcpy(owned_.data() + position_, source.data() + offset, size_t(length));
    position_ += length;
}

std::string ProtocolByteBuffer::readString(int length) {
    const uint8_t* p = ReadPtr(length);
    if (size_t(length) > stringBytes_.size()) stringBytes_.resize(size_t(length));
    if (length > 0) std::memcpy(stringBytes_.data(), p, size_t(length));
    const std::string_view text(reinterpret_cast<const char*>(stringBytes_.data()), size_t(length));
    // Well-formed text is copied in one piece; the loop below runs only for text that needs
    // repair.
    if (rt::IsValidUtf8(text)) return std::string(text);
    std::string out;
    // Repair can lengthen the text, as a stray 0xFF becomes the three bytes of U+FFFD; the 8 spare
    // bytes cover a few of these without reallocating.
    out.reserve(text.size() + 8);
    size_t pos = 0;
    while (pos < text.size()) rt::AppendUtf8(out, rt::NextCodePoint(text, pos));
    return out;
}

}  // namespace BF::Network
