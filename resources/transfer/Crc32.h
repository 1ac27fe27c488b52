#pragma once
// The running standard CRC-32 (reflected polynomial 0xEDB88320, preset and
// final complement: the one of zlib, gzip and PNG). Value() is always the
// finished CRC-32 of everything fed so far; 0 for no bytes.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "runtime/Routine.h"
#include "runtime/Stream.h"

namespace BF {

class Crc32 {
public:
    static constexpr uint32_t CrcSeed = 0xFFFFFFFFu;
    static const std::array<uint32_t, 256>& CrcTable();

    // Progress of UpdateEnumerator.
    struct Info {
        uint32_t crc32 = 0;
        int64_t size = 0;
        int64_t current = 0;
        // 1 for an empty file.
        float progress() const noexcept { return size > 0 ? float(double(current) / double(size)) : 1.0f; }
    };

    virtual ~Crc32() = default;
    virtual uint32_t Value() const noexcept { return crc; }
    virtual void Value(uint32_t value) noexcept { crc = value; }
    virtual void Reset() noexcept { crc = 0; }
    // Feeds the low 8 bits.
    virtual void Update(int32_t value) noexcept;
    virtual void Update(std::span<const uint8_t> buffer) noexcept;
    // Raises rt::ArgumentOutOfRangeException naming "count" ("Count cannot be
    // less than zero") or "offset".
    virtual void Update(std::span<const uint8_t> buffer, int32_t offset, int32_t count);
    // The whole file, 1 MiB at a time; false (logged) on a failure, keeping what was fed.
    bool Update(const std::string& file);
    // The stream to its end; its length in `length`. Read failures propagate.
    bool Update(rt::Stream& stream, int32_t& length);
    // Checks a file a buffer-full per step, reporting through `info`; the
    // caller keeps `bytes` alive while it runs.
    rt::Routine UpdateEnumerator(std::string file, std::shared_ptr<Info> info, std::span<uint8_t> bytes);

    // One raw table step, without the complements.
    static uint32_t ComputeCrc32Raw(uint32_t reg, uint8_t b) noexcept {
        return CrcTable()[(reg ^ b) & 0xFF] ^ (reg >> 8);
    }
    // The finished CRC-32 after appending one byte to data whose CRC-32 is given.
    static uint32_t ComputeCrc32(uint32_t crc32, uint8_t b) noexcept { return ~ComputeCrc32Raw(~crc32, b); }

private:
    uint32_t crc = 0;
};

// The CRC-32 of a whole file through Crc32; 0 when it cannot be read (logged).
uint32_t Crc32OfFile(const std::string& path);

}  // namespace BF
