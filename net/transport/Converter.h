#pragma once
// Host to network byte order and back: the packet code reads and writes its
// header through BitStream's little-endian primitives and turns every field
// with GetBigEndian, which makes the wire big-endian on any host.
#include <bit>
#include <cstdint>

namespace BF::Network {

class Converter {
public:
    static constexpr int16_t GetBigEndian(int16_t v) {
        if constexpr (std::endian::native == std::endian::little)
            return int16_t(__builtin_bswap16(uint16_t(v)));
        return v;
    }
    static constexpr int32_t GetBigEndian(int32_t v) {
        if constexpr (std::endian::native == std::endian::little)
            return int32_t(__builtin_bswap32(uint32_t(v)));
        return v;
    }
    static constexpr int64_t GetBigEndian(int64_t v) {
        if constexpr (std::endian::native == std::endian::little)
            return int64_t(__builtin_bswap64(uint64_t(v)));
        return v;
    }
};

}  // namespace BF::Network
