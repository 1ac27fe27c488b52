#pragma once
// ByteMask: the bit runs of the bit layers. Cell p of a bit layer is bit
// (p mod 8) of byte (p div 8), the low bit first. A run is cnt consecutive
// bits (1 to 8) from bit start (0 to 7) of one byte, start + cnt <= 8; its
// mask is ((1 << cnt) - 1) << start. Longer runs are taken as a partial
// first byte, whole bytes (tested against 255 or 0, written as 255 or 0) and
// a partial last byte, never bit by bit.
//
// Every function that takes a byte array checks the bytes it would touch
// against the array first: a run or bit outside raises std::out_of_range and
// nothing is written (Set, as the single-cell write, ignores a bit outside).
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace BF {

namespace detail {
using MaskRow = std::array<uint8_t, 8>;
constexpr uint8_t RunMask(int start, int cnt) {
    return uint8_t(((1u << cnt) - 1u) << start);
}
constexpr std::array<MaskRow, 8> MasksByCount() {
    std::array<MaskRow, 8> t{};
    for (int cnt = 1; cnt <= 8; ++cnt)
        for (int start = 0; start + cnt <= 8; ++start) t[cnt - 1][start] = RunMask(start, cnt);
    return t;
}
constexpr std::array<MaskRow, 8> MasksByStart(bool complement) {
    std::array<MaskRow, 8> t{};
    for (int start = 0; start < 8; ++start)
        for (int cnt = 1; start + cnt <= 8; ++cnt)
            t[start][cnt - 1] = complement ? uint8_t(~RunMask(start, cnt)) : RunMask(start, cnt);
    return t;
}
}  // namespace detail

class ByteMask {
public:
    using Row = std::array<uint8_t, 8>;

public:
    // [cnt - 1][start]: the run mask; row cnt - 1 has 8 - cnt + 1 entries
    // (the rest of each row is 0).
    static constexpr std::array<Row, 8> maskArray = detail::MasksByCount();
    // [start][cnt - 1]: the run mask, and its complement within the byte.
    static constexpr std::array<Row, 8> MaskWriteTrue = detail::MasksByStart(false);
    static constexpr std::array<Row, 8> MaskWriteFalse = detail::MasksByStart(true);

    static constexpr const Row& mask1 = maskArray[0];
    static constexpr const Row& mask2 = maskArray[1];
    static constexpr const Row& mask3 = maskArray[2];
    static constexpr const Row& mask4 = maskArray[3];
    static constexpr const Row& mask5 = maskArray[4];
    static constexpr const Row& mask6 = maskArray[5];
    static constexpr const Row& mask7 = maskArray[6];
    static constexpr const Row& mask8 = maskArray[7];
    static constexpr const Row& Mask0Write = MaskWriteTrue[0];
    static constexpr const Row& Mask1Write = MaskWriteTrue[1];
    static constexpr const Row& Mask2Write = MaskWriteTrue[2];
    static constexpr const Row& Mask3Write = MaskWriteTrue[3];
    static constexpr const Row& Mask4Write = MaskWriteTrue[4];
    static constexpr const Row& Mask5Write = MaskWriteTrue[5];
    static constexpr const Row& Mask6Write = MaskWriteTrue[6];
    static constexpr const Row& Mask7Write = MaskWriteTrue[7];
    static constexpr const Row& Mask0Write0 = MaskWriteFalse[0];
    static constexpr const Row& Mask1Write0 = MaskWriteFalse[1];
    static constexpr const Row& Mask2Write0 = MaskWriteFalse[2];
    static constexpr const Row& Mask3Write0 = MaskWriteFalse[3];
    static constexpr const Row& Mask4Write0 = MaskWriteFalse[4];
    static constexpr const Row& Mask5Write0 = MaskWriteFalse[5];
    static constexpr const Row& Mask6Write0 = MaskWriteFalse[6];
    static constexpr const Row& Mask7Write0 = MaskWriteFalse[7];

    // Bit p = x + y * xCount; a bit outside the array raises.
    static bool Get(std::span<const uint8_t> bytes, int32_t x, int32_t y, int32_t xCount);
    // Sets or clears bit p; ignored when p is negative or p div 8 lies at or
    // past the array end.
    static void Set(std::span<uint8_t> bytes, int32_t x, int32_t y, int32_t xCount, bool value);

    // All cnt bits from start set in one byte (start 0-7, cnt 1 to 8 - start).
    static bool isValue1(uint8_t value, int32_t start, int32_t cnt);
    // count bits from bit `bit` (0-7) of byte p onward all set; true for count <= 0.
    static bool isValue1(std::span<const uint8_t> bytes, int32_t p, int32_t bit, int32_t count);
    static bool isValue1(std::span<const uint8_t> bytes, int32_t p, int32_t count) {
        return isValue1(bytes, p, 0, count);
    }
    // The same tests for every bit clear.
    static bool isValue0(uint8_t value, int32_t start, int32_t cnt);
    static bool isValue0(std::span<const uint8_t> bytes, int32_t p, int32_t bit, int32_t count);
    static bool isValue0(std::span<const uint8_t> bytes, int32_t p, int32_t count) {
        return isValue0(bytes, p, 0, count);
    }

    static void SetTrue(uint8_t& value, int32_t start, int32_t cnt);
    static void SetTrue(std::span<uint8_t> bytes, int32_t p, int32_t bit, int32_t count);
    static void SetTrue(std::span<uint8_t> bytes, int32_t p, int32_t count) { SetTrue(bytes, p, 0, count); }
    static void SetFalse(uint8_t& value, int32_t start, int32_t cnt);
    static void SetFalse(std::span<uint8_t> bytes, int32_t p, int32_t bit, int32_t count);
    static void SetFalse(std::span<uint8_t> bytes, int32_t p, int32_t count) { SetFalse(bytes, p, 0, count); }

    // The run of `count` bits from absolute bit `first`, unchecked: the
    // layers call these after clipping their rectangles.
    static void FillRun(uint8_t* bytes, int64_t first, int64_t count, bool value) noexcept;
    static bool TestRun(const uint8_t* bytes, int64_t first, int64_t count, bool value) noexcept;
    // The first set (or clear) bit in [from, end), or end; whole bytes and
    // words that hold none are skipped at once.
    static int64_t NextSet(const uint8_t* bytes, int64_t from, int64_t end) noexcept {
        return NextBit<0>(bytes, from, end);
    }
    static int64_t NextClear(const uint8_t* bytes, int64_t from, int64_t end) noexcept {
        return NextBit<0xFF>(bytes, from, end);
    }

private:
    // `flip` 0 looks for a set bit, 0xFF for a clear one. Where eight bytes
    // from the current byte still hold bits before `end`, they are read as
    // one word; near the end, byte by byte.
    template <uint8_t flip>
    static int64_t NextBit(const uint8_t* bytes, int64_t i, int64_t end) noexcept {
        constexpr uint64_t invert = flip ? ~uint64_t(0) : 0;
        if (i >= end) return end;
        const int64_t lastByte = (end - 1) >> 3;
        while (i < end) {
            uint64_t w;
            int span;
            if ((i >> 3) + 7 <= lastByte) {
                std::memcpy(&w, bytes + (i >> 3), 8);
                span = 64;
            } else {
                w = bytes[i >> 3];
                span = 8;
            }
            w = (w ^ invert) >> (i & 7);
            if (span == 8) w &= 0xFFu >> (i & 7);
            if (w != 0) {
                const int64_t r = i + std::countr_zero(w);
                return r < end ? r : end;
            }
            i += span - (i & 7);
        }
        return end;
    }
};

}  // namespace BF
