// Packet framing: header layout, compression from 512 bytes, the handshake
// packet, header reading with its flags, and the byte stream under it.
#include <gtest/gtest.h>

#include "../codec/CodecFixture.h"
#include "LogCapture.h"
#include "TransportSupport.h"
#include "app/host/App.h"
#include "core/threads/MsgDispatcher.h"
#include "net/codec/ProtoComment.h"
#include "net/codec/ProtocolHelper.h"
#include "net/codec/QuickLZ.h"
#include "runtime/Stream.h"
#include "ui/widgets/NotifyList.h"

namespace {

using namespace BF::Network;
using nettest::Bytes;

// A byte array whose encoded form is exactly `encoded` bytes long.
rt::Object BodyOfEncodedSize(int encoded) {
    // Tries payload lengths from `encoded` downward and keeps the first whose serialized form has
    // exactly the wanted size. The limit under test applies to encoded bytes, so the raw length
    // has to be found by trial.
    for (int n = encoded; n > 0; --n) {
        auto a = rt::ArrayOf<uint8_t>::New(size_t(n));
        for (int i = 0; i < n; ++i) a.Set(size_t(i), uint8_t(i * 7));
        int length = 0;
        ProtocolHelper::SerializeObject(rt::Object(a), length);
        if (length == encoded) return rt::Object(a);
    }
    // No length fits: the null object makes the caller's IsNull assertion stop the test.
    return {};
}

// The serializer reports the encoding's length separately, so only that many bytes of the returned
// buffer are compared.
Bytes Encoded(const rt::Object& value) {
    int length = 0;
    auto bytes = ProtocolHelper::SerializeObject(value, length);
    return Bytes(bytes.begin(), bytes.begin() + length);
}

// Reads four bytes, highest first, so 0, 0, 0, 26 gives 26. The casts to uint32_t keep a top byte
// of 0x80 or more from being shifted into the sign of an int. The caller must make sure that at +
// 3 is inside `b`.
int32_t Be32(const Bytes& b, size_t at) {
    return int32_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]);
}

class Framing : public ::testing::Test {
protected:
    void SetUp() override { nettest::InstallWithDescription(); }
    // Both are static state that outlives a test. The notice callback may also capture a test's
    // locals by reference, so it must be dropped before the next test runs.
    void TearDown() override {
        ProtoComment::Clear();
        BF::NotifyList::SetAddText({});
    }
    testsupport::LogCapture log;
};

TEST_F(Framing, BodiesFromFiveHundredTwelveBytesGoCompressed) {
    // The two sizes on either side of the limit: 511 stays plain with flags 0, 512 sets bit 0x2.
    const struct {
        int encoded;
        int32_t flags;
    } cases[] = {{511, 0}, {512, 0x2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        Packet p(3, 4);
        p.obj(BodyOfEncodedSize(c.encoded));
        ASSERT_FALSE(p.obj().IsNull());
        BitStream s(16);
        p.Write(s);
        const Bytes wire = s.GetBytes();
        // The length prefix does not count its own four bytes.
        EXPECT_EQ(Be32(wire, 0), int32_t(wire.size() - 4));
        // The flags start at 5, after the 4-byte prefix and one leading header byte. The header is
        // 25 bytes long, which puts the body at 29.
        EXPECT_EQ(Be32(wire, 5), c.flags);
        const Bytes body(wire.begin() + 29, wire.end());
        const Bytes expected = Encoded(p.obj());
        if (c.flags == 0) {
            EXPECT_EQ(body, expected);
        } else {
            QuickLZ qlz;
            std::vector<uint8_t> out;
            const auto r = qlz.Decompress(body, out);
            ASSERT_TRUE(r);
            // Only the first r.size bytes of `out` are the decompressed body.
            EXPECT_EQ(Bytes(out.begin(), out.begin() + long(r.size)), expected);
        }
        // Reading it back: the compression bit and the body's extent.
        BitStream in = BitStream::CreateReader(Bytes(wire.begin() + 4, wire.end()));
        Packet back;
        back.Read(in);
        EXPECT_EQ(back.isCompress, c.flags != 0);
        // Read stops after the header, so the body is left in the stream, still compressed if it
        // was sent that way.
        EXPECT_EQ(in.ReadSize(), int(body.size()));
    }
}

TEST_F(Framing, HandshakePacketAndHeaderOrder) {
    Packet p(0x0102, 0x0304);  // module, command
    p.sn(0x0A0B0C0D0E0F1011);
    // Capacity 0 makes the first write grow the stream from nothing.
    BitStream tcp(0);
    p.Write(tcp);
    const Bytes wire = tcp.GetBytes();
    // 4 bytes of prefix, 25 of header and 1 of body, so the prefix checked next is 30 - 4 = 26.
    ASSERT_EQ(wire.size(), 30u);
    EXPECT_EQ(Be32(wire, 0), 26);
    const Bytes header(wire.begin() + 4, wire.end());
    // By offset: one byte at 0, flags at 1, sn at 5, eight zero bytes at 13, command at 21, module
    // at 23 and the body at 25, with the numbers highest byte first.
    const Bytes expected = {0,    0,    0,    0,    0,    0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
                            0,    0,    0,    0,    0,    0,    0,    0,    0x03, 0x04, 0x01, 0x02, 0x01};
    EXPECT_EQ(header, expected);  // command before module, body 01

    BitStream ws(0);
    p.WriteNoLength(ws);
    EXPECT_EQ(ws.GetBytes(), expected);

    BitStream in = BitStream::CreateReader(header);
    Packet back;
    back.Read(in);
    EXPECT_EQ(back.moduleid(), 0x0102);
    EXPECT_EQ(back.cmdid(), 0x0304);
    EXPECT_EQ(back.sn(), 0x0A0B0C0D0E0F1011);
    EXPECT_EQ(in.ReadSize(), 1);
}

TEST_F(Framing, WriteIntByPosLeavesTheWritePosition) {
    BitStream s(8);
    s.WriteInt(0);
    s.WriteByte(9);
    // Overwrites the four zero bytes written first, leaving the 9 behind them alone.
    Packet::WriteIntByPos(s, 0, 0x01020304);
    EXPECT_EQ(s.WritePos(), 5);
    EXPECT_EQ(s.GetBytes(), (Bytes{1, 2, 3, 4, 9}));
    // Past the array: refused, nothing moved.
    EXPECT_THROW(Packet::WriteIntByPos(s, s.size() - 2, 1), BitStreamOutOfRange);
    // The refused write began at 8 - 2 = 6 and needed bytes up to 10, past the capacity of 8.
    EXPECT_EQ(s.WritePos(), 5);
}

TEST_F(Framing, PacketTextsWithAndWithoutComment) {
    // One comment: module 1, command 7.
    Bytes file = {1, 0, 1, 0, 7, 0, 4, 'b', 'u', 'y', '!'};
    rt::MemoryStream stream{std::span<const uint8_t>(file)};
    ProtoComment::Load(stream);
    EXPECT_EQ(Packet::toString(1, 7, 42), "module:Login, cmdid:7(buy!) sn:42");
    // Command 8 has no loaded comment, so the brackets are left out altogether.
    EXPECT_EQ(Packet::toString(1, 8, 42), "module:Login, cmdid:8 sn:42");
    // A module without a name is printed as its number.
    Packet p(-3, 8);
    p.sn(5);
    EXPECT_EQ(p.toString(), "module:-3, cmdid:8 sn:5");
}

TEST_F(Framing, ReadingFlags) {
    // isCompress needs both the bit and a body: 0x2 on an empty packet reads as not compressed, so
    // nobody tries to decompress zero bytes.
    const struct {
        const char* what;
        int32_t flags;
        Bytes body;
        bool compress, raw;
    } cases[] = {
        {"compress bit without body", 0x2, {}, false, false},
        {"compress bit with body", 0x2, {1}, true, false},
        {"raw bit", 0x10, {1}, false, true},
        {"none", 0, {1}, false, false},
    };
    for (const auto& c : cases) {
        BitStream in = BitStream::CreateReader(nettest::Frame(c.body, c.flags, 0, 0, 0, false));
        Packet p;
        p.Read(in);
        EXPECT_EQ(p.isCompress, c.compress) << c.what;
        EXPECT_EQ(p.isRaw, c.raw) << c.what;
    }
    // A header cut short is the short-read error.
    Bytes cut = nettest::Frame({}, 0, 0, 0, 0, false);
    // One byte short of the 25-byte header, hence the 25 and 24 in the message.
    cut.resize(24);
    BitStream in = BitStream::CreateReader(cut);
    Packet p;
    try {
        p.Read(in);
        FAIL() << "a cut header was read";
    } catch (const BitStreamOutOfRange& e) {
        EXPECT_STREQ(e.what(), "CheckReadSize size:25 24");
    }
}

TEST_F(Framing, ServerErrorFlagIsLoggedAndShown) {
    std::vector<std::string> shown;
    BF::NotifyList::SetAddText([&](const std::string& t) { shown.push_back(t); });
    BF::App app;
    auto queue = std::make_shared<BF::MsgDispatcher>();
    app.mainDispatcher(queue);

    BitStream in = BitStream::CreateReader(nettest::Frame({7}, 0x10000, 9, 2, 1, false));
    Packet p;
    p.Read(in);
    // The state is printed in decimal and then in binary: 0x10000 is 65536, a 1 followed by
    // sixteen zeros.
    const std::string text = "module:Login, cmdid:2 sn:9 state:65536(10000000000000000) 服务器处理出错!";
    EXPECT_EQ(log.Errors(text), 1u);
    EXPECT_EQ(in.ReadSize(), 1);  // the body is still there to route
    EXPECT_TRUE(shown.empty());   // shown on the main thread's next turn
    queue->Update();
    EXPECT_EQ(shown, std::vector<std::string>{text});
}

TEST(BitStreamTest, PositionsGrowthAndCompaction) {
    BitStream s(4);
    // 300 is split into groups of seven bits, lowest first: 0x2C with the continuation bit gives
    // 0xAC, then 0x02. WriteInt16 is also lowest byte first, and together they fill the four bytes
    // exactly.
    s.WriteRawVarint32(300);
    s.WriteInt16(-2);
    EXPECT_EQ(s.GetBytes(), (Bytes{0xAC, 0x02, 0xFE, 0xFF}));
    s.WriteByte(1);  // full: twice the capacity
    EXPECT_EQ(s.size(), 8);
    // 8 + 100 = 108 is more than 2 * 8 = 16, so the larger size is taken.
    s.ensureCapacity(100);  // capacity plus n beats twice
    EXPECT_EQ(s.size(), 108);
    EXPECT_EQ(s.ReadInt16(), int16_t(0x02AC));
    // Drops the two bytes already read and shifts the remaining three to the front, so both
    // positions go down by two.
    s.Move(s.ReadPos());
    EXPECT_EQ(s.ReadPos(), 0);
    EXPECT_EQ(s.GetBytes(), (Bytes{0xFE, 0xFF, 1}));
    try {
        s.ReadInt32();
        FAIL();
    } catch (const BitStreamOutOfRange& e) {
        EXPECT_STREQ(e.what(), "CheckReadSize size:4 3");
    }
    EXPECT_THROW(s.ReadPos(s.size() + 1), BitStreamOutOfRange);
    // Offset 1 plus count 2 runs past the two bytes of the source.
    EXPECT_THROW(s.Write(Bytes{1, 2}, 1, 2), BitStreamOutOfRange);
}

}  // namespace
