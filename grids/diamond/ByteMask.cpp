/*
 * Reads, tests and writes runs of bits in byte arrays. The span versions check the run against the
 * array, turn byte and bit into one absolute bit number, and pass it to FillRun or TestRun, which
 * check nothing themselves. Those two split a run into a partial first byte, whole bytes and a
 * partial last byte, taking the partial masks from the tables indexed by start and count - 1. The
 * single-byte versions use the same tables directly.
 */
#include "grids/diamond/ByteMask.h"

#include <bit>
#include <cstring>
#include <string>

#include "runtime/Builder.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace {

[[noreturn]] void ThrowRun(int64_t p, int64_t bit, int64_t count, size_t size) {
    throw rt::IndexOutOfRangeException("bit run of " + std::to_string(count) + " from bit " +
                                       std::to_string(bit) + " of byte " + std::to_string(p) + " outside " +
                                       std::to_string(size) + " bytes");
}

// Guards the table lookups: it keeps start and cnt - 1 within 0 to 7 and rejects pairs that would
// run over the byte's end, such as start 6 with cnt 3.
void CheckByteRun(int32_t start, int32_t cnt) {
    if (start < 0 || start > 7 || cnt < 1 || start + cnt > 8)
        throw rt::IndexOutOfRangeException("bit run of " + std::to_string(cnt) + " from bit " +
                                           std::to_string(start) + " does not fit a byte");
}

// The run inside the array, or a raise; false when there is nothing to do.
bool CheckRun(size_t size, int32_t p, int32_t bit, int32_t count) {
    // Comes before the position checks, so an empty run is accepted even with a p outside the
    // array.
    if (count <= 0) return false;
    // Compares bytes touched with bytes left. Bit 6 with count 5 touches (6 + 5 + 7) / 8 = 2
    // bytes, so it raises at p = 3 of a 4-byte array. The 64-bit sums keep large counts from
    // wrapping.
    if (p < 0 || bit < 0 || bit > 7 || (int64_t(bit) + count + 7) / 8 > int64_t(size) - p)
        ThrowRun(p, bit, count, size);
    return true;
}

}  // namespace

bool ByteMask::Get(std::span<const uint8_t> bytes, int32_t x, int32_t y, int32_t xCount) {
    // With xCount 10, cell (3, 2) is bit 23: byte 2, bit 7. Only the final bit number is checked,
    // so an x at or past xCount reads from a later row.
    const int64_t p = int64_t(x) + int64_t(y) * xCount;
    if (p < 0 || (p >> 3) >= int64_t(bytes.size()))
        throw rt::IndexOutOfRangeException("bit " + std::to_string(p) + " outside " +
                                           std::to_string(bytes.size()) + " bytes");
    return (bytes[size_t(p >> 3)] >> (p & 7)) & 1;
}

void ByteMask::Set(std::span<uint8_t> bytes, int32_t x, int32_t y, int32_t xCount, bool value) {
    const int64_t p = int64_t(x) + int64_t(y) * xCount;
    if (p < 0 || (p >> 3) >= int64_t(bytes.size())) return;
    const uint8_t bit = uint8_t(1u << (p & 7));
    if (value)
        bytes[size_t(p >> 3)] |= bit;
    else
        bytes[size_t(p >> 3)] &= uint8_t(~bit);
}

// Looks for a clear bit under the mask. Start 2 and cnt 3 give mask 28; for value 20, 28 & ~20 is
// 8, so the answer is false.
bool ByteMask::isValue1(uint8_t value, int32_t start, int32_t cnt) {
    CheckByteRun(start, cnt);
    return (MaskWriteTrue[start][cnt - 1] & ~value) == 0;
}
bool ByteMask::isValue0(uint8_t value, int32_t start, int32_t cnt) {
    CheckByteRun(start, cnt);
    return (MaskWriteTrue[start][cnt - 1] & value) == 0;
}
void ByteMask::SetTrue(uint8_t& value, int32_t start, int32_t cnt) {
    CheckByteRun(start, cnt);
    value |= MaskWriteTrue[start][cnt - 1];
}
void ByteMask::SetFalse(uint8_t& value, int32_t start, int32_t cnt) {
    CheckByteRun(start, cnt);
    value &= MaskWriteFalse[start][cnt - 1];
}

// An empty run passes this test and isValue0 alike.
bool ByteMask::isValue1(std::span<const uint8_t> bytes, int32_t p, int32_t bit, int32_t count) {
    if (!CheckRun(bytes.size(), p, bit, count)) return true;
    return TestRun(bytes.data(), int64_t(p) * 8 + bit, count, true);
}
bool ByteMask::isValue0(std::span<const uint8_t> bytes, int32_t p, int32_t bit, int32_t count) {
    if (!CheckRun(bytes.size(), p, bit, count)) return true;
    return TestRun(bytes.data(), int64_t(p) * 8 + bit, count, false);
}
void ByteMask::SetTrue(std::span<uint8_t> bytes, int32_t p, int32_t bit, int32_t count) {
    if (CheckRun(bytes.size(), p, bit, count)) FillRun(bytes.data(), int64_t(p) * 8 + bit, count, true);
}
void ByteMask::SetFalse(std::span<uint8_t> bytes, int32_t p, int32_t bit, int32_t count) {
    if (CheckRun(bytes.size(), p, bit, count)) FillRun(bytes.data(), int64_t(p) * 8 + bit, count, false);
}

// For first 5 and count 14 it writes bits 5 to 7 of byte 0, all of byte 1, and bits 0 to 2 of byte
// 2. Bits outside the run keep their values.
void ByteMask::FillRun(uint8_t* bytes, int64_t first, int64_t count, bool value) noexcept {
    if (count <= 0) return;
    uint8_t* b = bytes + (first >> 3);
    const int start = int(first & 7);
    if (start != 0) {
        // A run that ends within its first byte needs its own mask and must return here; the code
        // below assumes the run reaches bit 7.
        if (count <= 8 - start) {
            if (value)
                *b |= MaskWriteTrue[start][count - 1];
            else
                *b &= MaskWriteFalse[start][count - 1];
            return;
        }
        if (value)
            *b |= MaskWriteTrue[start][7 - start];
        else
            *b &= MaskWriteFalse[start][7 - start];
        ++b;
        count -= 8 - start;
    }
    const int64_t whole = count >> 3;
    if (whole > 0) {
        std::memset(b, value ? 0xFF : 0, size_t(whole));
        b += whole;
    }
    const int rest = int(count & 7);
    // With no bits left, b may already point past the array, and rest - 1 would be no valid index.
    if (rest != 0) {
        if (value)
            *b |= MaskWriteTrue[0][rest - 1];
        else
            *b &= MaskWriteFalse[0][rest - 1];
    }
}

// Splits the run as FillRun does, but stops at the first byte or word that fails.
bool ByteMask::TestRun(const uint8_t* bytes, int64_t first, int64_t count, bool value) noexcept {
    if (count <= 0) return true;
    const uint8_t* b = bytes + (first >> 3);
    const int start = int(first & 7);
    // A byte passes when the run's bits all hold `value`.
    auto passes = [value](uint8_t byte, uint8_t mask) {
        return value ? (mask & ~byte) == 0 : (mask & byte) == 0;
    };
    if (start != 0) {
        if (count <= 8 - start) return passes(*b, MaskWriteTrue[start][count - 1]);
        if (!passes(*b, MaskWriteTrue[start][7 - start])) return false;
        ++b;
        count -= 8 - start;
    }
    int64_t whole = count >> 3;
    const uint64_t want = value ? ~uint64_t(0) : 0;
    for (; whole >= 8; whole -= 8, b += 8) {
        uint64_t w;
        // Copied because b need not be aligned for a 64-bit read. Byte order does not matter, as
        // the wanted word is all ones or all zeros.
        std::memcpy(&w, b, 8);
        if (w != want) return false;
    }
    const uint8_t wantByte = value ? 0xFF : 0;
    for (; whole > 0; --whole, ++b)
        if (*b != wantByte) return false;
    const int rest = int(count & 7);
    // The test for rest comes first so that *b is not read when the run ends on a byte boundary.
    return rest == 0 || passes(*b, MaskWriteTrue[0][rest - 1]);
}

}  // namespace BF

// Only the single-byte isValue1 is registered; Overload picks it from the functions sharing that
// name.
DURU_REGISTER_TYPES(RegisterByteMask) {
    using BF::ByteMask;
    rt::Class<ByteMask>(m, "BF.ByteMask")
        .Static()
        .StaticMethod("isValue1", rt::Overload<uint8_t, int32_t, int32_t>(&ByteMask::isValue1));
}
