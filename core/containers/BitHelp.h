#pragma once
// BitHelp: bit arithmetic on plain integers (position mod 32) and the
// smallest bit set for a width.
#include <cstdint>
#include <memory>

#include "core/containers/IBit.h"

namespace BF {

class BitHelp {
public:
    static constexpr bool Get(uint8_t value, int32_t position) noexcept {
        return (uint32_t(value) >> (uint32_t(position) & 31)) & 1u;
    }
    static constexpr bool Get(int32_t value, int32_t position) noexcept {
        return (uint32_t(value) >> (uint32_t(position) & 31)) & 1u;
    }
    static constexpr uint8_t Set(uint8_t flag, int32_t position, bool on) noexcept {
        const uint32_t bit = 1u << (uint32_t(position) & 31);
        return uint8_t(on ? (flag | bit) : (flag & ~bit));
    }
    static constexpr int32_t Set(int32_t flag, int32_t position, bool on) noexcept {
        const uint32_t bit = 1u << (uint32_t(position) & 31);
        return static_cast<int32_t>(on ? (uint32_t(flag) | bit) : (uint32_t(flag) & ~bit));
    }
    // Up to 8: Int8Bit; up to 16: Int16Bit; up to 32: Int32Bit; else ArrayBit.
    static std::unique_ptr<IBit> Create(int32_t width);
};

}  // namespace BF
