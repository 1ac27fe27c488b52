/*
 * Pins the exact bytes that DefaultStream and MonoStream produce, and what their readers do with
 * short or malformed input. A stream has separate read and write positions, and reading may not
 * pass the write position, so a test can write and then read back from the same object. On top of
 * this the tests check length-prefixed windows, field names and the varint helpers for a runtime
 * reader. The field name table in ConstString is shared by the whole program, so tests that depend
 * on it set its contents first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SerializerFixture.h"
#include "app/host/ConstString.h"
#include "app/host/DefaultStream.h"
#include "app/host/MonoStream.h"
#include "app/host/RLStream.h"
#include "core/util/BinaryWRExtensions.h"
#include "runtime/Stream.h"

namespace {

using sert::Bytes;
using testsupport::LogCapture;
using zel::DefaultStream;
using zel::IStream;
using zel::MonoStream;

// Both stream kinds, fresh, as an IStream.
std::vector<std::unique_ptr<IStream>> BothKinds(int32_t size = 4) {
    // The default size of 4 is smaller than many of the values written, so the streams also have
    // to grow. Pointers let both kinds share one vector.
    std::vector<std::unique_ptr<IStream>> out;
    out.push_back(std::make_unique<DefaultStream>(size));
    out.push_back(std::make_unique<MonoStream>(size, MonoStream::NewObjectList()));
    return out;
}

TEST(SerializerStream, PrimitivesWriteTheirByteFormsAndReadBack) {
    // One row holds a value's writer, its expected bytes and a check that reads it back.
    struct Row {
        const char* what;
        std::function<void(IStream&)> write;
        std::vector<uint8_t> bytes;
        std::function<void(IStream&)> check;
    };
    // A varint carries seven bits per byte, lowest first, with the top bit set while more follow:
    // 300 = 2 * 128 + 44 gives AC 02. A negative int32 is widened to 64 bits first, so -1 takes
    // ten bytes, while the unsigned maximum takes five. String lengths count bytes after repair:
    // the stray FF becomes the three-byte replacement character, giving length 4.
    const Row rows[] = {
        {"varint32 -1", [](IStream& s) { s.WriteVarInt32(-1); },
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
         [](IStream& s) { EXPECT_EQ(s.ReadVarInt32(), -1); }},
        {"varint32 300", [](IStream& s) { s.WriteVarInt32(300); }, Bytes({0xAC, 0x02}),
         [](IStream& s) { EXPECT_EQ(s.ReadVarInt32(), 300); }},
        {"varuint32 max", [](IStream& s) { s.WriteVarUInt32(0xFFFFFFFFu); }, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
         [](IStream& s) { EXPECT_EQ(s.ReadVarUInt32(), 0xFFFFFFFFu); }},
        {"varint64 min", [](IStream& s) { s.WriteVarInt64(INT64_MIN); },
         Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
         [](IStream& s) { EXPECT_EQ(s.ReadVarInt64(), INT64_MIN); }},
        {"empty string", [](IStream& s) { s.WriteString(""); }, Bytes({0x00}),
         [](IStream& s) { EXPECT_EQ(s.ReadString(), ""); }},
        {"é", [](IStream& s) { s.WriteString("\xC3\xA9"); }, Bytes({0x02, 0xC3, 0xA9}),
         [](IStream& s) { EXPECT_EQ(s.ReadString(), "\xC3\xA9"); }},
        {"abc", [](IStream& s) { s.WriteString("abc"); }, Bytes({0x03, 0x61, 0x62, 0x63}),
         [](IStream& s) { EXPECT_EQ(s.ReadString(), "abc"); }},
        {"ill-formed text", [](IStream& s) { s.WriteString("a\xFF"); }, Bytes({0x04, 0x61, 0xEF, 0xBF, 0xBD}),
         [](IStream& s) { EXPECT_EQ(s.ReadString(), "a\xEF\xBF\xBD"); }},
        {"float 1", [](IStream& s) { s.WriteFloat(1.0f); }, Bytes({0x00, 0x00, 0x80, 0x3F}),
         [](IStream& s) { EXPECT_EQ(s.ReadFloat(), 1.0f); }},
        {"double -2", [](IStream& s) { s.WriteDouble(-2.0); }, Bytes({0, 0, 0, 0, 0, 0, 0x00, 0xC0}),
         [](IStream& s) { EXPECT_EQ(s.ReadDouble(), -2.0); }},
        {"short -2", [](IStream& s) { s.WriteShort(-2); }, Bytes({0xFE, 0xFF}),
         [](IStream& s) { EXPECT_EQ(s.ReadShort(), -2); }},
        {"int32 1", [](IStream& s) { s.WriteInt32(1); }, Bytes({0x01, 0x00, 0x00, 0x00}),
         [](IStream& s) { EXPECT_EQ(s.ReadInt32(), 1); }},
        {"long", [](IStream& s) { s.WriteLong(0x0102030405060708); }, Bytes({8, 7, 6, 5, 4, 3, 2, 1}),
         [](IStream& s) { EXPECT_EQ(s.ReadLong(), 0x0102030405060708); }},
        {"char é", [](IStream& s) { s.WriteChar(u'\u00E9'); }, Bytes({0xE9, 0x00}),
         [](IStream& s) { EXPECT_EQ(s.ReadChar(), u'\u00E9'); }},
        {"sbyte", [](IStream& s) { s.WriteSByte(-1); }, Bytes({0xFF}), [](IStream& s) { EXPECT_EQ(s.ReadSByte(), -1); }},
    };
    for (const Row& row : rows) {
        for (auto& s : BothKinds()) {
            row.write(*s);
            EXPECT_EQ(s->GetBytes(), row.bytes) << row.what;
            row.check(*s);
            // Nothing is left over, so the read consumed exactly what the write produced.
            EXPECT_EQ(s->ReadSize(), 0) << row.what;
        }
    }
}

TEST(SerializerStream, ReadsStopAtTheWritePosition) {
    DefaultStream wrapped(Bytes({0x05, 0x06}));
    // Wrapping bytes leaves the write position at 0, so none of them can be read yet.
    EXPECT_EQ(wrapped.ReadSize(), 0);
    try {
        wrapped.ReadByte();
        ADD_FAILURE();
    } catch (const rt::IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(),
                     "CodedInputStream encountered an embedded string or message which claimed to have negative size.");
    }
    // Moving the write position to 1 releases the first byte and no more.
    wrapped.WritePos(1);
    EXPECT_EQ(wrapped.ReadByte(), 5);
    EXPECT_THROW(wrapped.ReadByte(), rt::IndexOutOfRangeException);
    // Positions stay inside the buffer.
    EXPECT_THROW(wrapped.WritePos(3), rt::IndexOutOfRangeException);
    EXPECT_THROW(wrapped.ReadPos(-1), rt::IndexOutOfRangeException);

    // Unlike the plain constructor, CreateReader makes all the given bytes readable at once.
    DefaultStream reader = DefaultStream::CreateReader(Bytes({0x03, 'a', 'b'}));
    EXPECT_THROW(reader.ReadString(), rt::IndexOutOfRangeException);  // claims 3, 2 there
    // These five bytes decode to a length of -1, which is refused with a different exception than
    // a length that is merely too long.
    DefaultStream negative = DefaultStream::CreateReader(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    EXPECT_THROW(negative.ReadString(), std::invalid_argument);
    DefaultStream raw = DefaultStream::CreateReader(Bytes({1, 2}));
    EXPECT_THROW(raw.ReadRawBytes(-1), zel::InvalidProtocolBufferException);
    // Reading zero bytes moves nothing, so the next read still gets both.
    EXPECT_EQ(raw.ReadRawBytes(0).size(), 0u);
    EXPECT_EQ(raw.ReadRawBytes(2), Bytes({1, 2}));
}

TEST(SerializerStream, MalformedVarints) {
    // Eleven continuation bytes: the fast path (5 or more readable) fails.
    std::vector<uint8_t> eleven(11, 0xFF);
    // A final byte is there, so the failure comes from the varint being longer than ten bytes and
    // not from running out of data.
    eleven.push_back(0x01);
    DefaultStream a = DefaultStream::CreateReader(eleven);
    // The inner catch checks the message and throws again, so that the outer macro can still check
    // the type.
    EXPECT_THROW(
        {
            try {
                a.ReadVarInt32();
            } catch (const zel::InvalidProtocolBufferException& e) {
                EXPECT_STREQ(e.what(), "CodedInputStream encountered a malformed varint.");
                throw;
            }
        },
        zel::InvalidProtocolBufferException);
    DefaultStream b = DefaultStream::CreateReader(eleven);
    EXPECT_THROW(b.ReadVarInt64(), zel::InvalidProtocolBufferException);
    // Fewer than five readable: byte by byte, ending at the end of the bytes.
    DefaultStream c = DefaultStream::CreateReader(Bytes({0x80, 0x80}));
    // Both bytes announce another one, so this ends as a read past the end and not as a malformed
    // varint.
    EXPECT_THROW(c.ReadVarInt32(), rt::IndexOutOfRangeException);
    DefaultStream d = DefaultStream::CreateReader(Bytes({0x81, 0x01}));
    // 0x81 gives 1 and 0x01 gives 1 * 128, together 129.
    EXPECT_EQ(d.ReadVarInt32(), 129);
}

TEST(SerializerStream, LengthPrefixTakesOneTwoOrThreeBytes) {
    struct Case {
        int32_t length;
        std::vector<uint8_t> prefix;
    };
    // The lengths sit at the limits of the prefix: 127 is the largest that fits in one byte, 128
    // needs two, and 16384 = 128 * 128 is the first to need three.
    for (const Case& c : {Case{127, {0x7F}}, Case{128, {0x80, 0x01}}, Case{16384, {0x80, 0x80, 0x01}}}) {
        for (auto& s : BothKinds()) {
            // The AA before and the BB after the window show whether a longer prefix damages its
            // neighbours.
            s->WriteByte(0xAA);
            {
                zel::RLStream length(*s);
                for (int32_t i = 0; i < c.length; ++i) s->WriteByte(uint8_t(i * 7));
                // The length is known only now, after the payload has been written, yet its prefix
                // must end up in front of the payload.
                length.Dispose();
            }
            s->WriteByte(0xBB);
            const std::vector<uint8_t> bytes = s->GetBytes();
            // The 2 stands for the two marker bytes: a payload of 127 gives 2 + 1 + 127 = 130.
            ASSERT_EQ(bytes.size(), size_t(2 + c.prefix.size() + c.length)) << c.length;
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 1 + ptrdiff_t(c.prefix.size())), c.prefix);
            for (int32_t i = 0; i < c.length; ++i)
                ASSERT_EQ(bytes[1 + c.prefix.size() + size_t(i)], uint8_t(i * 7)) << c.length << " at " << i;
            EXPECT_EQ(bytes.back(), 0xBB);
            // Read back through the window, then skip it.
            EXPECT_EQ(s->ReadByte(), 0xAA);
            int32_t seen = 0;
            // Inside the callback ReadSize counts the window alone, so the loop stops before the
            // BB that follows.
            zel::RLStream::MergeFrom(*s, [&](IStream& in) {
                while (in.ReadSize() > 0) in.ReadByte(), ++seen;
            });
            EXPECT_EQ(seen, c.length);
            EXPECT_EQ(s->ReadByte(), 0xBB);
        }
    }
}

TEST(SerializerStream, ALengthBeyondTheBytesIsRefusedAndAFailedValueCostsOnlyItself) {
    DefaultStream s = DefaultStream::CreateReader(Bytes({0x05, 0x01}));
    // The prefix claims 5 bytes and only 1 follows.
    EXPECT_THROW(zel::RLStream::Next(s), rt::IndexOutOfRangeException);

    LogCapture log;
    // A window of two bytes followed by 07. The callback reads one byte and throws; MergeFrom logs
    // that and still skips the second.
    DefaultStream t = DefaultStream::CreateReader(Bytes({0x02, 0xFF, 0xFF, 0x07}));
    zel::RLStream::MergeFrom(t, [](IStream& in) {
        in.ReadByte();
        throw std::runtime_error("value failed");
    });
    EXPECT_EQ(log.Count(engine::LogType::Exception, "value failed"), 1u);
    EXPECT_EQ(t.ReadByte(), 0x07);  // after the window, whatever the reader did
    EXPECT_EQ(t.ReadSize(), 0);
}

TEST(SerializerStream, MonoFieldNamesAndTheNameTable) {
    LogCapture log;
    zel::ConstString::Set({"zero", "one", "two"});
    MonoStream mono(4, MonoStream::NewObjectList());
    // MonoStream has two operations of this name, and the cast chooses one. Through IStream the
    // name gets FF FF in front, in the place where an index into the name table would otherwise
    // stand.
    static_cast<IStream&>(mono).WriteFieldName("A");
    EXPECT_EQ(mono.GetBytes(), Bytes({0xFF, 0xFF, 0x01, 0x41}));
    EXPECT_EQ(static_cast<IStream&>(mono).ReadFieldName(), "A");
    // The buffer's own operation keeps the plain form.
    static_cast<zel::WRStream&>(mono).WriteFieldName("A");
    // The first name is no longer included because it has been read: GetBytes returns what lies
    // between the read and write positions.
    EXPECT_EQ(mono.GetBytes(), Bytes({0x01, 0x41}));

    // Two indexes of two bytes each, low byte first: 2 and 7. The table has three names, so 2
    // gives "two" while 7 is logged and raised.
    MonoStream ids(Bytes({0x02, 0x00, 0x07, 0x00}), nullptr);
    ids.WritePos(4);
    EXPECT_EQ(static_cast<IStream&>(ids).ReadFieldName(), "two");
    EXPECT_THROW(static_cast<IStream&>(ids).ReadFieldName(), rt::IndexOutOfRangeException);
    EXPECT_EQ(log.Errors("序列化，字段索引:7查找对应字段名失败!"), 1u);

    // Starts at 5 so that the 0 below shows the output is written even when the result is false.
    int32_t index = 5;
    EXPECT_FALSE(zel::ConstString::TryGetIndex("one", index));
    EXPECT_EQ(index, 0);
}

TEST(SerializerStream, FieldNameTableFromAStream) {
    LogCapture log;
    // Emptied first, so the names found below can only come from the stream.
    zel::ConstString::Set({});
    // The table starts with a two-byte count, low byte first, followed by that many
    // length-prefixed names. The 99 lies beyond it and must stay unread.
    rt::MemoryStream good(Bytes({0x02, 0x00, 0x02, 'h', 'p', 0x03, 't', 'a', 'g', 0x99}));
    ASSERT_TRUE(zel::ConstString::Init(good));
    EXPECT_EQ(zel::ConstString::Count(), 2u);
    EXPECT_EQ(zel::ConstString::GetName(1), "tag");
    EXPECT_EQ(good.ReadByte(), 0x99);  // left open where the table ended

    const std::vector<std::vector<uint8_t>> bad = {
        Bytes({0x03, 0x00, 0x01, 'a'}),  // truncated
        Bytes({0xFF, 0xFF}),              // negative count
        Bytes({0xFF, 0x7F, 0x00}),        // 32767 names in one byte
        Bytes({0x01}),                    // the count itself cut
    };
    for (const auto& bytes : bad) {
        rt::MemoryStream s(bytes);
        EXPECT_FALSE(zel::ConstString::Init(s));
        // The first bad input contains the complete name "a" before it breaks off. Finding "hp"
        // here shows that no partly read table was taken over.
        EXPECT_EQ(zel::ConstString::GetName(0), "hp");  // the table is as it was
    }
    // One error for each bad input, and none from the successful load above, which the same
    // capture covers.
    EXPECT_EQ(log.Errors("FieldNames.bytes"), bad.size());
}

TEST(SerializerStream, DefaultStreamCarriesNoEngineObjects) {
    DefaultStream s(4);
    // Written as try and catch because the message matters too. ADD_FAILURE reports the case where
    // nothing is thrown.
    try {
        s.WriteOrrinObject({});
        ADD_FAILURE();
    } catch (const rt::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "WriteOrrinObject");
    }
    try {
        s.ReadOrrinObject();
        ADD_FAILURE();
    } catch (const rt::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "ReadOrrinObject");
    }
}

TEST(SerializerStream, RuntimeReaderServesTheVarintReadersAndTheReaderStream) {
    // Three values in a row: 300 in two bytes, -1 in ten, and the string "ab" with its length.
    rt::MemoryStream s(Bytes({0xAC, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x61, 0x62}));
    rt::BinaryReader reader(s);
    EXPECT_EQ(::BinaryWRExtensions::Read7BitEncodedInt(reader), 300);
    EXPECT_EQ(::BinaryWRExtensions::Read7BitEncodedInt(reader), -1);
    // The new stream starts where the reader stopped, so it sees just the three bytes of the
    // string.
    DefaultStream rest = zel::BinarySerializable::CreateReaderStream(reader);
    EXPECT_EQ(rest.ReadString(), "ab");
    EXPECT_EQ(rest.ReadSize(), 0);
}

}  // namespace
