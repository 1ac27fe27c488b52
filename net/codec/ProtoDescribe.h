#pragma once
// The cache of the last protocol description: the file
// ResourcesPath::LocalBasePath() + "proto.bytes", holding the description's
// lower-case hexadecimal MD5 as a runtime-stream string (a 7-bit byte length,
// 0x20, then the text) followed by the description bytes as received.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace BF::Network {

class ProtoDescribe {
public:
    static constexpr const char* FileName = "proto.bytes";
    static std::string Path();

    // The cache file exists.
    static bool Has();
    // Whether two digest texts name the same digest (hex letters in either case).
    static bool SameDigest(std::string_view a, std::string_view b);
    // The cached description and its stored digest. False, with both empty,
    // when there is no file, when it cannot be read, or when the stored digest is not
    // 32 characters or differs from the MD5 of the bytes (a cut or damaged cache); the
    // latter two are logged.
    static bool GetCurrent(std::vector<uint8_t>& bytes, std::string& digest);
    // Stores a description: written to a temporary file beside the cache,
    // then renamed over it, so a failed write never leaves a cut cache.
    // Errors are logged; the answer says whether the cache was replaced.
    static bool Save(std::span<const uint8_t> bytes, int start, int length);
};

}  // namespace BF::Network
