/*
 * Exercises the stream base class, MemoryStream and BinaryReader through small in-memory inputs
 * with known bytes. Two local stream classes implement only reading, which shows what the base
 * does for the remaining operations and how the reader behaves when a length is not available.
 * Most checks depend on the position left by the ones before them, so their order matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runtime/Format.h"
#include "runtime/Stream.h"

namespace {

using rt::BinaryReader;
using rt::MemoryStream;

// A stream that only reads: every other operation is the base's.
class ReadOnlySource final : public rt::Stream {
public:
    bool CanRead() const noexcept override { return true; }
    // Delivers one byte per call however large the buffer is, so a caller that wants more has to
    // loop. Zero marks the end; an empty buffer also gives zero but uses nothing up.
    int32_t Read(std::span<uint8_t> buffer) override {
        if (buffer.empty() || left_ == 0) return 0;
        buffer[0] = 'x';
        --left_;
        return 1;
    }

private:
    int left_ = 3;
};

TEST(Stream, UnsupportedOperationsNameThemselves) {
    ReadOnlySource s;
    // Takes one of the three bytes, which is why the ReadToEnd at the end of the test finds two.
    EXPECT_EQ(s.ReadByte(), 'x');
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"Seek", [&] { s.Seek(0, rt::SeekOrigin::Begin); }},
        {"Position", [&] { (void)s.Position(); }},
        {"Length", [&] { (void)s.Length(); }},
        {"Write", [&] { s.WriteByte(1); }},
        {"SetLength", [&] { s.SetLength(0); }},
    };
    // Each message must contain the name of the operation that was refused. Another exception type
    // is not caught here and fails the test.
    for (auto& [name, op] : rows) {
        try {
            op();
            ADD_FAILURE() << name << " did not raise";
        } catch (const rt::NotSupportedException& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(s.CanSeek());
    EXPECT_FALSE(s.CanWrite());
    // Not seekable: read to the end in chunks.
    EXPECT_EQ(s.ReadToEnd(), (std::vector<uint8_t>{'x', 'x'}));
}

TEST(Stream, MemoryStreamReadsWritesAndSeeks) {
    MemoryStream s;
    const uint8_t data[] = {1, 2, 3, 4, 5};
    s.Write(data);
    EXPECT_EQ(s.Length(), 5);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.ReadByte(), -1);
    // Length 5 minus 2 gives position 3, so the four-byte read below gets only the two bytes 4 and
    // 5.
    EXPECT_EQ(s.Seek(-2, rt::SeekOrigin::End), 3);
    uint8_t out[4] = {};
    EXPECT_EQ(s.Read(out), 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    s.Position(1);
    s.WriteByte(9);
    EXPECT_EQ(s.ToArray(), (std::vector<uint8_t>{1, 9, 3, 4, 5}));
    EXPECT_THROW(s.Seek(-1, rt::SeekOrigin::Begin), std::out_of_range);
    // Past the end: reads nothing, a write fills the gap with zeros.
    s.Position(7);
    EXPECT_EQ(s.Read(out), 0);
    s.WriteByte(8);
    EXPECT_EQ(s.ToArray(), (std::vector<uint8_t>{1, 9, 3, 4, 5, 0, 0, 8}));

    // A stream built from a vector keeps that size: two writes fit, the third is refused and
    // leaves the contents as they were.
    MemoryStream fixed(std::vector<uint8_t>{0, 0});
    fixed.WriteByte(1);
    fixed.WriteByte(2);
    EXPECT_THROW(fixed.WriteByte(3), rt::NotSupportedException);
    EXPECT_EQ(fixed.ToArray(), (std::vector<uint8_t>{1, 2}));

    const uint8_t view[] = {7};
    MemoryStream readOnly{std::span<const uint8_t>(view)};
    EXPECT_FALSE(readOnly.CanWrite());
    EXPECT_THROW(readOnly.WriteByte(1), rt::NotSupportedException);

    // After Close the capability query still answers, with false, while reading and asking for the
    // length raise.
    readOnly.Close();
    EXPECT_FALSE(readOnly.CanRead());
    EXPECT_THROW(readOnly.ReadByte(), rt::ObjectDisposedException);
    EXPECT_THROW((void)readOnly.Length(), rt::ObjectDisposedException);
}

TEST(Stream, BinaryReaderNumbersAndStrings) {
    MemoryStream s(std::vector<uint8_t>{
        0x01, 0x00, 0x00, 0x00,        // int32 1
        0xFE, 0xFF,                    // int16 -2
        0x00, 0x00, 0x80, 0x3F,        // float 1
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // int64 -1
        0x02, 0xC3, 0xA9,              // "é"
        0x02, 0xC3, 0x28,              // an ill-formed pair
        0xAC, 0x02,                    // 7-bit 300
        0x05,
    });
    // Numbers are little-endian: FE FF is 0xFFFE, that is -2. In the second string C3 opens a
    // two-byte sequence but 28 cannot continue it, so C3 becomes U+FFFD and 28 stays as '('. AC 02
    // is 0x2C + (2 << 7) = 44 + 256 = 300.
    BinaryReader r(s);
    EXPECT_EQ(r.ReadInt32(), 1);
    EXPECT_EQ(r.ReadInt16(), -2);
    EXPECT_EQ(r.ReadSingle(), 1.0f);
    EXPECT_EQ(r.ReadInt64(), -1);
    EXPECT_EQ(r.ReadString(), "\xC3\xA9");
    EXPECT_EQ(r.ReadString(), "\xEF\xBF\xBD(");
    EXPECT_EQ(r.Read7BitEncodedInt(), 300);
    EXPECT_EQ(r.ReadBytes(4), (std::vector<uint8_t>{5}));  // fewer at the end
    EXPECT_THROW(r.ReadByte(), rt::EndOfStreamException);
    EXPECT_THROW(r.ReadInt32(), rt::EndOfStreamException);
}

TEST(Stream, BinaryReaderRefusesCountsBeyondTheBytes) {
    const std::vector<std::vector<uint8_t>> cases = {
        {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'a'},  // a string of 2^31-1 bytes
        {0x05, 'a', 'b'},                      // 5 claimed, 2 there
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},        // a sixth count byte would be needed
    };
    for (const auto& bytes : cases) {
        MemoryStream s(bytes);
        BinaryReader r(s);
        // Any exception type will do here; what matters is that the claimed length is refused.
        EXPECT_ANY_THROW(r.ReadString());
    }
    // A stream of unknown length: the string's room grows with what arrives,
    // so a claimed 256 MiB is never asked for at once.
    class Unsized final : public rt::Stream {
    public:
        explicit Unsized(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
        bool CanRead() const noexcept override { return true; }
        int32_t Read(std::span<uint8_t> buffer) override {
            // Records the room asked for, not the bytes delivered, since the size of the request
            // is what the test limits.
            largest = std::max(largest, buffer.size());
            // Capped by what is left, so at_ never passes the end and an exhausted source returns
            // 0.
            const size_t n = std::min(buffer.size(), bytes_.size() - at_);
            std::copy_n(bytes_.begin() + std::ptrdiff_t(at_), n, buffer.begin());
            at_ += n;
            return int32_t(n);
        }
        size_t largest = 0;

    private:
        std::vector<uint8_t> bytes_;
        size_t at_ = 0;
    };
    // Four 80 bytes add nothing but shift, so the final 01 lands at bit 28.
    Unsized unsized({0x80, 0x80, 0x80, 0x80, 0x01, 'a', 'b'});  // 2^28 bytes claimed
    BinaryReader ur(unsized);
    EXPECT_THROW(ur.ReadString(), rt::EndOfStreamException);
    EXPECT_LE(unsized.largest, size_t(1) << 17);

    MemoryStream s(std::vector<uint8_t>{1, 2});
    BinaryReader r(s);
    // Asking for a billion bytes is no error when only two exist: the result is cut short. A
    // negative count is refused.
    EXPECT_EQ(r.ReadBytes(1'000'000'000).size(), 2u);
    EXPECT_THROW(r.ReadBytes(-1), std::invalid_argument);
}

}  // namespace
