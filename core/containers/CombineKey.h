#pragma once
// CombineKey: packs small integers (and a text's hash) into one integer key
// and back. Plain shifts, masks and ORs; nothing checks its inputs. Bits are
// numbered from 0, the least significant.
#include <cstdint>
#include <string_view>

namespace BF {

class CombineKey {
public:
    // Bits 0-15: x's low 16 bits; bits 16-31: y's low 16 bits.
    static constexpr int32_t CombineInt(int32_t x, int32_t y) noexcept {
        return static_cast<int32_t>((uint32_t(x) & 0xFFFFu) | (uint32_t(y) << 16));
    }
    static constexpr void SplitShort(int32_t value, int16_t& x, int16_t& y) noexcept {
        x = static_cast<int16_t>(uint32_t(value) & 0xFFFFu);
        y = static_cast<int16_t>(uint32_t(value) >> 16);
    }
    // Bits 32-63: x; bits 0-31: y, not sign-extended.
    static constexpr int64_t Combine(int32_t x, int32_t y) noexcept {
        return static_cast<int64_t>((uint64_t(uint32_t(x)) << 32) | uint64_t(uint32_t(y)));
    }
    static constexpr void SplitInt(int64_t value, int32_t& x, int32_t& y) noexcept {
        x = static_cast<int32_t>(uint64_t(value) >> 32);
        y = static_cast<int32_t>(uint64_t(value) & 0xFFFFFFFFu);
    }
    // Bits 8-15: x; bits 0-7: y.
    static constexpr uint16_t CombineByte(uint8_t x, uint8_t y) noexcept { return uint16_t((x << 8) | y); }
    // A two-component integer point (anything with x and y).
    template <class P>
        requires requires(const P& p) { p.x; p.y; }
    static constexpr uint16_t CombineByte(const P& point) noexcept {
        return CombineByte(uint8_t(point.x), uint8_t(point.y));
    }
    static constexpr void SplitByte(uint16_t value, uint8_t& x, uint8_t& y) noexcept {
        x = uint8_t(value >> 8);
        y = uint8_t(value);
    }
    template <class P>
    static constexpr P SplitByteV2(uint16_t value) noexcept {
        P p{};
        p.x = value >> 8;
        p.y = value & 0xFF;
        return p;
    }
    // Bits 24-31: x; 16-23: y; 8-15: z; 0-7: w.
    static constexpr int32_t Combine4Byte(uint8_t x, uint8_t y, uint8_t z, uint8_t w) noexcept {
        return static_cast<int32_t>((uint32_t(x) << 24) | (uint32_t(y) << 16) | (uint32_t(z) << 8) | uint32_t(w));
    }
    static constexpr void Split4Byte(int32_t value, uint8_t& x, uint8_t& y, uint8_t& z, uint8_t& w) noexcept {
        const uint32_t v = uint32_t(value);
        x = uint8_t(v >> 24);
        y = uint8_t(v >> 16);
        z = uint8_t(v >> 8);
        w = uint8_t(v);
    }
    // x OR (y << 4); x must lie in 0-15.
    static constexpr int32_t Combine4Int(int32_t x, int32_t y) noexcept {
        return static_cast<int32_t>(uint32_t(x) | (uint32_t(y) << 4));
    }
    static constexpr void Split4Int(int32_t value, int32_t& x, int32_t& y) noexcept {
        x = value & 15;
        y = static_cast<int32_t>(uint32_t(value) >> 4);
    }
    // (hash(text) << 32) OR y's 32 bits. The parts are masked to their fields
    // so that a negative y cannot cover the hash (these keys never leave the
    // process, so only their distinctness matters).
    static int64_t Combine(std::string_view text, int32_t y) noexcept {
        return static_cast<int64_t>((uint64_t(Hash(text)) << 32) | uint64_t(uint32_t(y)));
    }
    // (hash(text) << 32) OR (y's low 4 bits << 28) OR z's low 28 bits; the
    // parts are distinct while 0 <= z < 2^28 and 0 <= y < 16.
    static int64_t Combine(std::string_view text, int32_t y, int32_t z) noexcept {
        return static_cast<int64_t>((uint64_t(Hash(text)) << 32) | ((uint64_t(uint32_t(y)) & 0xFu) << 28) |
                                    (uint64_t(uint32_t(z)) & 0x0FFFFFFFu));
    }
    // The 32-bit text hash of the key forms (FNV-1a over the UTF-8 bytes).
    static constexpr uint32_t Hash(std::string_view text) noexcept {
        uint32_t h = 2166136261u;
        for (char c : text) h = (h ^ uint8_t(c)) * 16777619u;
        return h;
    }
};

}  // namespace BF
