/*
 * Computes two table-driven 16-bit CRCs, one byte per step, with both tables built at compile
 * time. Calc runs the reflected form from a register value the caller gives. crc_ccitt and
 * crc_diff share Ccitt, one storing its result and the other comparing it, and the two-byte range
 * is checked before the data is read.
 */
#include "core/util/CRC16.h"

#include <array>
#include <stdexcept>
#include <string>

namespace BF {

namespace {

constexpr std::array<uint16_t, 256> ReflectedTable() {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i);
        // Bit 0 leaves first, so the polynomial is used bit-reversed: 0x8005 becomes 0xA001. Entry
        // 0x80 reaches 1 after seven rounds and ends as 0xA001.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint16_t, 256> MsbTable() {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i << 8);
        // The cast drops the bit shifted out at the top. Entry 1 starts as 0x0100, reaches 0x8000
        // after seven rounds and ends as 0x1021.
        for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
        t[i] = c;
    }
    return t;
}
constexpr auto kReflected = ReflectedTable();
constexpr auto kMsb = MsbTable();

void CheckRange(size_t size, int32_t offset, int32_t len, const char* what) {
    // The signs are tested first, so the casts keep the values, and two non-negative int32_t
    // values cannot wrap when added as size_t.
    if (offset < 0 || len < 0 || size_t(offset) + size_t(len) > size)
        throw std::out_of_range(std::string(what) + ": range " + std::to_string(offset) + "+" + std::to_string(len) +
                                " outside " + std::to_string(size) + " bytes");
}

uint16_t Ccitt(std::span<const uint8_t> q, int32_t startpos, int32_t len) {
    if (len <= 0) return 0xFFFF;
    CheckRange(q.size(), startpos, len, "CRC16.crc_ccitt");
    uint16_t crc = 0;
    for (int32_t i = 0; i < len; ++i) crc = uint16_t((crc << 8) ^ kMsb[((crc >> 8) ^ q[size_t(startpos + i)]) & 0xFF]);
    return uint16_t(crc ^ 0xFFFF);
}

}  // namespace

uint16_t CRC16::Calc(std::span<const uint8_t> data, int32_t offset, int32_t len, uint16_t preval) {
    // Without bytes the register comes back unchanged, whatever the offset. Passing one call's
    // result as the next preval continues the CRC over split data.
    if (len <= 0) return preval;
    CheckRange(data.size(), offset, len, "CRC16.Calc");
    uint16_t crc = preval;
    for (int32_t i = 0; i < len; ++i) crc = uint16_t((crc >> 8) ^ kReflected[(crc ^ data[size_t(offset + i)]) & 0xFF]);
    return crc;
}

void CRC16::Calc(std::span<const uint8_t> data, int32_t offset, int32_t len, std::span<uint8_t> out, int32_t start,
                 uint16_t preval) {
    CheckRange(out.size(), start, 2, "CRC16.Calc");
    const uint16_t crc = Calc(data, offset, len, preval);
    out[size_t(start)] = uint8_t(crc >> 8);
    out[size_t(start) + 1] = uint8_t(crc);
}

uint16_t CRC16::crc_ccitt(std::span<const uint8_t> q, int32_t startpos, int32_t len, std::span<uint8_t> out,
                          int32_t start) {
    CheckRange(out.size(), start, 2, "CRC16.crc_ccitt");
    const uint16_t crc = Ccitt(q, startpos, len);
    out[size_t(start)] = uint8_t(crc);
    out[size_t(start) + 1] = uint8_t(crc >> 8);
    return crc;
}

bool CRC16::crc_diff(std::span<const uint8_t> q, int32_t startpos, int32_t len, std::span<const uint8_t> expected,
                     int32_t start) {
    CheckRange(expected.size(), start, 2, "CRC16.crc_diff");
    const uint16_t crc = Ccitt(q, startpos, len);
    return expected[size_t(start)] == uint8_t(crc) && expected[size_t(start) + 1] == uint8_t(crc >> 8);
}

}  // namespace BF
