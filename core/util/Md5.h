#pragma once
// MD5 digests as lower-case hexadecimal text, CRC-32 (ZIP/IEEE 802.3) of files
// and byte arrays, and file sizes.
//
// The CRC-32 of a file goes through a replaceable reader (SetCrc32FileReader),
// so the resource layer can put its own CRC-32 calculator behind it. The
// built-in reader reads 1 MiB blocks; a file that cannot be read is logged and
// gives the value accumulated so far (0 when it cannot be opened).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace BF {

class Md5 {
public:
    // The forms without text: the digest bytes and their hexadecimal digits in
    // fixed arrays. None of them allocates.
    using Digest = std::array<uint8_t, 16>;
    using Hex = std::array<char, 32>;
    static Digest ComputeMd5(std::span<const uint8_t> bytes) noexcept;
    static Hex ToHex(const Digest& digest) noexcept;
    // The file's digest, read through the caller's buffer (any size above
    // zero); false when the file does not exist or cannot be read.
    static bool GetFileMd5(const std::string& path, std::span<uint8_t> buffer, Digest& out);
    // CRC-32 of a file read through the caller's buffer; a read failure is
    // logged and gives the value so far (0 when the file cannot be opened).
    static uint32_t GetCrc32Int(const std::string& path, std::span<uint8_t> buffer);

    // The text forms, on top of those.
    // Null (nullopt) when the file does not exist or cannot be read.
    static std::optional<std::string> GetFileMd5(const std::string& path);
    static std::string GetMd5(std::span<const uint8_t> bytes);
    // "" for an empty array; a range outside the array raises std::out_of_range.
    static std::string MD5Encode(std::span<const uint8_t> bytes, int32_t start, int32_t length);
    // The text's UTF-8 bytes; "" for an empty text.
    static std::string MD5Encode(std::string_view text);
    static std::string ToMd5(std::span<const uint8_t> digest);
    // Length cut to 32 bits; 0 when the file does not exist.
    static int32_t GetFileSize(const std::string& path);

    static uint32_t GetCrc32Int(const std::string& path);
    static uint32_t GetCrc32Int(std::span<const uint8_t> bytes);
    static std::string GetCrc32(const std::string& path);

    using Crc32FileReader = uint32_t (*)(const std::string& path);
    // Installs the CRC-32 file reader; null restores the built-in one.
    static void SetCrc32FileReader(Crc32FileReader reader) noexcept;
    static uint32_t DefaultCrc32File(const std::string& path);
};

}  // namespace BF
