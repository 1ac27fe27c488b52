#pragma once
// gzip between byte arrays, streams and files. The copy buffer is the
// caller's (`cacheBytes`), so repeated calls reuse one allocation; a buffer
// is used by one call at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/Routine.h"
#include "runtime/Stream.h"

namespace BF {

class GZipStreamHelper {
public:
    struct DecompressInfo {
        uint32_t crc32 = 0;
        int64_t fileSize = 0;
        int64_t decompressSize = 0;
        int64_t unDecompressSize = 0;
        // 1 for an empty file.
        float progress() const noexcept { return fileSize > 0 ? float(double(decompressSize) / double(fileSize)) : 1.0f; }
    };

    static std::vector<uint8_t> GetCompressBytes(std::span<const uint8_t> bytes);
    static rt::Ref<rt::Stream> ToGZipStream(std::span<const uint8_t> bytes);
    // A failure is logged and gives the bytes decompressed until then.
    static std::vector<uint8_t> GetDecompressBytes(std::span<const uint8_t> bytes, std::span<uint8_t> cacheBytes);
    // One buffer-full per step; onEnd(crc32, bytes), or (0, none) on a failure,
    // which then also leaves the routine. The caller keeps `cacheBytes` alive.
    static rt::Routine GetDecompressBytesAtor(std::vector<uint8_t> bytes, std::span<uint8_t> cacheBytes,
                                              std::function<void(uint32_t, std::optional<std::vector<uint8_t>>)> onEnd);
    static void Compress(const std::string& srcFile, const std::string& dstFile, std::span<uint8_t> cacheBytes);
    static void Compress(const std::string& srcFile, const std::string& dstFile, std::span<uint8_t> cacheBytes,
                         int32_t& size, uint32_t& crc32);
    // The target is deleted and created anew; a damaged source is logged and
    // ends the copy (0 and 0); failures to open propagate.
    static void Decompress(const std::string& compressFile, const std::string& file, std::span<uint8_t> cacheBytes);
    static void Decompress(const std::string& compressFile, const std::string& file, std::span<uint8_t> cacheBytes,
                           int32_t& size, uint32_t& crc32);
    static rt::Routine DecompressEnumerator(std::string compressFile, std::string file, std::span<uint8_t> cacheBytes,
                                            std::shared_ptr<DecompressInfo> info);
};

}  // namespace BF
