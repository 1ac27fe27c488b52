/*
 * Checks MD5, CRC-32 and CRC-16 against known values, against chained computations and, for MD5,
 * against OpenSSL. The file forms run over temporary files that hold the same bytes as the memory
 * forms get, so the two must agree. One test swaps the CRC-32 file reader, which is shared state,
 * and puts the default back before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "LogCapture.h"
#include "core/util/CRC16.h"
#include "core/util/Md5.h"

#include <openssl/evp.h>

using BF::CRC16;
using BF::Md5;

namespace {
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A file that lives as long as the object. The process id keeps test processes running side by
// side apart, the counter the files within one process.
struct TempFile {
    explicit TempFile(std::string_view content)
        : path((std::filesystem::temp_directory_path() / ("duru_md5_" + std::to_string(::getpid()) + "_" +
                                                          std::to_string(counter++)))
                   .string()) {
        // The unnamed stream closes at the end of this statement, so the content is written out
        // before a test opens the path.
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::filesystem::remove(path); }
    static inline std::atomic<int> counter{0};
    std::string path;
};
}  // namespace

TEST(Md5, CheckVectorsInLowerCaseHex) {
    struct Case {
        std::string input, md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (auto& c : cases) {
        // Empty input has a real digest here, unlike in the encode forms below.
        EXPECT_EQ(Md5::GetMd5(Bytes(c.input)), c.md5) << c.input;
        TempFile f(c.input);
        EXPECT_EQ(Md5::GetFileMd5(f.path), c.md5);
    }
    // The encode forms give "" for empty input.
    EXPECT_EQ(Md5::MD5Encode(""), "");
    EXPECT_EQ(Md5::MD5Encode(std::span<const uint8_t>{}, 0, 0), "");
    EXPECT_EQ(Md5::MD5Encode("abc"), "900150983cd24fb0d6963f7d28e17f72");
    auto xabcx = Bytes("xabcx");
    // Offset 1 and count 3 pick "abc" out of the five bytes; offset 3 with count 3 would end at 6
    // and must throw.
    EXPECT_EQ(Md5::MD5Encode(xabcx, 1, 3), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_THROW(Md5::MD5Encode(xabcx, 3, 3), std::out_of_range);
    // 0x0A checks that a byte below 16 keeps its leading zero.
    const uint8_t digest[] = {0x0A, 0xFF};
    EXPECT_EQ(Md5::ToMd5(digest), "0aff");
}

TEST(Md5, MissingFilesAndSizes) {
    testsupport::LogCapture log;
    EXPECT_EQ(Md5::GetFileMd5("/nonexistent/duru/file"), std::nullopt);
    EXPECT_EQ(Md5::GetFileSize("/nonexistent/duru/file"), 0);
    EXPECT_EQ(Md5::GetCrc32Int("/nonexistent/duru/file"), 0u);
    const auto folder = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(Md5::GetFileMd5(folder), std::nullopt);
    EXPECT_EQ(Md5::GetCrc32Int(folder), 0u);
    // The count covers all the calls since the capture began, so a call added above can change it.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);
    TempFile f("123456789");
    EXPECT_EQ(Md5::GetFileSize(f.path), 9);
}

TEST(Md5, Crc32OfBytesAndFilesThroughTheReaderSlot) {
    const auto check = Bytes("123456789");
    EXPECT_EQ(Md5::GetCrc32Int(check), 0xCBF43926u);
    EXPECT_EQ(Md5::GetCrc32Int(std::span<const uint8_t>{}), 0u);
    // Larger than one read block, so blocks are chained.
    std::string big((1 << 20) + 3, 'q');
    TempFile f(big);
    EXPECT_EQ(Md5::GetCrc32Int(f.path), Md5::GetCrc32Int(Bytes(big)));
    TempFile g("123456789");
    // The text form is decimal: 3421780262 is 0xCBF43926.
    EXPECT_EQ(Md5::GetCrc32(g.path), "3421780262");

    Md5::SetCrc32FileReader([](const std::string&) -> uint32_t { return 7; });
    EXPECT_EQ(Md5::GetCrc32(g.path), "7");
    // Null brings the default reader back. Without this, later CRC-32 file checks in the same
    // process could get 7.
    Md5::SetCrc32FileReader(nullptr);
    EXPECT_EQ(Md5::GetCrc32Int(g.path), 0xCBF43926u);
}

TEST(CRC16, CheckValuesAndStoredByteOrder) {
    const auto check = Bytes("123456789");
    EXPECT_EQ(CRC16::Calc(check, 0, 9, 0xFFFF), 0x4B37);  // MODBUS
    EXPECT_EQ(CRC16::Calc(check, 0, 9, 0), 0xBB3D);       // ARC
    // Chaining through preval equals one pass.
    EXPECT_EQ(CRC16::Calc(check, 4, 5, CRC16::Calc(check, 0, 4, 0xFFFF)), 0x4B37);
    uint8_t out[4] = {};
    // Calc stores the high byte first, here from index 1. crc_ccitt below stores the low byte
    // first, so 0xCE3C becomes 3C CE.
    CRC16::Calc(check, 0, 9, out, 1, 0xFFFF);
    EXPECT_EQ(out[1], 0x4B);
    EXPECT_EQ(out[2], 0x37);

    uint8_t gsm[2] = {};
    EXPECT_EQ(CRC16::crc_ccitt(check, 0, 9, gsm, 0), 0xCE3C);
    EXPECT_EQ(gsm[0], 0x3C);
    EXPECT_EQ(gsm[1], 0xCE);
    // Despite its name, crc_diff gives true when the stored bytes match; the same bytes in the
    // other order give false.
    EXPECT_TRUE(CRC16::crc_diff(check, 0, 9, gsm, 0));
    const uint8_t swapped[] = {0xCE, 0x3C};
    EXPECT_FALSE(CRC16::crc_diff(check, 0, 9, swapped, 0));
    EXPECT_EQ(CRC16::crc_ccitt(check, 0, 0, gsm, 0), 0xFFFF);

    // Both ranges overrun: 5 + 5 passes the nine input bytes, and output offset 1 leaves one byte
    // for a two-byte result.
    EXPECT_THROW(CRC16::Calc(check, 5, 5, 0xFFFF), std::out_of_range);
    EXPECT_THROW(CRC16::crc_ccitt(check, 0, 9, gsm, 1), std::out_of_range);
}

namespace {
// A second MD5 to compare with: OpenSSL's.
std::string ReferenceMd5(std::span<const uint8_t> bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &n, EVP_md5(), nullptr);
    // EVP_Digest sets n to the digest's length, 16 for MD5; the rest of the larger buffer is not
    // used.
    return Md5::ToMd5({out, n});
}
}  // namespace

// The digest and hexadecimal forms without text give the same digests as the
// text forms and as OpenSSL, over every length around the padding boundaries
// and files read through buffers of awkward sizes.
TEST(Md5, FixedBufferFormsAgreeWithTheTextFormsAndOpenSsl) {
    std::vector<uint8_t> data(5000);
    // i * 131 alone repeats every 256 bytes; the added i >> 7 breaks that, so bytes 0 and 256 are
    // 0 and 2. A block hashed twice or out of order then shows in the digest.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + (i >> 7));
    // MD5 padding takes at least 9 bytes: 55 fill one 64-byte block exactly and 56 need a second;
    // 119 and 120 do the same one block later.
    for (size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4999, 5000}) {
        const std::span<const uint8_t> bytes(data.data(), len);
        const Md5::Hex hex = Md5::ToHex(Md5::ComputeMd5(bytes));
        EXPECT_EQ(std::string(hex.data(), hex.size()), ReferenceMd5(bytes)) << len;
        EXPECT_EQ(Md5::GetMd5(bytes), ReferenceMd5(bytes)) << len;
    }
    TempFile f(std::string(data.begin(), data.end()));
    // A 7-byte buffer makes reads straddle the 64-byte MD5 blocks, while 8192 holds the whole
    // 5000-byte file at once.
    for (size_t bufferSize : {1, 7, 64, 4096, 8192}) {
        std::vector<uint8_t> buffer(bufferSize);
        Md5::Digest d{};
        ASSERT_TRUE(Md5::GetFileMd5(f.path, buffer, d)) << bufferSize;
        EXPECT_EQ(Md5::ToMd5(d), ReferenceMd5(data)) << bufferSize;
        EXPECT_EQ(Md5::GetCrc32Int(f.path, buffer), Md5::GetCrc32Int(data)) << bufferSize;
    }
    uint8_t buffer[16];
    Md5::Digest d{};
    EXPECT_FALSE(Md5::GetFileMd5("/nonexistent/duru/file", buffer, d));
    EXPECT_FALSE(Md5::GetFileMd5(std::filesystem::temp_directory_path().string(), buffer, d));
    // The file exists here; the empty buffer alone must make the call fail.
    EXPECT_FALSE(Md5::GetFileMd5(f.path, {}, d));
}
