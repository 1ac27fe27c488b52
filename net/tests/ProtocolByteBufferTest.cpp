// The big-endian byte buffer: byte order, growth, range checks and the views
// of received bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "net/codec/ProtocolByteBuffer.h"

using BF::Network::BufferOutOfRangeException;
using BF::Network::ProtocolByteBuffer;
using Bytes = std::vector<uint8_t>;

namespace {

// Copies the bytes from index 0 up to the position. That is the written data only before Flip,
// which sets the position back to 0.
Bytes Written(const ProtocolByteBuffer& b) { return Bytes(b.Chunks().begin(), b.Chunks().begin() + b.Position()); }

// Runs f and returns the text of its range exception. A call that does not throw gives "no error",
// so it shows up as a text mismatch; other exception types pass through and fail the test.
std::string OutOfRangeText(const std::function<void()>& f) {
    try {
        f();
    } catch (const BufferOutOfRangeException& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// Each case builds its own buffer, so none depends on the order of the table; the trace in the
// loop names the case that failed.
TEST(ProtocolByteBuffer, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"long of 01..08 whole",
         [] {
             ProtocolByteBuffer b(4096);
             b.writeLong(0x0102030405060708);
             EXPECT_EQ(Written(b), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
             // Values that a 32-bit path would damage: 1 << 40 has no bits in its low half, the
             // minimum has only the sign bit, and -5000000000 lies below the int32 range.
             const int64_t values[] = {int64_t(1) << 40, -1, std::numeric_limits<int64_t>::min(), -5000000000};
             for (int64_t v : values) b.writeLong(v);
             b.Flip();
             EXPECT_EQ(b.readLong(), 0x0102030405060708);
             for (int64_t v : values) EXPECT_EQ(b.readLong(), v);
         }},
        {"short -2 is FF FE",
         [] {
             ProtocolByteBuffer b(4096);
             b.writeShort(-2);
             EXPECT_EQ(Written(b), (Bytes{0xFF, 0xFE}));
             b.Flip();
             EXPECT_EQ(b.readShort(), -2);
         }},
        {"float 1.0 is 3F 80 00 00",
         [] {
             ProtocolByteBuffer b(4096);
             b.writeFloat(1.0f);
             b.writeDouble(-2.5);
             // -2.5 is -1.25 * 2^1: the sign bit and the exponent 1023 + 1 = 0x400 give C00, and
             // the fraction 0.25 gives the 4 that follows, hence C0 04 and six zero bytes.
             EXPECT_EQ(Written(b), (Bytes{0x3F, 0x80, 0, 0, 0xC0, 0x04, 0, 0, 0, 0, 0, 0}));
             b.Flip();
             EXPECT_EQ(b.readFloat(), 1.0f);
             EXPECT_EQ(b.readDouble(), -2.5);
         }},
        {"int signed and unsigned",
         [] {
             ProtocolByteBuffer b(4096);
             b.writeInt(int32_t(-300));
             b.writeInt(uint32_t(4294967295u));
             b.writeByte(0x80);
             // -300 is 0xFFFFFED4 in two's complement. The unsigned maximum has the same bits as
             // -1, which is why the signed readInt below returns -1 for it.
             EXPECT_EQ(Written(b), (Bytes{0xFF, 0xFF, 0xFE, 0xD4, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}));
             b.Flip();
             EXPECT_EQ(b.readInt(), -300);
             EXPECT_EQ(b.readInt(), -1);
             EXPECT_EQ(b.readByte(), 0x80);
         }},
        {"a 3-byte range, then a fourth read",
         [] {
             const Bytes bytes = {9, 1, 2, 3, 9};
             // Positions are indexes into the whole array, not into the range: offset 1 and count
             // 3 give position 1 and limit 4.
             auto b = ProtocolByteBuffer::Wrap(bytes, 1, 3);
             EXPECT_EQ(b.Position(), 1);
             EXPECT_EQ(b.Remaining(), 3);
             EXPECT_EQ(b.readByte(), 1);
             EXPECT_EQ(b.readByte(), 2);
             EXPECT_EQ(b.readByte(), 3);
             // The message names the position the read would have reached, 4 + 1 = 5, while the
             // buffer itself stays at 4. The int read below reports 2 + 4 = 6 in the same way.
             EXPECT_EQ(OutOfRangeText([&] { b.readByte(); }), "Position:5, Limit:4 Out of range!!");
             EXPECT_EQ(b.Position(), 4);
             // A wider read that does not fit moves nothing either.
             b.Position(2);
             EXPECT_EQ(OutOfRangeText([&] { b.readInt(); }), "Position:6, Limit:4 Out of range!!");
             EXPECT_EQ(b.Position(), 2);
         }},
        {"5000 bytes into 4096",
         [] {
             ProtocolByteBuffer b(4096);
             Bytes first(4096);
             // 7 is odd, so the pattern runs through all 256 byte values before it repeats, and a
             // block copied to a slightly wrong place does not match.
             for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i * 7);
             b.writeBytes(first, 0, 4096);
             b.writeBytes(Bytes(904, 0xAB), 0, 904);
             // 4096 + 904 = 5000 does not fit, so the capacity doubles once to 8192 and the bytes
             // already written must survive the move.
             EXPECT_EQ(b.Capacity(), 8192);
             EXPECT_EQ(b.Position(), 5000);
             EXPECT_TRUE(std::equal(first.begin(), first.end(), b.Chunks().begin()));
             EXPECT_EQ(b.Chunks()[4999], 0xAB);
         }},
        {"readString of 300 after shorter ones",
         [] {
             ProtocolByteBuffer b(4096);
             const std::string shortText = "\xe5\x8d\x8f\xe8\xae\xae";  // two CJK characters
             const std::string longText(300, 'z');
             for (const auto* s : {&shortText, &longText})
                 b.writeBytes({reinterpret_cast<const uint8_t*>(s->data()), s->size()}, 0, int(s->size()));
             b.Flip();
             // The scratch space for strings starts at 256 bytes. The 6-byte text leaves it alone,
             // and the 300-byte one grows it to exactly 300.
             EXPECT_EQ(b.stringBytesSize(), 256u);
             EXPECT_EQ(b.readString(int(shortText.size())), shortText);
             EXPECT_EQ(b.stringBytesSize(), 256u);
             EXPECT_EQ(b.readString(300), longText);
             EXPECT_EQ(b.stringBytesSize(), 300u);
             EXPECT_EQ(b.Remaining(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(ProtocolByteBuffer, PositionMarkAndLimit) {
    ProtocolByteBuffer b(16);
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.Limit(), 0);
    b.writeInt(int32_t(7));
    EXPECT_EQ(b.Mark(), 4);
    b.writeShort(3);
    // Reset returns to the marked 4 and uses the mark up: mark() is -1 afterwards, so a second
    // Reset has nowhere to go and throws.
    EXPECT_EQ(b.Reset(), 4);
    EXPECT_EQ(b.mark(), -1);
    EXPECT_THROW(b.Reset(), BufferOutOfRangeException);  // no mark: the position stays
    EXPECT_EQ(b.Position(), 4);
    // The short occupies bytes 4 and 5. Flip takes the limit from the position, so flipping at 4
    // would cut the short off.
    b.Position(6);
    b.Flip();
    EXPECT_EQ(b.Limit(), 6);
    EXPECT_EQ(b.readInt(), 7);
    EXPECT_EQ(b.readShort(), 3);
    b.Rewind();
    EXPECT_EQ(b.Position(), 0);
    b.Clear();
    // Clear opens the limit to the full capacity, which makes 17 the first value that Limit must
    // refuse.
    EXPECT_EQ(b.Limit(), 16);
    EXPECT_THROW(b.Position(-1), BufferOutOfRangeException);
    EXPECT_THROW(b.Limit(17), BufferOutOfRangeException);
    EXPECT_THROW(b.readString(-1), BufferOutOfRangeException);

    // A smaller capacity keeps the array; the limit drops to 0.
    b.Capacity(8);
    EXPECT_EQ(b.Capacity(), 8);
    EXPECT_EQ(b.Limit(), 0);
    b.Capacity(32);
    // The int 7 was written big-endian at 0 to 3, so its low byte is at 3. It is still there after
    // Clear, the smaller capacity and the growth to 32.
    EXPECT_EQ(b.Chunks()[3], 7);
}

TEST(ProtocolByteBuffer, GrowthFromZeroAndRangeErrors) {
    testsupport::LogCapture log;
    ProtocolByteBuffer b(0);
    b.writeLong(1);
    EXPECT_EQ(b.Capacity(), 8);  // grown to the size needed
    b.writeByte(2);
    // The ninth byte no longer fits into 8, and this time the capacity doubles.
    EXPECT_EQ(b.Capacity(), 16);

    // A source range outside the array is logged; nothing is written.
    const Bytes src = {1, 2, 3};
    // Offset 2 with count 2 would need index 3 of a 3-byte array. Unlike the reads, writeBytes
    // logs this instead of throwing, so the position stays at 8 + 1 = 9.
    b.writeBytes(src, 2, 2);
    b.writeBytes(src, -1, 1);
    EXPECT_EQ(b.Position(), 9);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);

    b.Flip();
    Bytes target(4);
    // Offset 2 and count 3 would end at 5 in a 4-byte target. The check comes before any byte is
    // consumed, so the next read still starts at 0.
    EXPECT_THROW(b.readBytes(target, 2, 3), BufferOutOfRangeException);
    EXPECT_EQ(b.Position(), 0);
    b.readBytes(target, 1, 3);
    EXPECT_EQ(target, (Bytes{0, 0, 0, 0}));
    EXPECT_THROW(ProtocolByteBuffer::Wrap(src, 2, 2), BufferOutOfRangeException);
}

TEST(ProtocolByteBuffer, WrappedBytesAreNeverWritten) {
    const Bytes received = {0, 0, 0, 5, 0xFF};
    auto b = ProtocolByteBuffer::Wrap(received);
    EXPECT_EQ(b.Chunks().data(), received.data());  // no copy for reading
    EXPECT_EQ(b.readInt(), 5);
    b.Rewind();
    // The first write makes the buffer take its own copy of the whole view, so the 0xFF behind the
    // int is still there while the received bytes keep their 5.
    b.writeInt(int32_t(9));
    EXPECT_EQ(received, (Bytes{0, 0, 0, 5, 0xFF}));
    EXPECT_EQ(Bytes(b.Chunks().begin(), b.Chunks().end()), (Bytes{0, 0, 0, 9, 0xFF}));

    // Re-pointed at other bytes, and moved: still reads what it views.
    const Bytes other = {0x12, 0x34};
    b.Reset(other, 0, 2);
    ProtocolByteBuffer moved = std::move(b);
    EXPECT_EQ(moved.readShort(), 0x1234);

    // Invalid text is decoded with replacement characters.
    const Bytes bad = {'a', 0xFF, 'b'};
    auto t = ProtocolByteBuffer::Wrap(bad);
    // The argument counts bytes, not characters: 3 bytes become 5, as 0xFF turns into the three
    // bytes of U+FFFD. The literal is split because "\xBDb" would be read as one hex escape.
    EXPECT_EQ(t.readString(3), "a\xEF\xBF\xBD" "b");
}
