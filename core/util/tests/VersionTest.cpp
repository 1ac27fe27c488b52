#include <gtest/gtest.h>

#include <algorithm>

#include "core/util/UtilityStream.h"
#include "core/util/Version.h"

namespace {

using BF::Version;

// White space around the text is accepted, but not inside it. A part too large for its number
// raises out_of_range, unlike malformed text.
TEST(Version, ParsesTwoToFourParts) {
    EXPECT_EQ(Version("1.2").ToString(), "1.2");
    EXPECT_EQ(Version("1.2.3").Build(), 3);
    EXPECT_EQ(Version(" 1.2.3.4\r\n").Revision(), 4);
    for (const char* bad : {"", "1", "1.", ".1", "1..2", "1.2.3.4.5", "a.b", "1.-2", "1.2 3"})
        EXPECT_THROW(Version{bad}, std::invalid_argument) << bad;
    EXPECT_THROW(Version("1.99999999999"), std::out_of_range);
    EXPECT_FALSE(Version::TryParse("x"));
}

TEST(Version, ComparesPartByPartWithAbsentPartsLower) {
    const char* ascending[] = {"0.9", "1.0", "1.0.0", "1.0.0.0", "1.0.0.1", "1.0.1", "1.0.2", "1.1", "2.0"};
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(Version(ascending[i]), Version(ascending[i + 1])) << ascending[i];
        EXPECT_GT(Version(ascending[i + 1]), Version(ascending[i]));
    }
    // Parts compare as numbers, so a leading zero makes no difference.
    EXPECT_EQ(Version("1.02"), Version("1.2"));
    const Version v("1.0");
    // A null version sorts below any real one, and two nulls are equal.
    EXPECT_EQ(BF::CompareVersions(nullptr, &v), -1);
    EXPECT_EQ(BF::CompareVersions(&v, nullptr), 1);
    EXPECT_EQ(BF::CompareVersions(nullptr, nullptr), 0);
}

TEST(UtilityCopyStream, CopiesWithSizeAndCrc) {
    const std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    rt::MemoryStream in{std::span<const uint8_t>(digits)};
    rt::MemoryStream out;
    // Two bytes at a time split the nine digits over several reads, so the checksum has to carry
    // on from chunk to chunk.
    std::vector<uint8_t> buffer(2);
    // Both start at values the copy must overwrite, so a result left untouched would show.
    int32_t size = -1;
    uint32_t crc = 1;
    EXPECT_TRUE(Utility::CopyStream(in, out, buffer, size, crc));
    EXPECT_EQ(out.ToArray(), digits);
    EXPECT_EQ(size, 9);
    // The well-known CRC-32 check value for the digits 1 to 9.
    EXPECT_EQ(crc, 0xCBF43926u);

    rt::MemoryStream empty;
    EXPECT_TRUE(Utility::CopyStream(empty, out, buffer, size, crc));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(crc, 0u);

    // A write that fails: false, 0 and 0, what was written stays.
    in.Position(0);
    rt::MemoryStream fixed(std::vector<uint8_t>(5), true, false);
    EXPECT_FALSE(Utility::CopyStream(in, fixed, buffer, size, crc));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(crc, 0u);
    in.Position(0);
    rt::MemoryStream fixed2(std::vector<uint8_t>(5), true, false);
    EXPECT_FALSE(Utility::CopyStream(in, fixed2, buffer));
    // Two chunks of two bytes fit into five. The third does not and is refused whole, so the last
    // byte stays 0.
    EXPECT_EQ(fixed2.ToArray(), (std::vector<uint8_t>{'1', '2', '3', '4', 0}));
}

// Reads as many zero bytes as it is told to, without holding them; writes
// go nowhere.
class Endless final : public rt::Stream {
public:
    explicit Endless(int64_t bytes) : left_(bytes) {}
    bool CanRead() const noexcept override { return true; }
    bool CanWrite() const noexcept override { return true; }
    int32_t Read(std::span<uint8_t> buffer) override {
        // The minimum is taken in 64 bits, since left_ can be 1 << 31, which an int32_t cannot
        // hold. Once left_ is used up this returns 0, the end of the stream.
        const int32_t n = int32_t(std::min<int64_t>(left_, int64_t(buffer.size())));
        left_ -= n;
        return n;
    }
    void Write(std::span<const uint8_t> bytes) override { written += int64_t(bytes.size()); }
    int64_t written = 0;

private:
    int64_t left_;
};

TEST(UtilityCopyStream, ACopyPastTheCountsRangeFailsInsteadOfWrapping) {
    // With chunks of 1 << 20 bytes, 2047 are written and the 2048th would bring the count to 1 <<
    // 31.
    std::vector<uint8_t> buffer(size_t(1) << 20);
    Endless in(int64_t(1) << 31);  // one byte more than the count holds
    Endless out(0);
    int32_t size = -1;
    uint32_t crc = 1;
    EXPECT_FALSE(Utility::CopyStream(in, out, buffer, size, crc));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(out.written, (int64_t(1) << 31) - (int64_t(1) << 20));  // the chunk past the range is not written
}

}  // namespace
