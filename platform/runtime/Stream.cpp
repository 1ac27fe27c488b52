/*
 * Implements byte streams and a reader that decodes little-endian values from them. The base
 * Stream refuses what a subclass does not override, and builds ReadByte, WriteByte and ReadToEnd
 * on Read and Write. MemoryStream works on a vector and a position that may lie past its end.
 * BinaryReader borrows a Stream, which must outlive it, and loops over short reads; running out of
 * bytes raises EndOfStreamException, except in ReadBytes, which returns what it got.
 */
#include "runtime/Stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "runtime/Format.h"
#include "runtime/TypeErrors.h"
#include "runtime/Utf16.h"

namespace rt {

// ---------------------------------------------------------------------------
// Stream

void Stream::NotSupported(const char* what) { throw NotSupportedException(std::string("Stream does not support ") + what + "."); }

int32_t Stream::Read(std::span<uint8_t>) { NotSupported("Read"); }
// The result is wider than a byte so that -1 can mean the end while 0 to 255 stay valid values.
int32_t Stream::ReadByte() {
    uint8_t b = 0;
    return Read(std::span<uint8_t>(&b, 1)) == 1 ? b : -1;
}
void Stream::Write(std::span<const uint8_t>) { NotSupported("Write"); }
void Stream::WriteByte(uint8_t value) { Write(std::span<const uint8_t>(&value, 1)); }
int64_t Stream::Seek(int64_t, SeekOrigin) { NotSupported("Seek"); }
int64_t Stream::Position() const { NotSupported("Position"); }
void Stream::Position(int64_t) { NotSupported("Position"); }
int64_t Stream::Length() const { NotSupported("Length"); }
void Stream::SetLength(int64_t) { NotSupported("SetLength"); }

// Reads from the current position, not from the start. The length merely sizes the reservation;
// the loop ends when Read returns nothing.
std::vector<uint8_t> Stream::ReadToEnd() {
    std::vector<uint8_t> out;
    if (CanSeek()) {
        const int64_t left = Length() - Position();
        if (left > 0) out.reserve(size_t(left));
    }
    uint8_t chunk[4096];
    for (;;) {
        const int32_t n = Read(chunk);
        if (n <= 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

// ---------------------------------------------------------------------------
// MemoryStream

MemoryStream::MemoryStream(std::vector<uint8_t> bytes, bool writable, bool expandable)
    : bytes_(std::move(bytes)), writable_(writable), expandable_(expandable) {}

MemoryStream::MemoryStream(std::span<const uint8_t> bytes)
    : bytes_(bytes.begin(), bytes.end()), writable_(false), expandable_(false) {}

int32_t MemoryStream::Read(std::span<uint8_t> buffer) {
    CheckOpen();
    // Seek and Position may leave the position past the end, and without this check the
    // subtraction below would wrap around.
    if (position_ >= bytes_.size()) return 0;
    // The count is also capped at the int32_t maximum, since it is returned as one; a larger
    // buffer takes several calls.
    const size_t n = std::min({buffer.size(), bytes_.size() - position_, size_t(std::numeric_limits<int32_t>::max())});
    if (n) std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return int32_t(n);
}

int32_t MemoryStream::ReadByte() {
    CheckOpen();
    if (position_ >= bytes_.size()) return -1;
    return bytes_[position_++];
}

// New bytes are zero. Writing at position 10 of a 4-byte stream therefore leaves bytes 4 to 9 as
// zeros. A stream that may not grow throws before anything is changed.
void MemoryStream::EnsureLength(size_t end) {
    if (end <= bytes_.size()) return;
    if (!expandable_) throw NotSupportedException("Memory stream is not expandable.");
    bytes_.resize(end);
}

void MemoryStream::Write(std::span<const uint8_t> bytes) {
    CheckOpen();
    if (!writable_) NotSupported("Write");
    // An empty write returns before EnsureLength, so it does not extend the stream even when the
    // position is past the end.
    if (bytes.empty()) return;
    EnsureLength(position_ + bytes.size());
    std::memcpy(bytes_.data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
}

void MemoryStream::WriteByte(uint8_t value) { Write(std::span<const uint8_t>(&value, 1)); }

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    CheckOpen();
    int64_t base = 0;
    switch (origin) {
        case SeekOrigin::Begin: base = 0; break;
        case SeekOrigin::Current: base = int64_t(position_); break;
        case SeekOrigin::End: base = int64_t(bytes_.size()); break;
    }
    // The first test catches overflow before the addition is made; a negative offset cannot
    // overflow because base is never negative. With 10 bytes, -3 from End gives 7 and -11 throws.
    // There is no upper limit, so a target past the end is accepted.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        throw IndexOutOfRangeException("An attempt was made to move the position before the beginning of the stream.");
    position_ = size_t(base + offset);
    return int64_t(position_);
}

int64_t MemoryStream::Position() const {
    CheckOpen();
    return int64_t(position_);
}

void MemoryStream::Position(int64_t value) {
    CheckOpen();
    if (value < 0) throw IndexOutOfRangeException("Non-negative number required. (Parameter 'value')");
    position_ = size_t(value);
}

int64_t MemoryStream::Length() const {
    CheckOpen();
    return int64_t(bytes_.size());
}

// Growing needs an expandable stream, but shrinking works on any writable one. A position beyond
// the new end is pulled back: cutting 10 bytes to 4 with the position at 7 leaves it at 4.
void MemoryStream::SetLength(int64_t value) {
    CheckOpen();
    if (!writable_) NotSupported("SetLength");
    if (value < 0) throw IndexOutOfRangeException("Non-negative number required. (Parameter 'value')");
    if (size_t(value) > bytes_.size()) EnsureLength(size_t(value));
    else bytes_.resize(size_t(value));
    position_ = std::min(position_, bytes_.size());
}

void MemoryStream::Close() {
    Stream::Close();
    bytes_.clear();
    bytes_.shrink_to_fit();
    position_ = 0;
}

std::vector<uint8_t> MemoryStream::ToArray() const { return bytes_; }

// ---------------------------------------------------------------------------
// BinaryReader

BinaryReader::BinaryReader(Stream& stream) : stream_(&stream) {}

uint8_t BinaryReader::ReadByte() {
    const int32_t b = stream_->ReadByte();
    if (b < 0) throw EndOfStreamException();
    return uint8_t(b);
}

// Read may deliver fewer bytes than asked for, so it is repeated until the span is full.
void BinaryReader::ReadExactly(std::span<uint8_t> out) {
    size_t done = 0;
    while (done < out.size()) {
        const int32_t n = stream_->Read(out.subspan(done));
        if (n <= 0) throw EndOfStreamException();
        done += size_t(n);
    }
}

// `bytes` must be from 0 to 8, the size of the buffer. Going from the last byte to the first makes
// the first one least significant: 34 12 gives 0x12, then 0x1234.
uint64_t BinaryReader::ReadFixed(int bytes) {
    uint8_t b[8] = {};
    ReadExactly(std::span<uint8_t>(b, size_t(bytes)));
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

float BinaryReader::ReadSingle() { return std::bit_cast<float>(ReadUInt32()); }
double BinaryReader::ReadDouble() { return std::bit_cast<double>(ReadUInt64()); }

// Returns fewer than `count` bytes when the stream ends early, so callers that need all of them
// must check the size, as ReadString does.
std::vector<uint8_t> BinaryReader::ReadBytes(int32_t count) {
    if (count < 0) throw ArgumentException("Non-negative number required. (Parameter 'count')");
    std::vector<uint8_t> out;
    if (stream_->CanSeek()) {
        // Never allocate more than the stream can give.
        const int64_t left = std::max<int64_t>(0, stream_->Length() - stream_->Position());
        out.resize(size_t(std::min<int64_t>(count, left)));
    } else {
        // Without a known length the buffer starts at 64 KiB at most and grows as data arrives: a
        // count of 200000 goes through 65536, 131088 and 200000.
        out.resize(std::min<size_t>(size_t(count), 1 << 16));
    }
    size_t done = 0;
    while (done < size_t(count)) {
        // The added 16 matters when the buffer is empty, where doubling alone would leave it at
        // zero and Read would get no room.
        if (done == out.size()) out.resize(std::min<size_t>(size_t(count), out.size() * 2 + 16));
        const int32_t n = stream_->Read(std::span<uint8_t>(out).subspan(done));
        if (n <= 0) break;
        done += size_t(n);
    }
    out.resize(done);
    return out;
}

// Each byte carries seven bits, lowest group first, and its high bit says that another follows. AC
// 02 gives 0x2C + (2 << 7) = 300.
int32_t BinaryReader::Read7BitEncodedInt() {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        const uint8_t b = ReadByte();
        // The fifth byte has room for just the top four bits of the value, so a higher bit,
        // including the one announcing a sixth byte, is an error. -1 is stored as FF FF FF FF 0F.
        if (shift == 28 && (b & 0xF0)) throw FormatError("Format_Bad7BitInt32");
        value |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return int32_t(value);
    }
    throw FormatError("Format_Bad7BitInt32");
}

// The prefix counts UTF-8 bytes, not characters.
std::string BinaryReader::ReadString() {
    const int32_t n = Read7BitEncodedInt();
    if (n < 0) throw FormatError("IO.IO_InvalidStringLen_Len");
    if (n == 0) return {};
    // When the length is known, a count that is too large fails before any of the text is read.
    if (stream_->CanSeek() && stream_->Length() - stream_->Position() < n) throw EndOfStreamException();
    // A stream of unknown length (an inflating one) gets room as bytes arrive,
    // so a count from damaged bytes allocates no more than the stream holds.
    const std::vector<uint8_t> bytes = ReadBytes(n);
    if (bytes.size() != size_t(n)) throw EndOfStreamException();
    return DecodeUtf8(bytes);
}

// Pure ASCII and valid UTF-8 are copied unchanged. Other input is rebuilt one code point at a
// time, with NextCodePoint moving pos forward.
std::string DecodeUtf8(std::span<const uint8_t> bytes) {
    std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool ascii = true;
    for (uint8_t b : bytes)
        if (b & 0x80) {
            ascii = false;
            break;
        }
    if (ascii || IsValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    size_t pos = 0;
    while (pos < s.size()) AppendUtf8(out, NextCodePoint(s, pos));
    return out;
}

}  // namespace rt
