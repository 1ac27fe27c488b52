#pragma once
// ByteBool: eight vetoes in one byte. It reads true only while all eight bits
// are set (255, as made). Bit numbers are taken modulo 32, so only 0 to 7 (and
// 32 to 39, ...) reach the byte. Every change of the byte calls
// onValueChange(value == 255).
#include <cstdint>
#include <functional>

namespace BF {

class ByteBool {
public:
    std::function<void(bool)> onValueChange;
    uint8_t value = 255;

    ByteBool() = default;
    explicit ByteBool(std::function<void(bool)> onChange) : onValueChange(std::move(onChange)) {}

    bool boolValue() const noexcept { return value == 255; }
    bool Get(int32_t pos) const noexcept { return ((uint32_t(value) >> (uint32_t(pos) & 31u)) & 1u) != 0; }
    // A callback that throws goes on to the caller; the byte keeps the new value.
    void Set(int32_t pos, bool v);
};

}  // namespace BF
