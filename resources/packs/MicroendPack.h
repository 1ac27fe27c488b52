#pragma once
// The on-demand pack store's reader. For now only what the patch merge and
// the archive checks use: the CRC entry of a pack archive.
#include <cstdint>
#include <optional>
#include <vector>

#include "resources/packs/Archive.h"

namespace BF {

class MicroendPack {
public:
    static constexpr const char* crc32 = "crc32";

    // When the last entry is "crc32": one little-endian uint32 per other
    // entry, in entry order, and true. Otherwise (also a CRC entry too short
    // for the other entries, logged) `crcs` is none and the result false.
    static bool ReadCrc32(const Archive& archive, const std::vector<Archive::FileItem>& items,
                          std::optional<std::vector<uint32_t>>& crcs);
};

}  // namespace BF
