#pragma once
// CRC-16 variants: the reflected polynomial 0x8005 from a given register value
// (0xFFFF: CRC-16/MODBUS, 0: CRC-16/ARC), and the polynomial 0x1021 most
// significant bit first, initial 0, final XOR 0xFFFF (CRC-16/GSM). Ranges are
// checked; one outside its array raises std::out_of_range.
#include <cstdint>
#include <span>

namespace BF {

class CRC16 {
public:
    static uint16_t Calc(std::span<const uint8_t> data, int32_t offset, int32_t len, uint16_t preval);
    // The same value, stored high byte first at out[start].
    static void Calc(std::span<const uint8_t> data, int32_t offset, int32_t len, std::span<uint8_t> out, int32_t start,
                     uint16_t preval);
    // Stored low byte first at out[start]; a length of 0 or less gives 0xFFFF.
    static uint16_t crc_ccitt(std::span<const uint8_t> q, int32_t startpos, int32_t len, std::span<uint8_t> out,
                              int32_t start);
    // Whether expected[start], expected[start + 1] hold the CRC low byte first.
    static bool crc_diff(std::span<const uint8_t> q, int32_t startpos, int32_t len, std::span<const uint8_t> expected,
                         int32_t start);
};

}  // namespace BF
