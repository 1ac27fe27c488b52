#pragma once
// Base-128 varints (low group first, 0x80 on every byte but the last) and
// zigzag integers on byte readers and writers, and the fixed-size colour and
// 2D vector cells.
//
// ::BinaryWRExtensions is the general form; its 32-bit reader is tolerant and
// also takes the 10-byte form a 64-bit writer gives a negative 32-bit number.
// BF::BinaryWRExtensions is the strict 32-bit pair of the resource formats.
//
// A reader is anything with `uint8_t ReadByte()` that throws at the end of its
// bytes (BF::ByteReader); a writer anything with `Write(uint8_t)`. Malformed
// numbers raise rt::FormatError("Format_Bad7BitInt32" / "Format_Bad7BitInt64").
#include <bit>
#include <concepts>
#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "runtime/Format.h"

namespace BF::detail {
template <class R>
concept ByteSource = requires(R& r) {
    { r.ReadByte() } -> std::convertible_to<uint8_t>;
};
template <class W>
concept ByteSink = requires(W& w, uint8_t b) { w.Write(b); };

// Low 7 bits first, 0x80 on every byte but the last.
template <std::unsigned_integral U, ByteSink W>
void WriteVarint(W& writer, U value) {
    while (value >= 0x80) {
        writer.Write(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    writer.Write(static_cast<uint8_t>(value));
}

// Bytes 1-4 of a 32-bit varint into `value`; true when the number ended there.
template <ByteSource R>
bool ReadVarint32Head(R& reader, uint32_t& value) {
    value = 0;
    for (int shift = 0; shift < 28; shift += 7) {
        const uint8_t b = reader.ReadByte();
        value |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}
}  // namespace BF::detail

class BinaryWRExtensions {
public:
    template <BF::detail::ByteSink W>
    static void Write7BitEncodedUInt(W& writer, uint32_t value) {
        BF::detail::WriteVarint(writer, value);
    }
    template <BF::detail::ByteSink W>
    static void Write7BitEncodedULong(W& writer, uint64_t value) {
        BF::detail::WriteVarint(writer, value);
    }
    template <BF::detail::ByteSink W>
    static void Write7BitEncodedInt(W& writer, int32_t value) {
        Write7BitEncodedUInt(writer, static_cast<uint32_t>(value));
    }
    template <BF::detail::ByteSink W>
    static void Write7BitEncodedLong(W& writer, int64_t value) {
        Write7BitEncodedULong(writer, static_cast<uint64_t>(value));
    }
    template <BF::detail::ByteSink W>
    static void WriteSInt32(W& writer, int32_t value) {
        Write7BitEncodedUInt(writer, EncodeZigZag32(value));
    }
    template <BF::detail::ByteSink W>
    static void WriteSInt64(W& writer, int64_t value) {
        Write7BitEncodedULong(writer, EncodeZigZag64(value));
    }

    static constexpr uint32_t EncodeZigZag32(int32_t n) noexcept {
        return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31);
    }
    static constexpr uint64_t EncodeZigZag64(int64_t n) noexcept {
        return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
    }
    static constexpr int32_t DecodeZigZag32(uint32_t u) noexcept {
        return static_cast<int32_t>((u >> 1) ^ (0u - (u & 1u)));
    }
    static constexpr int64_t DecodeZigZag64(uint64_t u) noexcept {
        return static_cast<int64_t>((u >> 1) ^ (0ull - (u & 1ull)));
    }

    // Bytes 1-4 give 7 bits each, byte 5 its low 4 bits; continuation bytes
    // after the 5th are skipped up to the 10th byte of the number.
    template <BF::detail::ByteSource R>
    static uint32_t Read7BitEncodedUInt(R& reader) {
        uint32_t value;
        if (BF::detail::ReadVarint32Head(reader, value)) return value;
        const uint8_t fifth = reader.ReadByte();
        value |= uint32_t(fifth & 0x0F) << 28;
        if (!(fifth & 0x80)) return value;
        for (int k = 6; k <= 10; ++k)
            if (!(reader.ReadByte() & 0x80)) return value;
        throw rt::FormatError("Format_Bad7BitInt32");
    }
    template <BF::detail::ByteSource R>
    static int32_t Read7BitEncodedInt(R& reader) {
        return static_cast<int32_t>(Read7BitEncodedUInt(reader));
    }
    template <BF::detail::ByteSource R>
    static uint64_t Read7BitEncodedULong(R& reader) {
        uint64_t value = 0;
        for (int k = 0; k < 9; ++k) {
            const uint8_t b = reader.ReadByte();
            value |= uint64_t(b & 0x7F) << (7 * k);
            if (!(b & 0x80)) return value;
        }
        const uint8_t last = reader.ReadByte();
        value |= uint64_t(last & 0x01) << 63;
        if (!(last & 0x80)) return value;
        throw rt::FormatError("Format_Bad7BitInt64");
    }
    template <BF::detail::ByteSource R>
    static int64_t Read7BitEncodedLong(R& reader) {
        return static_cast<int64_t>(Read7BitEncodedULong(reader));
    }
    template <BF::detail::ByteSource R>
    static int32_t ReadSInt32(R& reader) {
        return DecodeZigZag32(Read7BitEncodedUInt(reader));
    }
    template <BF::detail::ByteSource R>
    static int64_t ReadSInt64(R& reader) {
        return DecodeZigZag64(Read7BitEncodedULong(reader));
    }

    // Colour cell: a 4-byte little-endian int, red in bits 24-31, green 16-23,
    // blue 8-15; bits 0-7 are not used.
    template <BF::detail::ByteSource R>
    static engine::Color32 ReadColor32(R& reader) {
        const uint32_t v = ReadUInt32(reader);
        return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), 255};
    }
    template <BF::detail::ByteSource R>
    static engine::Color ReadColor(R& reader) {
        const engine::Color32 c = ReadColor32(reader);
        constexpr float k = 0.003921569f;
        return {c.r * k, c.g * k, c.b * k, 1.0f};
    }
    // Two 4-byte floats, x then y.
    template <BF::detail::ByteSource R>
    static engine::Vector2 ReaderVector2(R& reader) {
        const float x = std::bit_cast<float>(ReadUInt32(reader));
        const float y = std::bit_cast<float>(ReadUInt32(reader));
        return {x, y};
    }

private:
    template <BF::detail::ByteSource R>
    static uint32_t ReadUInt32(R& reader) {
        uint32_t v = 0;
        for (int shift = 0; shift < 32; shift += 8) v |= uint32_t(reader.ReadByte()) << shift;
        return v;
    }
};

namespace BF {

class BinaryWRExtensions {
public:
    template <detail::ByteSink W>
    static void Write7BitEncodedInt(W& writer, int32_t value) {
        detail::WriteVarint(writer, static_cast<uint32_t>(value));
    }
    // At most 5 bytes; a 5th byte with its top bit set is malformed.
    template <detail::ByteSource R>
    static int32_t Read7BitEncodedInt(R& reader) {
        uint32_t value;
        if (detail::ReadVarint32Head(reader, value)) return static_cast<int32_t>(value);
        const uint8_t fifth = reader.ReadByte();
        if (fifth & 0x80) throw rt::FormatError("Format_Bad7BitInt32");
        value |= uint32_t(fifth & 0x0F) << 28;
        return static_cast<int32_t>(value);
    }
};

}  // namespace BF
