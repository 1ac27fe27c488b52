// The described-object codec: bytes of each value form, decoding rules,
// failures, limits, dates and the log texts of messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "CodecFixture.h"
#include "LogCapture.h"
#include "devserver/ProtoDescriptionWriter.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/Packet.h"
#include "net/codec/ProtocolHelper.h"
#include "net/codec/Proxies.h"
#include "net/codec/SecretAttribute.h"
#include "runtime/DateTime.h"

namespace {

using namespace BF::Network;
using Bytes = std::vector<uint8_t>;

// Only the first length bytes of what SerializeObject returns belong to the message, so the copy
// stops there.
Bytes Encode(const rt::Object& value) {
    int length = 0;
    auto bytes = ProtocolHelper::SerializeObject(value, length);
    return Bytes(bytes.begin(), bytes.begin() + length);
}

// Calls the process's codec directly, so a decoding failure reaches the test as an exception. A
// non-null po is the instance to fill; with a null one the bytes alone choose the result.
rt::Object Decode(const rt::Object& po, const Bytes& bytes) {
    return ProtocolHelper::transfer().Decode(po, bytes, 0, int(bytes.size()));
}

// Goes through DeserializeObject instead, where a failure is logged and comes back as null. Tests
// that check log texts or a null result use this one; tests that expect a throw use Decode.
template <class T>
rt::Ref<T> DecodeAs(const Bytes& bytes) {
    return ProtocolHelper::DeserializeObject(rt::TypeOf<rt::Ref<T>>(), bytes, 0, int(bytes.size()))
        .template As<rt::Ref<T>>();
}

// The repeated "a" is deliberate: the third element has to go as a reference to the first text.
// Array and list then differ in their leading byte alone, D0 against 90.
rt::Object Strings(bool list) {
    if (list) {
        auto l = rt::ListOf<std::string>::New();
        for (const char* s : {"a", "b", "a"}) l.Add(s);
        return rt::Object(l);
    }
    auto a = rt::ArrayOf<std::string>::New(3);
    a.Set(0, "a");
    a.Set(1, "b");
    a.Set(2, "a");
    return rt::Object(a);
}

class CodecTest : public ::testing::Test {
protected:
    // Loads the standard description again before each test, since several tests replace it in the
    // codec that the whole process shares.
    void SetUp() override { nettest::InstallWithDescription(); }
    // Both settings are static, so a value left by one test would change how the next one resolves
    // fields or writes long strings.
    void TearDown() override {
        ObjectProxy::isResult = nullptr;
        StringProxy::AutoCompress = false;
    }
    testsupport::LogCapture log;
};

// The high four bits of a leading byte choose the value form and the low four are its flag. A
// length or number below 0x80 takes one byte; a larger one goes as 0x80 plus its byte count, then
// the bytes, high one first. So 300, which is 0x012C, goes as 82 01 2C after the int32 mark 11.
// Flag bit 8 marks a negative number, sent as its magnitude: -1 is 19 01. The minimum has no
// positive counterpart and goes with magnitude 0.
TEST_F(CodecTest, GoldenBytes) {
    // Rows 6 (int64 5000000000) and 17 (the string array) are decoded again below by position, so
    // a new row belongs after the last one or those two indexes must move with it.
    const struct Case {
        const char* what;
        // Unsigned values go as the signed number with the same bits: uint32 4294967295 is written
        // as -1, and 2^31 as the int32 minimum. Types narrower than 32 bits use the int32 form.
        rt::Object value;
        Bytes bytes;
    } cases[] = {
        {"300", rt::Object(300), {0x11, 0x82, 0x01, 0x2C}},
        {"127", rt::Object(127), {0x11, 0x7F}},
        {"128", rt::Object(128), {0x11, 0x81, 0x80}},
        {"65536", rt::Object(65536), {0x11, 0x83, 0x01, 0x00, 0x00}},
        {"-1", rt::Object(-1), {0x19, 0x01}},
        {"int32 minimum", rt::Object(std::numeric_limits<int32_t>::min()), {0x19, 0x00}},
        {"int64 5000000000", rt::Object(int64_t(5000000000)), {0x12, 0x85, 0x01, 0x2A, 0x05, 0xF2, 0x00}},
        {"int64 minimum", rt::Object(std::numeric_limits<int64_t>::min()), {0x1A, 0x00}},
        {"uint32 4294967295", rt::Object(uint32_t(4294967295u)), {0x19, 0x01}},
        {"uint32 2^31", rt::Object(uint32_t(0x80000000u)), {0x19, 0x00}},
        {"uint64 max", rt::Object(std::numeric_limits<uint64_t>::max()), {0x1A, 0x01}},
        {"byte 200", rt::Object(uint8_t(200)), {0x11, 0x81, 0xC8}},
        {"int16 -2", rt::Object(int16_t(-2)), {0x19, 0x02}},
        {"float 1", rt::Object(1.0f), {0x13, 0x3F, 0x80, 0x00, 0x00}},
        {"double 1", rt::Object(1.0), {0x14, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"true", rt::Object(true), {0x21}},
        {"false", rt::Object(false), {0x20}},
        {"a b a as array", Strings(false), {0xD0, 0x03, 0xE0, 0x01, 0x61, 0xE0, 0x01, 0x62, 0xE1, 0x01}},
        {"a b a as list", Strings(true), {0x90, 0x03, 0xE0, 0x01, 0x61, 0xE0, 0x01, 0x62, 0xE1, 0x01}},
        {"empty string", rt::Object(std::string()), {0xE0, 0x00}},
        {"null", rt::Object(), {0x01}},
        {"enum", rt::Object(nettest::Color::Blue), {0x50, 0x01, 0x02}},
        {"bytes",
         [] {
             // 255 takes a single byte here, although a number of that size needs a length prefix:
             // the elements of a byte array follow the count raw.
             auto a = rt::ArrayOf<uint8_t>::New(2);
             a.Set(0, 7);
             a.Set(1, 255);
             return rt::Object(a);
         }(),
         {0xB0, 0x02, 0x07, 0xFF}},
        {"map",
         [] {
             // The count 01 is a number of pairs, so one entry is followed by two complete values,
             // the key 11 01 and then the text.
             auto m = rt::DictionaryOf<int32_t, std::string>::New();
             m.Set(1, "x");
             return rt::Object(m);
         }(),
         {0xC0, 0x01, 0x11, 0x01, 0xE0, 0x01, 'x'}},
        {"object with null field",
         [] {
             // After F0 come the type's code and its field count, then the fields in described
             // order. The password and pt left unset take one byte 01 each.
             auto p = rt::New<nettest::Login>();
             p->user = "u";
             return rt::Object(p);
         }(),
         {0xF0, nettest::LoginCode, 0x03, 0xE0, 0x01, 'u', 0x01, 0x01}},
        {"object with an empty text",
         [] {
             auto p = rt::New<nettest::Login>();
             p->password = "";
             return rt::Object(p);
         }(),
         {0xF0, nettest::LoginCode, 0x03, 0x01, 0xE0, 0x00, 0x01}},
    };
    // The row's name is streamed into the message because the byte vectors alone would not tell
    // which value differed.
    for (const auto& c : cases) EXPECT_EQ(Encode(c.value), c.bytes) << c.what;

    // Strings and arrays decode back.
    const rt::Object back = Decode({}, cases[17].bytes);
    const rt::List* list = rt::AsList(back);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3u);
    // The third element arrived as E1 01, so this shows that reference numbers start at 1 and lead
    // back to the first literal.
    EXPECT_EQ(list->Get(2).StringRef(), "a");
    // A peer may send an equal literal twice: each gets its own number.
    const rt::Object twice = Decode({}, {0xD0, 0x03, 0xE0, 0x01, 0x61, 0xE0, 0x01, 0x61, 0xE1, 0x02});
    ASSERT_NE(rt::AsList(twice), nullptr);
    EXPECT_EQ(rt::AsList(twice)->Get(2).StringRef(), "a");
    EXPECT_EQ(Decode({}, {0x19, 0x01}).As<int32_t>(), -1);
    // Magnitude 0 with the negative flag has to come back as the minimum and not as plain 0.
    EXPECT_EQ(Decode({}, {0x19, 0x00}).As<int32_t>(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Decode({}, cases[6].bytes).As<int64_t>(), 5000000000);
    EXPECT_EQ(Decode({}, {0x13, 0x3F, 0x80, 0x00, 0x00}).As<float>(), 1.0f);
    // Ill-formed text becomes U+FFFD, in a field as in a list, and the
    // string table numbers the replaced text; the bytes after it stay in step.
    auto login = DecodeAs<nettest::Login>(
        {0xF0, nettest::LoginCode, 0x03, 0xE0, 0x03, 'a', 0xFF, 'b', 0xE1, 0x01, 0x01});
    ASSERT_TRUE(login);
    // The literal is split after the last escape because a hex escape takes in every hex digit
    // that follows, and b is one.
    EXPECT_EQ(login->user, std::optional<std::string>("a\xEF\xBF\xBD"
                                                      "b"));
    EXPECT_EQ(login->password, login->user);
}

TEST_F(CodecTest, ObjectsRoundTrip) {
    auto m = rt::New<nettest::Msg>();
    m->a = -5;
    m->s = "hello";
    m->list = rt::ListOf<int32_t>::New();
    m->list.Add(3);
    m->pt = rt::New<nettest::Point>();
    m->pt->y = 9;
    m->color = nettest::Color::Green;
    m->l = -70000000000;
    // Above the int32 maximum, so it travels as the negative number with the same bits, 4000000000
    // - 2^32 = -294967296, and must be turned back on reading.
    m->u = 4000000000u;
    m->d = 2.5;
    m->map = rt::DictionaryOf<int32_t, std::string>::New();
    m->map.Set(4, "hello");  // a string seen before: a reference
    m->bytes = rt::ArrayOf<uint8_t>::New(3);
    m->bytes.Set(2, 9);
    m->small = rt::ListOf<uint8_t>::New();
    m->small.Add(200);
    // Goes as an int32 on the wire and must fit back into 16 unsigned bits; read as a signed
    // 16-bit value it would be negative.
    m->u16 = 65000;
    auto back = DecodeAs<nettest::Msg>(Encode(rt::Object(m)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->a, -5);
    EXPECT_EQ(back->s, "hello");
    EXPECT_EQ(back->list[0], 3);
    EXPECT_EQ(back->pt->y, 9);
    EXPECT_EQ(back->color, nettest::Color::Green);
    EXPECT_EQ(back->l, -70000000000);
    EXPECT_EQ(back->u, 4000000000u);  // the same 32 bits
    EXPECT_EQ(back->d, 2.5);
    EXPECT_EQ(back->map[4], "hello");
    ASSERT_EQ(back->bytes.Count(), 3u);
    // Equal elements are not enough here: the decoded byte array must also come back in packed
    // storage.
    EXPECT_TRUE(back->bytes.Raw()->IsPacked());
    EXPECT_EQ(back->bytes[2], 9);
    EXPECT_EQ(back->small[0], 200);
    EXPECT_EQ(back->u16, 65000);
    // A described field without a local counterpart is logged and dropped without failing the
    // message, so the empty log is a check of its own.
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(CodecTest, NullAndEmptyTextsStayApart) {
    using nettest::Login;
    // Received: 01 leaves a fresh field null, E0 00 makes it empty.
    auto back = DecodeAs<Login>({0xF0, nettest::LoginCode, 0x03, 0x01, 0xE0, 0x00, 0x01});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, std::nullopt);
    EXPECT_EQ(back->password, std::optional<std::string>(""));
    // Code reaching the fields by name sees null and the empty text.
    const rt::Type* type = rt::TypeOf<rt::Ref<Login>>();
    const rt::FieldInfo* user = type->GetField("user");
    const rt::FieldInfo* password = type->GetField("password");
    ASSERT_TRUE(user && password);
    // The member is an optional string, yet by name it must present itself as a plain String whose
    // value may be null.
    EXPECT_EQ(user->FieldType()->Kind(), rt::TypeKind::String);
    EXPECT_TRUE(user->GetValue(rt::Object(back)).IsNull());
    const rt::Object empty = password->GetValue(rt::Object(back));
    ASSERT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.StringRef(), "");
    // Set by name: null clears the text; the round trip keeps both forms.
    password->SetValue(rt::Object(back), rt::Object());
    EXPECT_EQ(back->password, std::nullopt);
    user->SetValue(rt::Object(back), rt::Object(std::string()));
    // The state is now the reverse of what was received: user is empty (E0 00) and password is
    // null (01).
    EXPECT_EQ(Encode(rt::Object(back)), (Bytes{0xF0, nettest::LoginCode, 0x03, 0xE0, 0x00, 0x01, 0x01}));
    auto again = DecodeAs<Login>(Encode(rt::Object(back)));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->user, std::optional<std::string>(""));
    EXPECT_EQ(again->password, std::nullopt);
    // In an array a null element stays null beside an empty one.
    const rt::Object list = Decode({}, {0xD0, 0x02, 0x01, 0xE0, 0x00});
    // Asserted first because AsList gives null for a value that is not a list, and the next lines
    // dereference it.
    ASSERT_NE(rt::AsList(list), nullptr);
    EXPECT_TRUE(rt::AsList(list)->Get(0).IsNull());
    EXPECT_EQ(rt::AsList(list)->Get(1).StringRef(), "");
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(CodecTest, DecodingRules) {
    using nettest::Msg;
    // An object always carries its description's field count, 01 for nulls.
    const Bytes login = Encode(rt::Object(rt::New<nettest::Login>()));
    // Byte 0 is F0, byte 1 the type's code and byte 2 the count: 3, although all three fields are
    // null.
    EXPECT_EQ(login[2], 3);

    // A described field the local type lacks is logged, decoded and dropped.
    {
        // "gone" sits between x and y, so its value has to be read in full for y to find its own.
        // If the text 'g' were not consumed, y would not get the 6 that follows it.
        devserver::ProtoDescriptionWriter w;
        w.Type(nettest::PointCode, "com.game.proto.Point", {"x", "gone", "y"});
        ProtocolHelper::Describe(w.Build());
        auto pt = rt::New<nettest::Point>();
        Decode(rt::Object(pt), {0xF0, nettest::PointCode, 0x03, 0x11, 0x05, 0xE0, 0x01, 'g', 0x11, 0x06});
        EXPECT_EQ(pt->x, 5);
        EXPECT_EQ(pt->y, 6);
        EXPECT_EQ(log.Errors("type:TQ.NetProto.Point name:gone not find field!"), 1u);
        // The expected error is cleared, here and after the repeated key, so that the count of 0
        // at the end of the test covers everything else.
        log.Clear();
        // The blocks below need the Msg records, which the one-type description above has
        // displaced.
        nettest::InstallWithDescription();
    }
    // A collection with count 0 leaves the target list as it was.
    {
        auto m = rt::New<Msg>();
        m->list = rt::ListOf<int32_t>::New();
        m->list.Add(8);
        // Count 3 covers a, s and list: two nulls, then the list mark 90 with count 0.
        Bytes wire = {0xF0, nettest::MsgCode, 0x03, 0x01, 0x01, 0x90, 0x00};
        Decode(rt::Object(m), wire);
        EXPECT_EQ(m->list.Count(), 1u);
        // Elements are appended to what the list holds.
        wire.back() = 0x01;
        // With the count now 1, these two bytes are the single element, the int32 2. It lands at
        // index 1 behind the 8 already there.
        wire.push_back(0x11);
        wire.push_back(0x02);
        Decode(rt::Object(m), wire);
        EXPECT_EQ(m->list.Count(), 2u);
        EXPECT_EQ(m->list[1], 2);
    }
    // A field arriving as 01 keeps its value.
    {
        auto m = rt::New<Msg>();
        m->a = 4;
        Decode(rt::Object(m), {0xF0, nettest::MsgCode, 0x02, 0x01, 0x01});
        EXPECT_EQ(m->a, 4);
        // The text's initial value comes from the member initializer, and a received 01 does not
        // replace it with null.
        EXPECT_EQ(m->s, "keep");
    }
    // A repeated map key fails the whole message.
    {
        // Ten fields, the first nine null, so that the tenth is map. Its two pairs both have key
        // 1, with texts "a" and "b". The whole body is 24 bytes, the length that the log line
        // below states.
        const Bytes wire = {0xF0, nettest::MsgCode,
                            0x0A, 1,
                            1,    1,
                            1,    1,
                            1,    1,
                            1,    1,
                            0xC0, 0x02,
                            0x11, 0x01,
                            0xE0, 0x01,
                            'a',  0x11,
                            0x01, 0xE0,
                            0x01, 'b'};
        EXPECT_FALSE(DecodeAs<Msg>(wire));
        EXPECT_EQ(log.Errors("keyType:System.Int32=1 elmType:System.String="), 1u);
        // The body follows its length as decimal bytes: 240 is F0 and 11 is the code of Msg.
        EXPECT_EQ(log.Errors("DeserializeObject type:TQ.NetProto.Msg bytes:byteLength:24\n240,11,"), 1u);
        log.Clear();
    }
    // An empty body gives a fresh instance, a body of 01 gives null.
    {
        auto fresh =
            ProtocolHelper::DeserializeObject(rt::TypeOf<rt::Ref<Msg>>(), std::span<const uint8_t>(), 0, 0);
        ASSERT_FALSE(fresh.IsNull());
        EXPECT_EQ(fresh.As<rt::Ref<Msg>>()->s, "keep");
        EXPECT_TRUE(DecodeAs<Msg>({0x01}) == nullptr);
        // Without a target type the result is null even though the body holds a valid number.
        EXPECT_TRUE(ProtocolHelper::DeserializeObject(nullptr, Bytes{0x11, 0x01}, 0, 2).IsNull());
    }
    // An enum ordinal within the description's values, a wider number into a field.
    {
        // Four nulls pass over a, s, list and pt; the enum goes to color and the number to l. The
        // fields after the sixth are left out and keep their initial values.
        auto m = DecodeAs<Msg>({0xF0, nettest::MsgCode, 0x06, 1, 1, 1, 1, 0x50, 0x01, 0x02, 0x11, 0x05});
        ASSERT_TRUE(m);
        EXPECT_EQ(m->color, nettest::Color::Blue);
        EXPECT_EQ(m->l, 5);  // an int32 widened into an int64 field
    }
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(CodecTest, FieldsResolveOnTheDescribedTypeWhateverComesFirst) {
    const Bytes wire = {0xF0, nettest::PointCode, 0x02, 0x11, 0x05, 0x11, 0x06};
    // An unrelated instance decoded first gets its own field list (nothing
    // found, logged) and leaves the record's fields to its own type.
    Decode(rt::Object(rt::New<nettest::Node>()), wire);
    // The error names the instance's own type, Node, and not Point, whose code the bytes carry.
    EXPECT_EQ(log.Errors("type:TQ.NetProto.Node name:x not find field!"), 1u);
    auto first = rt::New<nettest::Point>();
    Decode(rt::Object(first), wire);
    EXPECT_EQ(first->x, 5);
    EXPECT_EQ(first->y, 6);
    // A derived instance works through the shared list.
    auto ex = rt::New<nettest::PointEx>();
    Decode(rt::Object(ex), wire);
    // PointEx has no record of its own in the test description; it is filled through Point's
    // because it inherits x and y.
    EXPECT_EQ(ex->x, 5);
    EXPECT_EQ(ex->y, 6);
    // A base instance given a derived record fills what it has.
    ProtocolHelper::Describe(
        devserver::ProtoDescriptionWriter().Type(nettest::PointCode, "g.PointEx", {"x", "z"}).Build());
    auto base = rt::New<nettest::Point>();
    Decode(rt::Object(base), {0xF0, nettest::PointCode, 0x02, 0x11, 0x05, 0x11, 0x09});
    EXPECT_EQ(base->x, 5);
    // x was still set: a missing z costs one log line and not the message.
    EXPECT_EQ(log.Errors("type:TQ.NetProto.Point name:z not find field!"), 1u);
    auto ex2 = rt::New<nettest::PointEx>();
    Decode(rt::Object(ex2), {0xF0, nettest::PointCode, 0x02, 0x11, 0x05, 0x11, 0x09});
    EXPECT_EQ(ex2->z, 9);
    // wire is used again below and counts on the record that lists x and y.
    nettest::InstallWithDescription();
    // The earlier Node decode logged errors too, and the count at the end must come from the last
    // decode alone.
    log.Clear();
    // With per-type field lists each concrete type resolves its own fields.
    ObjectProxy::isResult = [](const rt::Object&) { return true; };
    Decode(rt::Object(rt::New<nettest::Node>()), wire);
    EXPECT_EQ(log.Errors("type:TQ.NetProto.Node name:y not find field!"), 1u);
}

// Each row reaches one particular check in the codec. The expected texts are compared as they
// stand, so rewording an exception breaks this test.
TEST_F(CodecTest, FailureTexts) {
    const struct Case {
        // The number rows go one step past a limit: an int32 takes at most 4 bytes and an int64 8,
        // so prefixes 85 and 89 are refused. The row with 89 has no bytes after it, so the length
        // check must come before the read. The Point row announces three fields where two are
        // described, and the failure names index 2, counted from 0.
        Bytes bytes;
        const char* text;
    } decodes[] = {
        {{0x00}, "类型[0]无效"},
        {{0x30}, "类型[48]无效"},
        {{0x15}, "类型[], 无效的标记[5]无效"},
        {{0x22}, "BOOLEAN 类型[System.Boolean], 无效的标记[2]无效"},
        {{0xE3, 0x00}, "类型[System.String], 无效的标记[3]无效"},
        {{0xC1, 0x00}, "类型[], 无效的标记[1]无效"},
        {{0xD2, 0x00}, "类型[], 无效的标记[2]无效"},
        {{0xF1}, "类型[Object], 无效的标记[1]无效"},
        {{0xF0, 0x00}, "类型定义[0]无效"},
        {{0xF0, 0x63, 0x00}, "类型定义[99]无效"},
        {{0x50, 0x09, 0x00}, "枚举类型[9]不存在"},
        {{0x11, 0x85, 1, 2, 3, 4, 5}, "最大的变长整数位数[4], 当前位数[5]无效"},
        {{0x12, 0x89}, "最大的变长整数位数[8], 当前位数[9]无效"},
        {{0x11, 0x82, 0x01}, "Unable to read beyond the end of the stream."},
        {{0x13, 0x3F}, "Out of range!!"},
        {{0xE1, 0x00}, "字符串引用[0]无效"},
        {{0x50, 0x01, 0x05}, "枚举类型[com.game.proto.Color] 序号[5]无效"},
        {{0xF0, nettest::PointCode, 0x03, 0x01, 0x01, 0x01}, "字段序号[2]无效"},
    };
    for (const auto& c : decodes) {
        try {
            Decode({}, c.bytes);
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const std::exception& e) {
            // Looks for a part of the message, which leaves the codec free to put more text around
            // it.
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what() << " / " << c.text;
        }
    }
    EXPECT_TRUE(Decode({}, {0xE1, 0x05}).IsNull());  // a number beyond the table

    const struct Enc {
        // PointEx can be filled through Point's record when decoding, but encoding needs a
        // definition of the exact type. Color has a definition, but the value -1 cannot be written
        // as a length-style integer.
        rt::Object value;
        const char* text;
    } encodes[] = {
        {rt::Object(int8_t(1)), "类型[System.SByte]无效"},
        {rt::Object(char16_t('a')), "类型[System.Char]无效"},
        {rt::Object(rt::New<nettest::PointEx>()), "不存在类型:PointEx,的定义"},
        {rt::Object(nettest::Shape::Round), "无法识别的枚举类型:TQ.NetProto.Shape"},
        {rt::Object(nettest::Color(-1)), "无效的变长整数值[-1]"},
    };
    for (const auto& c : encodes) {
        try {
            Encode(c.value);
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what() << " / " << c.text;
        }
    }

    // Descriptions that do not fit the local type.
    const struct Desc {
        // Encoding is stricter than decoding: a described field the local type lacks is an
        // exception here, not a log line. The second row names an existing field 256 times, so it
        // is the number of fields that fails and not a name.
        std::vector<std::string> fields;
        const char* text;
    } descs[] = {
        {{"child", "gone"}, "类型[TQ.NetProto.Node无效 not fieldName:gone"},
        {std::vector<std::string>(256, "child"), "类型[TQ.NetProto.Node]无效"},
    };
    for (const auto& d : descs) {
        // Uses Node's code, 14, and replaces the whole description. Nothing restores it here
        // because SetUp loads it anew for the next test.
        ProtocolHelper::Describe(devserver::ProtoDescriptionWriter().Type(14, "x.Node", d.fields).Build());
        try {
            Encode(rt::Object(rt::New<nettest::Node>()));
            ADD_FAILURE() << "no failure for " << d.text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(d.text), std::string::npos) << e.what();
        }
    }
}

TEST_F(CodecTest, DepthAndCountLimits) {
    // Builds a body of one-element collections inside each other around a single null; for two
    // levels that is D0 01 D0 01 01.
    auto nested = [](int lists, uint8_t kind = 0xD0) {
        Bytes b;
        for (int i = 0; i < lists; ++i) b.insert(b.end(), {kind, 0x01});
        b.push_back(0x01);
        return b;
    };
    // The two lines pin the boundary: exactly MaxDepth levels are accepted and one more is
    // refused.
    EXPECT_NO_THROW(Decode({}, nested(Context::MaxDepth)));
    EXPECT_THROW(Decode({}, nested(Context::MaxDepth + 1)), std::exception);

    // The same shape as objects, built from the innermost list outwards. Its encoding is compared
    // with nested using kind 90, the mark of a list.
    auto chain = [](int lists) {
        rt::Object inner;
        for (int i = 0; i < lists; ++i) {
            auto l = rt::List::New(rt::TypeOf<rt::Object>());
            l->Add(inner);
            inner = rt::Object(l);
        }
        return inner;
    };
    EXPECT_EQ(Encode(chain(Context::MaxDepth)), nested(Context::MaxDepth, 0x90));
    EXPECT_THROW(Encode(chain(Context::MaxDepth + 1)), std::exception);
    // The node holds itself, so encoding it has no natural end; the throw is what stops the
    // recursion.
    auto loop = rt::New<nettest::Node>();
    loop->child = rt::Object(loop);
    EXPECT_THROW(Encode(rt::Object(loop)), std::exception);
    // Breaks the cycle so that the node no longer refers to itself.
    loop->child = {};

    // Counts and lengths that the bytes behind them cannot satisfy. The first announces 2147483647
    // elements with nothing following, and the pairs row promises two entries but carries one.
    const Bytes tooMany[] = {
        {0xD0, 0x84, 0x7F, 0xFF, 0xFF, 0xFF},  // elements
        {0x90, 0x03, 0x01, 0x01},              // elements, one short
        {0xC0, 0x02, 0x11, 0x01, 0xE0, 0x00},  // pairs
        {0xB0, 0x83, 0x10, 0x00, 0x00},        // bytes
        {0xE0, 0x84, 0x7F, 0xFF, 0xFF, 0xFF},  // string bytes
        {0xE0, 0x89},                          // a negative length
        {0xE2, 0x05, 0x01, 0x02},              // a block longer than the body
        {0xE2, 0x03, 0x4D, 0x03, 0x00},        // a damaged block
    };
    for (const auto& b : tooMany) EXPECT_THROW(Decode({}, b), std::exception);
}

// Numbers, booleans and texts go straight between the bytes and the fields;
// these cases pin what that path must keep from the boxed one.
TEST_F(CodecTest, FieldsReadAndWrittenInPlaceKeepTheCodecsRules) {
    using nettest::Login;
    // A reference takes the table's text: an ill-formed literal is there as
    // its replacing decode, not as the received bytes.
    {
        auto back =
            DecodeAs<Login>({0xF0, nettest::LoginCode, 0x03, 0xE0, 0x02, 'a', 0xFF, 0xE1, 0x01, 0x01});
        // Asserted before the fields are read, since a failed decode comes back as null.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->user, std::optional<std::string>("a\xEF\xBF\xBD"));
        EXPECT_EQ(back->password, back->user);
        // A reference past the table's end is null and leaves the field.
        auto none = DecodeAs<Login>({0xF0, nettest::LoginCode, 0x02, 0xE0, 0x01, 'a', 0xE1, 0x02});
        ASSERT_TRUE(none);
        // Only one literal has been numbered, so E1 02 points one past the end.
        EXPECT_EQ(none->password, std::nullopt);
    }
    // Texts of fields and of list elements share one numbering both ways.
    {
        auto login = rt::New<Login>();
        login->user = "same";
        login->password = "same";
        auto wrap = rt::New<nettest::Wrap>();
        wrap->login = login;
        wrap->all = rt::ListOf<rt::Ref<Login>>::New();
        wrap->all.Add(login);
        const Bytes wire = Encode(rt::Object(wrap));
        const Bytes literal = {0xE0, 0x04, 's', 'a', 'm', 'e'};
        // The literal starts at 6 because two object headers of three bytes come first: F0, 13 and
        // 2 for Wrap, then F0, 12 and 3 for the Login inside it.
        EXPECT_EQ(std::search(wire.begin(), wire.end(), literal.begin(), literal.end()) - wire.begin(), 6);
        // The text is needed four times, twice in each appearance of login, but its bytes occur
        // once; the other three are references.
        EXPECT_EQ(std::count(wire.begin(), wire.end(), uint8_t('s')), 1);
        auto back = DecodeAs<nettest::Wrap>(wire);
        ASSERT_TRUE(back && back->login && back->all.Count() == 1);
        EXPECT_EQ(back->all[0]->password, std::optional<std::string>("same"));
        EXPECT_EQ(Encode(rt::Object(back)), wire);
    }
    // A codec registered in place of the number codec still decodes and
    // encodes every number, fields included.
    {
        // Doubles on reading and adds one on writing, so both directions leave a trace: 5 is read
        // as 10 and written as 11 (0B), 6 is read as 12 and written as 13 (0D).
        struct Doubling final : IProxy {
            NumberProxy inner;
            rt::Object getValue(Context& ctx, const rt::Object& current, uint8_t flag) override {
                return rt::Object(inner.getValue(ctx, current, flag).As<int32_t>() * 2);
            }
            void setValue(Context& ctx, const rt::Object& value) override {
                NumberProxy::putInt32(ctx.getBuffer(), value.As<int32_t>() + 1);
            }
        };
        auto& proxys = ProtocolHelper::transfer().desc.proxys;
        // The number codec belongs to the process's codec and is moved out, so it has to be moved
        // back for the tests that follow.
        std::unique_ptr<IProxy> saved = std::move(proxys[Types::NUMBER]);
        proxys[Types::NUMBER] = std::make_unique<Doubling>();
        auto pt = DecodeAs<nettest::Point>({0xF0, nettest::PointCode, 0x02, 0x11, 0x05, 0x11, 0x06});
        // pt has not been asserted yet, so a failed decode must be caught here before it is
        // dereferenced.
        const Bytes wire = pt ? Encode(rt::Object(pt)) : Bytes{};
        // Put back before the assertion, because a failing ASSERT returns from the test and would
        // leave Doubling registered.
        proxys[Types::NUMBER] = std::move(saved);
        ASSERT_TRUE(pt);
        EXPECT_EQ(pt->x, 10);
        EXPECT_EQ(pt->y, 12);
        EXPECT_EQ(wire, (Bytes{0xF0, nettest::PointCode, 0x02, 0x11, 0x0B, 0x11, 0x0D}));
    }
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(CodecTest, LongStringsMayGoCompressed) {
    // A run of one letter packs well, so the compressed form is sure to be the shorter one.
    const std::string text(200, 'z');
    EXPECT_EQ(Encode(rt::Object(text))[0], 0xE0);
    StringProxy::AutoCompress = true;
    const Bytes packed = Encode(rt::Object(text));
    EXPECT_EQ(packed[0], 0xE2);
    EXPECT_LT(packed.size(), text.size());
    EXPECT_EQ(Decode({}, packed).StringRef(), text);
}

TEST_F(CodecTest, DatesInWholeSeconds) {
    // The origin in ticks of 100 ns, 10,000,000 to the second. In the check below 0E 10 is 3600
    // seconds.
    const int64_t epoch = DateProxy::server_local_sub();
    // The server's v seconds.
    EXPECT_EQ(Decode({}, {0xA0, 0x82, 0x0E, 0x10}).As<rt::DateTime>().Ticks(), epoch + 3600 * 10'000'000LL);
    // Encoding truncates toward zero; dates before the epoch go as 0.
    const struct Case {
        // The second row lies one tick short of 12346 seconds and must still give 12345. The row
        // one tick before the origin must give 0, not a negative number.
        int64_t ticks;
        int64_t units;
    } cases[] = {{epoch, 0}, {epoch + 12345 * 10'000'000LL + 9'999'999, 12345}, {epoch - 1, 0}, {0, 0}};
    for (const auto& c : cases) {
        const Bytes b = Encode(rt::Object(rt::DateTime(c.ticks)));
        EXPECT_EQ(Decode({}, b).As<rt::DateTime>().Ticks(), epoch + c.units * 10'000'000LL) << c.ticks;
    }
    // This entry point takes milliseconds and keeps the fraction: 1500 gives 15,000,000 ticks,
    // which is 1.5 seconds.
    EXPECT_EQ(DateProxy::ServerToDate(1500).As<rt::DateTime>().Ticks(), epoch + 15'000'000);
    // The largest int64 as seconds cannot be turned into ticks within 64 bits, so it must fail
    // rather than wrap.
    EXPECT_THROW(Decode({}, {0xA0, 0x88, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), std::exception);
}

TEST_F(CodecTest, MessageTextsHideSecrets) {
    const struct Case {
        rt::Object value;
        const char* text;
    } cases[] = {
        {rt::Object(), "null"},
        {rt::Object(5), "5"},
        {rt::Object(true), "True"},
        {rt::Object(std::string("s")), "s"},
        {rt::Object(nettest::Color::Blue), "Blue"},
    };
    for (const auto& c : cases) EXPECT_EQ(Packet::ToString(c.value), c.text);

    auto login = rt::New<nettest::Login>();
    login->user = "u";
    login->password = "hunter2";
    // The null pt does not appear in the text at all, while the password keeps its name and shows
    // a mask.
    EXPECT_EQ(Packet::ToString(rt::Object(login)), R"(Login {"user":"u","password":"***"})");
    auto wrap = rt::New<nettest::Wrap>();
    wrap->login = login;
    wrap->all = rt::ListOf<rt::Ref<nettest::Login>>::New();
    wrap->all.Add(login);
    const std::string text = Packet::ToString(rt::Object(wrap));
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    // The mask must also apply to objects reached through a list, not just to direct fields.
    EXPECT_NE(text.find(R"("all":[{"user":"u","password":"***")"), std::string::npos) << text;
    // A secret inside a struct field is hidden too, and marks its holder.
    auto vault = rt::New<nettest::Vault>();
    vault->key.token = "hunter3";
    vault->key.n = 7;
    EXPECT_EQ(Packet::ToString(rt::Object(vault)), R"(Vault {"key":{"token":"***","n":7}})");
    EXPECT_TRUE(HoldsSecret(rt::TypeOf<rt::Ref<nettest::Vault>>()));

    // A failed decode of a type holding a secret logs only the body's length.
    const Bytes bad = {0xF0, nettest::LoginCode, 0x02, 0xE0, 0x01, 'u', 0xE0, 0x09, 'h'};
    // Wrap has no secret of its own, only the ones inside Login, so the search for secrets has to
    // follow nested types.
    EXPECT_TRUE(ProtocolHelper::DeserializeObject(rt::TypeOf<rt::Ref<nettest::Wrap>>(), bad, 0, 9).IsNull());
    EXPECT_EQ(log.Errors("DeserializeObject type:TQ.NetProto.Wrap bytes:byteLength:9"), 1u);
    // 240 is F0, the first byte of the body, so its absence shows that no dump was written.
    EXPECT_FALSE(log.Contains("240,"));
    // The arguments are an offset and a count: two bytes from index 1 are 12 and 2. This helper
    // prints bytes whatever they hold; leaving them out is up to the failure path above.
    EXPECT_EQ(ProtocolHelper::ToString(bad, 1, 2), "byteLength:2\n12,2,");
}

}  // namespace
