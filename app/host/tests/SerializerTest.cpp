/*
 * Checks zel::BinarySerializable by comparing its output with exact byte lists, then reading those
 * bytes back or merging them into existing objects. A test typically builds sample objects, writes
 * them through the codec chosen by an rt::Type, and reads the result with Read, which makes a new
 * object, or Merge, which changes a given one. Several tests hand-build or damage the bytes and
 * count the logged exceptions with LogCapture, because failed reads are reported in the log while
 * the caller still gets a usable result. The codec table is shared by the whole process, so the
 * fixture sets up the sample types before each test. The expected bytes describe the stored
 * format: changing one means that data already written no longer reads the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SerializerFixture.h"
#include "app/host/AnyTypeSerialize.h"
#include "app/host/SerializeSupport.h"
#include "app/host/Str2Enum.h"
#include "engine/math/Vector.h"
#include "runtime/DateTime.h"

namespace {

using sert::Bytes;
using sert::T;
using testsupport::LogCapture;
using zel::BinarySerializable;

class Serializer : public ::testing::Test {
protected:
    // gtest runs this before each TEST_F, so InitSerializerTypes has to stand being called many
    // times in one process, including after the test that calls ReleaseAll.
    void SetUp() override { sert::InitSerializerTypes(); }

    template <class C>
    static rt::Ref<C> New() {
        return rt::New<C>();
    }
    // The type is passed separately because a null value carries none, and because the declared
    // type decides the form: an int32 7 is 07 as itself but 01 6A 07 when written as an `object`.
    static std::vector<uint8_t> Write(const rt::Type* type, const rt::Object& value) {
        return BinarySerializable::WriteToBytes(type, value);
    }
    // No target object is given, so the result is newly made from the bytes; use Merge to test
    // what happens to an object that already has values.
    static rt::Object Read(const rt::Type* type, const std::vector<uint8_t>& bytes) {
        return BinarySerializable::MergeFromBytes(type, bytes);
    }
    // Merges `bytes` into `obj` by its run-time type.
    static void Merge(const rt::Object& obj, const std::vector<uint8_t>& bytes) {
        zel::DefaultStream s = zel::DefaultStream::CreateReader(bytes);
        // The returned object is not used: callers look at `obj` itself, so this suits tests of
        // changes made in place.
        BinarySerializable::MergeFrom(obj, s);
    }
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Builds a stored text: a length byte and then the characters, so "ab" becomes 02 61 62. The
// length is cast to a single byte, so keep the texts short.
std::vector<uint8_t> Text(std::string_view s) {
    std::vector<uint8_t> out(s.size() + 1);
    out[0] = uint8_t(s.size());
    std::copy(s.begin(), s.end(), out.begin() + 1);
    return out;
}

// Pins the object form. The first byte is 00 for null, 01 for an object without records and 02
// when records follow; a record is a kind byte, the field name, a length and the value.
TEST_F(Serializer, ObjectFormInBothStreamKinds) {
    auto h = New<sert::HpTag>();
    h->hp = 300;
    h->tag = "ab";
    // Here 01 is the int32 kind, 02 68 70 the name "hp", 02 the value's length and AC 02 the
    // varint of 300 (44 + 2 * 128). The second record has kind 0D for text, and its length 03
    // covers the text's own length byte plus "ab".
    EXPECT_EQ(BinarySerializable::WriteTo(rt::Object(h)).GetBytes(),
              Bytes({0x02, 0x01, 0x02, 0x68, 0x70, 0x02, 0xAC, 0x02, 0x0D, 0x03, 0x74, 0x61, 0x67, 0x03, 0x02, 0x61, 0x62}));
    zel::MonoStream mono = zel::MonoSerialize::WriteTo(rt::Object(h));
    const std::vector<uint8_t> monoBytes = mono.GetBytes();
    // The hosted stream puts FF FF before each field name; kinds, lengths and values are the same
    // as above.
    EXPECT_EQ(monoBytes, Bytes({0x02, 0x01, 0xFF, 0xFF, 0x02, 0x68, 0x70, 0x02, 0xAC, 0x02, 0x0D, 0xFF, 0xFF, 0x03,
                                0x74, 0x61, 0x67, 0x03, 0x02, 0x61, 0x62}));
    auto back = New<sert::HpTag>();
    // Reading needs the object list of the stream that wrote the bytes, so it is passed along with
    // them.
    zel::MonoSerialize::MergeFrom(rt::Object(back), monoBytes, mono.objs());
    EXPECT_EQ(back->hp, 300);
    EXPECT_EQ(back->tag, "ab");

    EXPECT_EQ(Write(T("Ser.Empty"), rt::Object(New<sert::Empty>())), Bytes({0x01}));
    EXPECT_EQ(Write(T("Ser.HpTag"), {}), Bytes({0x00}));
    // 00 read into an existing object gives null; 01 a default object.
    zel::DefaultStream zero = zel::DefaultStream::CreateReader(Bytes({0x00}));
    // `h` is a live object here, yet the result is null: a stored null wins over the target that
    // was passed in.
    EXPECT_TRUE(BinarySerializable::MergeFrom(T("Ser.HpTag"), rt::Object(h), zero).IsNull());
    rt::Object made = Read(T("Ser.HpTag"), Bytes({0x01}));
    ASSERT_TRUE(made.Is<rt::Ref<sert::HpTag>>());
    EXPECT_EQ(made.As<rt::Ref<sert::HpTag>>()->hp, 0);
}

// A nullable text field is no std::string: it goes through its codec both
// ways, with the bytes of a plain text field.
TEST_F(Serializer, NullableTextFieldsTravelLikeTexts) {
    auto plain = New<sert::HpTag>();
    plain->hp = 300;
    plain->tag = "ab";
    const std::vector<uint8_t> bytes = BinarySerializable::WriteTo(rt::Object(plain)).GetBytes();
    auto n = New<sert::NullableTag>();
    n->hp = 300;
    n->tag = "ab";
    EXPECT_EQ(BinarySerializable::WriteTo(rt::Object(n)).GetBytes(), bytes);
    auto back = New<sert::NullableTag>();
    // The bytes come from Ser.HpTag but are read as Ser.NullableTag. This works because the
    // records are matched by field name and kind, and the name of the class is not stored.
    zel::DefaultStream in = zel::DefaultStream::CreateReader(bytes);
    BinarySerializable::MergeFrom(T("Ser.NullableTag"), rt::Object(back), in);
    EXPECT_EQ(back->hp, 300);
    EXPECT_EQ(back->tag, std::optional<std::string>("ab"));
}

TEST_F(Serializer, ValueFormsOfBaseValuesCollectionsEnumsAndObjects) {
    const rt::Type* objectType = rt::TypeOf<rt::Object>();
    auto ints = rt::ListOf<int32_t>::New();
    ints.Add(1);
    ints.Add(-1);
    auto strings = rt::ListOf<std::string>::New();
    strings.Add("ab");
    auto dict = rt::DictionaryOf<std::string, int32_t>::New();
    dict.Set("a", 1);
    auto array = rt::ArrayOf<int32_t>::New(1);
    array.Set(0, 5);
    // One value with its declared type and the exact bytes expected for it; the loop below runs
    // the same checks on each row.
    struct Row {
        const char* what;
        const rt::Type* type;
        rt::Object value;
        std::vector<uint8_t> bytes;
        bool fieldNames = false;  // a hosted stream writes them in its own form
    };
    // A list or array is 01, the element kind, the count, then a length before each element. A
    // dictionary has no kind bytes: 01, the count, then length and value for key and value in
    // turn. An `object` adds a descriptor after its 01: 6A is int32, 6E text, 01 an array of, 02 a
    // list of, 03 a dictionary of, and 00 a type given by name. Integers are sign-extended to 64
    // bits before the varint, so -1 takes ten bytes, and so does an unsigned enum whose bit 31 is
    // set.
    const Row rows[] = {
        {"int list", ints.GetType(), rt::Object(ints),
         Bytes({0x01, 0x01, 0x02, 0x01, 0x01, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"empty list", ints.GetType(), rt::Object(rt::ListOf<int32_t>::New()), Bytes({0x01, 0x01, 0x00})},
        {"null list", ints.GetType(), {}, Bytes({0x00})},
        {"dictionary", dict.GetType(), rt::Object(dict), Bytes({0x01, 0x01, 0x02, 0x01, 0x61, 0x01, 0x01})},
        {"int array", array.GetType(), rt::Object(array), Bytes({0x01, 0x01, 0x01, 0x01, 0x05})},
        {"object int", objectType, rt::Object(int32_t(7)), Bytes({0x01, 0x6A, 0x07})},
        {"object string list", objectType, rt::Object(strings),
         Bytes({0x01, 0x02, 0x6E, 0x01, 0x0D, 0x01, 0x03, 0x02, 0x61, 0x62})},
        {"object int array", objectType, rt::Object(array), Bytes({0x01, 0x01, 0x6A, 0x01, 0x01, 0x01, 0x01, 0x05})},
        {"object float", objectType, rt::Object(1.5f),
         Concat({Bytes({0x01, 0x00}), Text("System.Single"), Bytes({0x00, 0x00, 0xC0, 0x3F})})},
        {"object dictionary", objectType, rt::Object(dict),
         Bytes({0x01, 0x03, 0x6E, 0x6A, 0x01, 0x01, 0x02, 0x01, 0x61, 0x01, 0x01})},
        {"object null", objectType, {}, Bytes({0x00})},
        {"enum", T("Ser.Kind"), rt::Object(sert::Kind::C), Bytes({0x03})},
        {"negative enum", T("Ser.Kind"), rt::Object(sert::Kind::Neg),
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"enum by name", T("Ser.Coin"), rt::Object(sert::Coin::Gold), Bytes({0x04, 0x47, 0x6F, 0x6C, 0x64})},
        {"enum by name, top bit set", T("Ser.Wide"), rt::Object(sert::Wide::High), Text("High")},
        {"unsigned enum, top bit set", T("Ser.WideValue"), rt::Object(sert::WideValue::High),
         Bytes({0x80, 0x80, 0x80, 0x80, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"bool", rt::TypeOf<bool>(), rt::Object(true), Bytes({0x01})},
        {"vector2int", rt::TypeOf<engine::Vector2Int>(), rt::Object(engine::Vector2Int(1, -2)),
         Bytes({0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"date-time", rt::TypeOf<rt::DateTime>(), rt::Object(rt::DateTime(0x0102)), Bytes({0x02, 0x01, 0, 0, 0, 0, 0, 0})},
        {"long", rt::TypeOf<int64_t>(), rt::Object(int64_t(300)), Bytes({0xAC, 0x02})},
        {"structure", rt::TypeOf<engine::Vector2>(), rt::Object(engine::Vector2(1.0f, 2.0f)),
         Bytes({0x02, 0x0A, 0x01, 'x', 0x04, 0x00, 0x00, 0x80, 0x3F, 0x0A, 0x01, 'y', 0x04, 0x00, 0x00, 0x00, 0x40}),
         true},
        {"text", rt::TypeOf<std::string>(), rt::Object(std::string("\xC3\xA9")), Bytes({0x02, 0xC3, 0xA9})},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Write(row.type, row.value), row.bytes) << row.what;
        const rt::Object back = Read(row.type, row.bytes);
        // Needed beside IsEquip, which returns true when its first argument is null and would let
        // a lost value pass.
        EXPECT_EQ(back.IsNull(), row.value.IsNull()) << row.what;
        // A null has no run-time type to compare, and the hosted stream check below is skipped for
        // it too.
        if (row.value.IsNull()) continue;
        EXPECT_EQ(back.GetType(), row.value.GetType()) << row.what;
        EXPECT_TRUE(BinarySerializable::IsEquip(back, row.value)) << row.what;
        // Values without field names are the same bytes in a hosted stream.
        if (row.fieldNames) continue;
        zel::MonoStream out(512, zel::MonoStream::NewObjectList());
        BinarySerializable::WriteTo(row.type, row.value, out);
        EXPECT_EQ(out.GetBytes(), row.bytes) << row.what << " (hosted)";
        zel::MonoStream in(row.bytes, zel::MonoStream::NewObjectList());
        // Moves the write position to the end so that the whole buffer counts as readable;
        // ReadSize at the end then tells whether the read used up exactly these bytes.
        in.WritePos(in.size());
        const rt::Object hosted = BinarySerializable::MergeFrom(row.type, {}, in);
        EXPECT_TRUE(BinarySerializable::IsEquip(hosted, row.value)) << row.what << " (hosted)";
        EXPECT_EQ(in.ReadSize(), 0) << row.what << " (hosted)";
    }
    // Lists are shared by identity; equality is by elements.
    rt::Object again = Read(ints.GetType(), Write(ints.GetType(), rt::Object(ints)));
    auto other = again.As<rt::ListOf<int32_t>>();
    ASSERT_EQ(other.Count(), 2u);
    EXPECT_EQ(other[1], -1);
    // `other` is a handle to the same list that `again` holds, so this turns `again` from {1, -1}
    // into {1, 2}, and the comparison with `ints` must now fail.
    other.Set(1, 2);
    EXPECT_FALSE(BinarySerializable::IsEquip(again, rt::Object(ints)));
}

// Writes an object of one class and reads it as another with partly different fields. It covers a
// field that stayed, one that was removed, one whose type changed and one that was added.
TEST_F(Serializer, ReadsBytesOfAnEarlierVersionOfTheClass) {
    auto old = New<sert::OldV>();
    old->a = 5;
    old->gone = 6;
    old->changed = 9;
    const std::vector<uint8_t> bytes = BinarySerializable::WriteTo(rt::Object(old)).GetBytes();
    LogCapture log;
    // The type passed here is the newer class; the length in each record lets the reader step over
    // `gone` and `changed` without understanding them.
    rt::Object read = Read(T("Ser.NewV"), bytes);
    auto now = read.As<rt::Ref<sert::NewV>>();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->a, 5);               // same name and kind
    EXPECT_EQ(now->changed, "keep");    // int then, string now: skipped
    EXPECT_EQ(now->added, 7);           // no record: the constructor's value
    EXPECT_EQ(log.count(), 0u);         // none of this is an error
}

// Merging treats the containers differently: a list takes the stored length, a dictionary gains or
// overwrites keys, and a stored null clears the field.
TEST_F(Serializer, MergingKeepsWhatTheBytesDoNotMention) {
    auto src = New<sert::Holder>();
    src->before = 1;
    src->list = rt::ListOf<int32_t>::New();
    for (int v : {7, 8, 9}) src->list.Add(v);
    src->dict = rt::DictionaryOf<std::string, int32_t>::New();
    src->dict.Set("a", 1);
    src->dict.Set("b", 2);
    src->after = 2;
    // `names` was left unset in `src`, so its record holds a null; the merge below relies on that.
    const std::vector<uint8_t> bytes = BinarySerializable::WriteTo(rt::Object(src)).GetBytes();

    // A list of the stored length is updated in place; a dictionary is
    // filled without clearing.
    auto dst = New<sert::Holder>();
    dst->list = rt::ListOf<int32_t>::New();
    for (int v : {0, 0, 0}) dst->list.Add(v);
    // Kept just to compare addresses after the merge. It is not dereferenced, so it would do no
    // harm if the merge replaced the list.
    const rt::List* sameList = dst->list.Raw().get();
    dst->dict = rt::DictionaryOf<std::string, int32_t>::New();
    dst->dict.Set("b", 20);
    // "z" is absent from the bytes and has to survive, while "b" goes from 20 to the stored 2,
    // which gives three keys in the end.
    dst->dict.Set("z", 26);
    const rt::Dictionary* sameDict = dst->dict.Raw().get();
    dst->names = rt::ListOf<std::string>::New();
    dst->names.Add("mine");
    Merge(rt::Object(dst), bytes);
    EXPECT_EQ(dst->list.Raw().get(), sameList);
    EXPECT_EQ(dst->list[0], 7);
    EXPECT_EQ(dst->list[2], 9);
    EXPECT_EQ(dst->dict.Raw().get(), sameDict);
    EXPECT_EQ(dst->dict.Count(), 3u);
    EXPECT_EQ(dst->dict["a"], 1);
    EXPECT_EQ(dst->dict["b"], 2);
    EXPECT_EQ(dst->dict["z"], 26);
    EXPECT_FALSE(dst->names);  // stored null
    EXPECT_EQ(dst->after, 2);

    // Another length: a new list of the stored length.
    auto longer = New<sert::Holder>();
    longer->list = rt::ListOf<int32_t>::New();
    for (int v : {1, 2, 3, 4, 5}) longer->list.Add(v);
    // Holds a reference to the old list, so it stays alive after the field is replaced. That keeps
    // its address from being reused and lets the test see that its five elements were left alone.
    const rt::Ref<rt::List> old = longer->list.Raw();
    Merge(rt::Object(longer), bytes);
    EXPECT_NE(longer->list.Raw(), old);
    EXPECT_EQ(longer->list.Count(), 3u);
    EXPECT_EQ(old->Count(), 5u);

    // A stored element kind that no longer fits leaves the field's list alone.
    auto strings = rt::ListOf<std::string>::New();
    strings.Add("x");
    // Int elements (kind 01) are offered to a list of strings (kind 0D). The reader has to skip
    // the value to its end, which the ReadSize check confirms, and hand back the list it was
    // given.
    zel::DefaultStream s = zel::DefaultStream::CreateReader(Write(src->list.GetType(), rt::Object(src->list)));
    rt::Object kept = BinarySerializable::MergeFrom(strings.GetType(), rt::Object(strings), s);
    EXPECT_EQ(kept.As<rt::ListOf<std::string>>().Raw(), strings.Raw());
    EXPECT_EQ(strings[0], "x");
    EXPECT_EQ(s.ReadSize(), 0);

    // Nothing to read: nothing made.
    zel::DefaultStream empty(4);
    EXPECT_TRUE(BinarySerializable::MergeFrom(T("Ser.Holder"), {}, empty).IsNull());
}

TEST_F(Serializer, ListOfValueElementsStartsWithZeros) {
    // 4 stored elements, the third one damaged: the others are read, it keeps
    // the zero the new list was made with.
    const std::vector<uint8_t> bytes = Bytes({0x01, 0x01, 0x04, 0x01, 0x01, 0x01, 0x02, 0x02, 0xFF, 0xFF, 0x01, 0x04});
    LogCapture log;
    rt::Object read = Read(rt::ListOf<int32_t>::GetType(), bytes);
    auto list = read.As<rt::ListOf<int32_t>>();
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(list[2], 0);
    EXPECT_EQ(list[3], 4);
    // Exactly one: the damaged element must not cause further errors in its neighbours.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

TEST_F(Serializer, ListElementsReadAsTheirLengthAndCodecSayInListsArraysAndBothStreams) {
    // Each element as stored -> the value read (or the list's zero, with a
    // logged error). Lengths may exceed the value, take two bytes, or cut it.
    struct Element {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t value;
        bool logged;
    };
    // The first byte of each entry is the window length. In 03 85 01 FF the varint is 5 + 1 * 128
    // = 133 and the FF is padding that gets skipped. The logged cases have a varint without a last
    // byte inside the window, no bytes at all, or eleven bytes where a 64-bit varint takes ten at
    // most.
    const Element elements[] = {
        {"plain", Bytes({0x01, 0x05}), 5, false},
        {"value shorter than its window", Bytes({0x03, 0x85, 0x01, 0xFF}), 133, false},
        {"negative, 10-byte form", Bytes({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), -1, false},
        {"sign-extended form cut by its window", Bytes({0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0, true},
        {"varint cut by its window", Bytes({0x02, 0x80, 0x80}), 0, true},
        {"empty window", Bytes({0x00}), 0, true},
        {"eleven-byte varint", Bytes({0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), 0, true},
    };
    // A two-byte length: 129 bytes, the value 7 and 128 bytes of padding.
    std::vector<uint8_t> padded = Bytes({0x81, 0x01, 0x07});
    padded.resize(padded.size() + 128, 0xEE);

    // Seven entries plus the padded one make a count of 8. It is written as one byte, so the table
    // has to stay below 127 entries.
    std::vector<uint8_t> bytes = Bytes({0x01, 0x01, int(std::size(elements)) + 1});
    for (const Element& e : elements) bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
    bytes.insert(bytes.end(), padded.begin(), padded.end());
    size_t expectedErrors = 0;
    for (const Element& e : elements) expectedErrors += e.logged ? 1 : 0;

    // Takes the element access as a function so that the list and the array can share the same
    // checks.
    auto check = [&](const std::function<int32_t(size_t)>& at, const char* form) {
        for (size_t i = 0; i < std::size(elements); ++i)
            EXPECT_EQ(at(i), elements[i].value) << form << ": " << elements[i].what;
        // The padded element comes last, so reading 7 here also shows that the windows before it
        // were stepped over exactly, the failed ones included.
        EXPECT_EQ(at(std::size(elements)), 7) << form << ": two-byte length";
    };
    {
        LogCapture log;
        auto list = Read(rt::ListOf<int32_t>::GetType(), bytes).As<rt::ListOf<int32_t>>();
        ASSERT_EQ(list.Count(), std::size(elements) + 1);
        check([&](size_t i) { return list[i]; }, "list");
        EXPECT_EQ(log.Count(engine::LogType::Exception), expectedErrors);
    }
    {
        // Both this block and the one before make their own LogCapture, so the errors of one read
        // are not counted for the other.
        LogCapture log;
        auto array = Read(rt::ArrayOf<int32_t>::GetType(), bytes).As<rt::ArrayOf<int32_t>>();
        ASSERT_EQ(array.Count(), std::size(elements) + 1);
        check([&](size_t i) { return array[i]; }, "array");
        EXPECT_EQ(log.Count(engine::LogType::Exception), expectedErrors);
    }
    {
        // Filled in place: elements that fail keep what the list held.
        auto list = rt::ListOf<int32_t>::New();
        // The loop runs to <= so that the list has 8 elements like the stored one; with another
        // length the reader would make a new list. The -7 is not a stored value, so it shows which
        // elements were left alone.
        for (size_t i = 0; i <= std::size(elements); ++i) list.Add(-7);
        LogCapture log;
        zel::MonoStream in(bytes, zel::MonoStream::NewObjectList());
        in.WritePos(in.size());
        rt::Object kept = BinarySerializable::MergeFrom(rt::ListOf<int32_t>::GetType(), rt::Object(list), in);
        EXPECT_EQ(kept.As<rt::ListOf<int32_t>>().Raw(), list.Raw());
        for (size_t i = 0; i < std::size(elements); ++i)
            EXPECT_EQ(list[i], elements[i].logged ? -7 : elements[i].value) << "in place: " << elements[i].what;
        EXPECT_EQ(list[std::size(elements)], 7);
        EXPECT_EQ(in.ReadSize(), 0);
    }
    // A length past the end ends the list: the elements before it are read.
    LogCapture log;
    // The first element, 01 09, is read. The next claims 5 bytes while one is left, so reading
    // stops there; the list still has the stored count of 3, not the number of elements read.
    auto cut = Read(rt::ListOf<int32_t>::GetType(), Bytes({0x01, 0x01, 0x03, 0x01, 0x09, 0x05, 0x01}));
    ASSERT_EQ(cut.As<rt::ListOf<int32_t>>().Count(), 3u);
    EXPECT_EQ(cut.As<rt::ListOf<int32_t>>()[0], 9);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

TEST_F(Serializer, ListsOfEachBaseValueTravelBothWays) {
    // For one element type, checks that list and array write the same bytes, that those bytes
    // equal a form built by hand from the element codec, and that both containers read back the
    // same values.
    auto roundTrip = [&]<class V>(std::vector<V> values) {
        auto list = rt::ListOf<V>::New();
        auto array = rt::ArrayOf<V>::New(values.size());
        for (size_t i = 0; i < values.size(); ++i) list.Add(values[i]), array.Set(i, values[i]);
        const std::vector<uint8_t> listBytes = Write(rt::ListOf<V>::GetType(), rt::Object(list));
        EXPECT_EQ(Write(rt::ArrayOf<V>::GetType(), rt::Object(array)), listBytes) << typeid(V).name();
        // Every element is a length byte and its codec's bytes.
        zel::DefaultStream each(64);
        for (const V& v : values) {
            zel::DefaultStream one(16);
            BinarySerializable::WriteTo(rt::TypeOf<V>(), rt::Object(v), one);
            // The element is written to a stream of its own first because its length must come
            // before its bytes. One length byte is enough here: the longest base value is a
            // ten-byte varint.
            each.WriteByte(uint8_t(one.ReadSize()));
            each.WriteRawBytes(one.GetBytes());
        }
        // The header is the non-null mark, the element codec's flag and the count. The count is a
        // single byte here, so keep the sample lists short.
        std::vector<uint8_t> expected = {0x01, BinarySerializable::GetByType(rt::TypeOf<V>())->typeFlag(), uint8_t(values.size())};
        const std::vector<uint8_t> tail = each.GetBytes();
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(listBytes, expected) << typeid(V).name();
        auto back = Read(rt::ListOf<V>::GetType(), listBytes).template As<rt::ListOf<V>>();
        auto backArray = Read(rt::ArrayOf<V>::GetType(), listBytes).template As<rt::ArrayOf<V>>();
        ASSERT_EQ(back.Count(), values.size());
        ASSERT_EQ(backArray.Count(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(back[i], values[i]) << typeid(V).name() << " " << i;
            EXPECT_EQ(backArray[i], values[i]) << typeid(V).name() << " " << i;
        }
    };
    // The values sit on the edges of the encoding: 127 fits in one varint byte, 128 needs two (80
    // 01), and negative numbers take ten.
    roundTrip(std::vector<int32_t>{0, 127, 128, -1, INT32_MIN, INT32_MAX});
    roundTrip(std::vector<uint32_t>{0, 300, UINT32_MAX});
    roundTrip(std::vector<int64_t>{0, -1, INT64_MIN, INT64_MAX, 1LL << 40});
    roundTrip(std::vector<uint64_t>{0, UINT64_MAX});
    roundTrip(std::vector<int16_t>{-300, 32767});
    roundTrip(std::vector<uint16_t>{65535, 1});
    roundTrip(std::vector<int8_t>{-128, 127});
    roundTrip(std::vector<uint8_t>{0, 255});
    roundTrip(std::vector<char16_t>{u'a', u'\xFFFF'});
    roundTrip(std::vector<float>{1.5f, -0.0f, 1e30f});
    roundTrip(std::vector<double>{0.1, -1e300});
    roundTrip(std::vector<bool>{true, false, true});
}

// Damages bytes inside the list's record and checks the fields on both sides of it. The length
// stored in the record is what lets the reader find `after` again, however badly the list itself
// went.
TEST_F(Serializer, ADamagedRecordMidObjectLeavesTheLaterRecordsRight) {
    auto src = New<sert::Holder>();
    src->before = 11;
    src->list = rt::ListOf<int32_t>::New();
    src->list.Add(300);
    src->list.Add(301);
    src->after = 22;
    std::vector<uint8_t> bytes = BinarySerializable::WriteTo(rt::Object(src)).GetBytes();
    // The list record: kind 100, name "list", its length, then 01 01 02 ...
    const std::vector<uint8_t> head = Concat({Bytes({100}), Text("list")});
    auto at = std::search(bytes.begin(), bytes.end(), head.begin(), head.end());
    ASSERT_NE(at, bytes.end());
    // Skips the 6 bytes of `head` and one length byte. The value is 01 01 02 02 AC 02 02 AD 02, 9
    // bytes, so its length does fit in one byte. Offset 2 is then the count and offset 3 the
    // length of the first element.
    const size_t value = size_t(at - bytes.begin()) + head.size() + 1;
    ASSERT_EQ(bytes[value + 2], 0x02);  // the element count
    struct Damage {
        const char* what;
        size_t offset;
        uint8_t byte;
    };
    // 7F makes the count 127 where two elements are stored, and 7E claims 126 bytes for the first
    // one. With 01 the window holds just AC, whose continuation bit asks for a byte outside it,
    // and what follows is read out of step.
    for (const Damage& d : {Damage{"count beyond the window", 2, 0x7F}, Damage{"element length beyond", 3, 0x7E},
                            Damage{"element cut short", 3, 0x01}}) {
        std::vector<uint8_t> damaged = bytes;
        damaged[value + d.offset] = d.byte;
        LogCapture log;
        auto dst = New<sert::Holder>();
        Merge(rt::Object(dst), damaged);
        EXPECT_EQ(dst->before, 11) << d.what;
        EXPECT_EQ(dst->after, 22) << d.what;
        // At least one, not exactly one: after the first wrong length the rest of the list is
        // misread and may log more.
        EXPECT_GE(log.Count(engine::LogType::Exception), 1u) << d.what;
    }
}

// Feeds broken bytes to readers of several types. A case passes when Read returns normally and
// something was logged, so an exception that reaches the test, a crash or a silent success all
// fail it.
TEST_F(Serializer, DamagedAndHostileBytesEndInALoggedError) {
    // 01 marks a non-null `object`; then come a hundred times "array of" (01) and at last int32
    // (6A), so the type description itself is nested far too deep.
    std::vector<uint8_t> deepDescriptor{0x01};
    for (int i = 0; i < 100; ++i) deepDescriptor.push_back(0x01);
    deepDescriptor.push_back(0x6A);
    // An `object` holding an `object` holding ... nested far past the bound.
    std::vector<uint8_t> deepObjects;
    // 01 64 is a non-null `object` whose descriptor 100 says that its value is an `object` again;
    // the final 00 is the innermost null.
    for (int i = 0; i < 5000; ++i) deepObjects.insert(deepObjects.end(), {0x01, 0x64});
    deepObjects.push_back(0x00);
    struct Case {
        const char* what;
        const rt::Type* type;
        std::vector<uint8_t> bytes;
    };
    // FF FF FF FF 07 is a count of 2147483647, and FF FF 03 one of 65535, with next to nothing
    // behind them. The ten-byte count is -1. In the garbage row the record claims 5 bytes while 4
    // are left.
    const Case cases[] = {
        {"truncated record", T("Ser.HpTag"), Bytes({0x02, 0x01, 0x02, 0x68})},
        {"record longer than the bytes", T("Ser.HpTag"), Bytes({0x02, 0x01, 0x02, 0x68, 0x70, 0x7F, 0x01})},
        {"huge list count", rt::ListOf<int32_t>::GetType(), Bytes({0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x07})},
        {"negative list count", rt::ListOf<int32_t>::GetType(),
         Bytes({0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"huge dictionary count", rt::DictionaryOf<std::string, int32_t>::GetType(), Bytes({0x01, 0xFF, 0xFF, 0x03, 0x01})},
        {"deep descriptor", rt::TypeOf<rt::Object>(), deepDescriptor},
        {"deep objects", rt::TypeOf<rt::Object>(), deepObjects},
        {"unknown descriptor code", rt::TypeOf<rt::Object>(), Bytes({0x01, 0x50})},
        {"unknown type name", rt::TypeOf<rt::Object>(), Concat({Bytes({0x01, 0x00}), Text("TQ.Nope")})},
        {"garbage", T("Ser.Holder"), Bytes({0x02, 0x64, 0x04, 'l', 'i', 's', 't', 0x05, 0x01, 0x01, 0x09, 0x01})},
    };
    for (const Case& c : cases) {
        LogCapture log;
        (void)Read(c.type, c.bytes);
        // Exceptions and plain error messages are added up, since a case may be reported in either
        // way.
        EXPECT_GE(log.Count(engine::LogType::Exception) + log.Errors(), 1u) << c.what;
    }
    // A nested list form: a list of lists of lists ... of ints.
    const rt::Type* t = rt::TypeOf<int32_t>();
    // Wraps int32 in "list of" 80 times, so the nesting comes from the declared type and not from
    // a descriptor in the bytes.
    for (int i = 0; i < 80; ++i) t = rt::Registry::Instance().ListOf(t);
    std::vector<uint8_t> nested;
    // One level is 01 for non-null, element kind 64 (100), a count of 1 and an element length of
    // 7F.
    for (int i = 0; i < 80; ++i) nested.insert(nested.end(), {0x01, 0x64, 0x01, 0x7F});
    LogCapture log;
    (void)Read(t, nested);
    EXPECT_GE(log.Count(engine::LogType::Exception), 1u);
}

TEST_F(Serializer, WritingAnObjectThatHoldsItselfFails) {
    auto a = New<sert::Nest>();
    a->items = rt::ListOf<rt::Ref<sert::HpTag>>::New();
    // A list holding itself through an `object`-typed list.
    auto loop = rt::ListOf<rt::Object>::New();
    loop.Add(rt::Object(loop));
    // Unlike a failed read, which is logged, a failed write reaches the caller as an exception, so
    // no partial bytes are returned as if they were complete.
    EXPECT_THROW(Write(rt::TypeOf<rt::Object>(), rt::Object(loop)), std::length_error);
    loop.Clear();  // break the cycle
}

TEST_F(Serializer, FieldsAreFoundByScanOrByDictionaryAlike) {
    // Runs the same lookups on both classes, so the result must not depend on how FindFieldInfo
    // searches for the name.
    for (const char* name : {"Ser.Four", "Ser.Five"}) {
        auto* codec = dynamic_cast<zel::AnyTypeSerialize*>(BinarySerializable::GetByType(T(name)));
        ASSERT_NE(codec, nullptr);
        for (const rt::FieldInfo* f : codec->fieldInfos()) {
            // Filled in by FindFieldInfo along with the returned field; the expected codec is the
            // int32 one for each field of these two classes.
            zel::ITypeSerialize* fieldCodec = nullptr;
            EXPECT_EQ(codec->FindFieldInfo(f->Name(), fieldCodec), f) << name;
            EXPECT_EQ(fieldCodec, BinarySerializable::GetByType(rt::TypeOf<int32_t>()));
        }
        // An unknown name gives null for the field and leaves this null as well, so a caller can
        // test either.
        zel::ITypeSerialize* none = nullptr;
        EXPECT_EQ(codec->FindFieldInfo("zz", none), nullptr);
        EXPECT_EQ(none, nullptr);
    }
    // Just the fields `a` and `e` are set; the others keep their default and have to come back
    // equal too.
    auto five = New<sert::Five>();
    five->e = 5;
    five->a = 1;
    rt::Object back = Read(T("Ser.Five"), BinarySerializable::WriteTo(rt::Object(five)).GetBytes());
    EXPECT_TRUE(BinarySerializable::IsEquip(back, rt::Object(five)));
    EXPECT_EQ(back.As<rt::Ref<sert::Five>>()->e, 5);
}

TEST_F(Serializer, Comparison) {
    // A null first argument gives true even against a boxed 5, so IsEquip is not a plain equality
    // test; check IsNull separately where a null matters.
    EXPECT_TRUE(BinarySerializable::IsEquip({}, rt::Object(5)));
    // The same number in different types is not equal: there is no conversion from int32 to int64.
    EXPECT_FALSE(BinarySerializable::IsEquip(rt::Object(5), rt::Object(int64_t(5))));
    // NaN differs from itself under ==, so the codecs have to treat two NaNs as equal; otherwise
    // an object holding one would not equal its own copy.
    EXPECT_TRUE(BinarySerializable::IsEquip(rt::Object(std::nanf("")), rt::Object(std::nanf(""))));
    EXPECT_TRUE(BinarySerializable::GetByType(rt::TypeOf<double>())->IsEquals(rt::Object(std::nan("")), rt::Object(std::nan(""))));
    auto x = New<sert::HpTag>(), y = New<sert::HpTag>();
    x->tag = y->tag = "t";
    EXPECT_TRUE(BinarySerializable::IsEquip(rt::Object(x), rt::Object(y)));
    y->hp = 1;
    EXPECT_FALSE(BinarySerializable::IsEquip(rt::Object(x), rt::Object(y)));
    // With {a} against {b} the counts match but the keys do not. At the end both hold a and b,
    // added in opposite order, so the order of insertion must not matter.
    auto d1 = rt::DictionaryOf<std::string, int32_t>::New(), d2 = rt::DictionaryOf<std::string, int32_t>::New();
    d1.Set("a", 1);
    d2.Set("b", 1);
    EXPECT_FALSE(BinarySerializable::IsEquip(rt::Object(d1), rt::Object(d2)));
    d2.Set("a", 1);
    d1.Set("b", 1);
    EXPECT_TRUE(BinarySerializable::IsEquip(rt::Object(d1), rt::Object(d2)));
}

TEST_F(Serializer, PlainObjectsCompareWithoutLooping) {
    // A plain System.Object has no fields: two of them are equal, as two
    // instances of an empty class are. Such a value can come from damaged
    // bytes (a descriptor 100 whose value is cut short, kept by a list).
    const rt::Type* objectType = rt::TypeOf<rt::Object>();
    const rt::Object a = zel::detail::CreateDefault(objectType);
    const rt::Object b = zel::detail::CreateDefault(objectType);
    ASSERT_EQ(a.GetType(), objectType);
    EXPECT_TRUE(BinarySerializable::IsEquip(a, b));
    EXPECT_TRUE(BinarySerializable::GetByType(objectType)->IsEquals(a, b));
    LogCapture log;
    // CA is the element kind 202, 01 the count and 02 the element's length. The element 01 64 is a
    // non-null `object` with descriptor 100, and its window ends where the value should start.
    // That logs one exception, and the element stays in the list as a plain System.Object.
    rt::Object list = Read(rt::ListOf<rt::Object>::GetType(), Bytes({0x01, 0xCA, 0x01, 0x02, 0x01, 0x64}));
    ASSERT_EQ(list.As<rt::ListOf<rt::Object>>().Count(), 1u);
    const rt::Object kept = list.As<rt::ListOf<rt::Object>>()[0];
    EXPECT_EQ(kept.GetType(), objectType);
    EXPECT_TRUE(BinarySerializable::IsEquip(list, list));
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

// Ser.Kind is stored as a number and Ser.Coin by its name; the rest covers how Str2Enum turns
// texts into enum values.
TEST_F(Serializer, EnumsByValueAndByName) {
    auto e = New<sert::Enums>();
    e->kind = sert::Kind::C;
    e->coin = sert::Coin::Gold;
    rt::Object back = Read(T("Ser.Enums"), BinarySerializable::WriteTo(rt::Object(e)).GetBytes());
    EXPECT_EQ(back.As<rt::Ref<sert::Enums>>()->kind, sert::Kind::C);
    EXPECT_EQ(back.As<rt::Ref<sert::Enums>>()->coin, sert::Coin::Gold);

    const rt::Type* coin = T("Ser.Coin");
    EXPECT_EQ(Read(coin, Bytes({0x01, 0x33})).As<sert::Coin>(), sert::Coin::Gold);  // the text 3
    LogCapture log;
    // Names are matched with their case, so "gold" is not Gold. The read still gives a value of
    // the enum type, with the number 0, and logs an error that carries the short type name.
    rt::Object wrongCase = Read(coin, Concat({Text("gold")}));
    EXPECT_EQ(wrongCase.GetType(), coin);
    EXPECT_EQ(int(wrongCase.As<sert::Coin>()), 0);
    EXPECT_EQ(log.Errors("type:Coin not find gold!"), 1u);

    EXPECT_EQ(zel::Str2Enum::To("", coin).As<int32_t>(), 0);
    EXPECT_EQ(zel::Str2Enum::To("-1", T("Ser.Kind")).As<sert::Kind>(), sert::Kind::Neg);
    rt::Object v;
    EXPECT_TRUE(zel::Str2Enum::TryParse("Silver", coin, v));
    EXPECT_EQ(v.As<sert::Coin>(), sert::Coin::Silver);
    EXPECT_FALSE(zel::Str2Enum::TryParse("silver", coin, v));
    // `v` held Silver from the call before: a failed TryParse resets its output to null, so a
    // caller cannot go on using an older value.
    EXPECT_TRUE(v.IsNull());
    EXPECT_FALSE(zel::Str2Enum::TryParse("", coin, v));
    EXPECT_TRUE(zel::Str2Enum::TryParse("4", coin, v));
    // TryParse can throw as well: "4x" raises a FormatError instead of returning false, while a
    // plain "4" is accepted as a number.
    EXPECT_THROW(zel::Str2Enum::TryParse("4x", coin, v), rt::FormatError);
    EXPECT_EQ(zel::Str2Enum::GetMaxEnumValue(coin), 4);
    EXPECT_EQ(zel::Str2Enum::GetEnumValues(T("Ser.Kind")).size(), 4u);
}

TEST_F(Serializer, PolymorphicFieldsKeepTheirRunTimeType) {
    auto d = New<sert::Drawing>();
    auto c = New<sert::Circle>();
    c->id = 4;
    c->r = 2.5f;
    // The field is declared as Shape but holds a Circle. Its record starts with the name of the
    // run-time type, which is how the reader knows what to create.
    d->shape = c;
    const std::vector<uint8_t> bytes = BinarySerializable::WriteTo(rt::Object(d)).GetBytes();
    rt::Object back = Read(T("Ser.Drawing"), bytes);
    rt::Ref<sert::Shape> shape = back.As<rt::Ref<sert::Drawing>>()->shape;
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetType(), T("Ser.Circle"));
    EXPECT_EQ(static_cast<sert::Circle*>(shape.get())->r, 2.5f);
    EXPECT_EQ(shape->id, 4);

    // Null writes the empty name; reading it leaves the current object.
    d->shape = nullptr;
    const std::vector<uint8_t> none = BinarySerializable::WriteTo(rt::Object(d)).GetBytes();
    // Kind 200, the field name, a length of 1 and the empty type name 00.
    EXPECT_EQ(none, Concat({Bytes({0x02, 200}), Text("shape"), Bytes({0x01, 0x00})}));
    auto keep = New<sert::Drawing>();
    keep->shape = c;
    Merge(rt::Object(keep), none);
    EXPECT_EQ(keep->shape.get(), c.get());

    LogCapture log;
    auto unknown = New<sert::Drawing>();
    unknown->shape = c;
    // The length 06 covers the text "TQ.No", one length byte and five characters. The type cannot
    // be found, so the field keeps the object it had and one exception is logged.
    Merge(rt::Object(unknown), Concat({Bytes({0x02, 200}), Text("shape"), Bytes({0x06}), Text("TQ.No")}));
    EXPECT_EQ(unknown->shape.get(), c.get());
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

TEST_F(Serializer, HotInstanceHandles) {
    auto h = New<sert::Handles>();
    auto data = New<sert::HotData>();
    data->v = 3;
    // A handle wraps an object that is reached through Instance(). `typed` writes its object
    // without a type name, while `any` has to store the name.
    h->typed = zel::RefType::Create(rt::Object(data));
    auto other = New<sert::OtherHot>();
    other->w = 9;
    h->any = zel::RefType::Create(rt::Object(other));
    const std::vector<uint8_t> bytes = BinarySerializable::WriteTo(rt::Object(h)).GetBytes();
    // The 24 bytes of `any` are 13 for the type name, 2 for the object mark and first kind, 2 + 3
    // for the name "v", its value and the next kind, and 2 + 2 for "w" and its value. `typed`
    // needs just 6, because no name comes before its object.
    EXPECT_EQ(bytes, Concat({Bytes({0x02, 201}), Text("any"), Bytes({24}), Text("Ser.OtherHot"),
                             Bytes({0x02, 0x01}), Text("v"), Bytes({0x01, 0x00, 0x01}), Text("w"), Bytes({0x01, 0x09}),
                             Bytes({0x00}), Text("typed"), Bytes({0x06, 0x02, 0x01}), Text("v"), Bytes({0x01, 0x03})}));
    rt::Object back = Read(T("Ser.Handles"), bytes);
    auto read = back.As<rt::Ref<sert::Handles>>();
    ASSERT_TRUE(read->any && read->typed);
    EXPECT_EQ(read->any->Instance().As<rt::Ref<sert::OtherHot>>()->w, 9);
    EXPECT_EQ(read->typed->Instance().As<rt::Ref<sert::HotData>>()->v, 3);
    EXPECT_TRUE(BinarySerializable::IsEquip(back, rt::Object(h)));

    // The typed handle's record is the plain class field's object form.
    rt::Object plain = Read(T("Ser.PlainData"), bytes);
    EXPECT_EQ(plain.As<rt::Ref<sert::PlainData>>()->typed->v, 3);

    // An empty handle writes an empty value and reads back as null.
    auto empty = New<sert::Handles>();
    // This is a handle around null, while `typed` is no handle at all. Both are written as a
    // record with length 0.
    empty->any = zel::RefType::Create(rt::Object());
    const std::vector<uint8_t> emptyBytes = BinarySerializable::WriteTo(rt::Object(empty)).GetBytes();
    EXPECT_EQ(emptyBytes, Concat({Bytes({0x02, 201}), Text("any"), Bytes({0x00, 0x00}), Text("typed"), Bytes({0x00})}));
    LogCapture log;
    auto into = New<sert::Handles>();
    // Starts with a handle so that the merge has something to clear. An empty value sets `any` to
    // null, whereas a polymorphic field with an empty type name keeps its object.
    into->any = zel::RefType::Create(rt::Object(New<sert::HotData>()));
    Merge(rt::Object(into), emptyBytes);
    EXPECT_FALSE(into->any);
    EXPECT_FALSE(into->typed);  // the empty object form fails; the field keeps its null
    // The single exception comes from `typed`; an empty `any` is a normal null and logs nothing.
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

TEST_F(Serializer, BaseCodecsAreKeyedByTheRegistrysFullNames) {
    // These flags are written into the bytes as record and element kinds, such as 1 for int32 and
    // 13 (0D) for text. Changing one would make stored data unreadable or read it as another type.
    const std::pair<const char*, int> codecs[] = {
        {"System.Int32", 1},   {"System.UInt32", 2},  {"System.SByte", 3},    {"System.Byte", 4},
        {"System.Char", 5},    {"System.Int64", 6},   {"System.UInt64", 7},   {"System.Int16", 8},
        {"System.UInt16", 9},  {"System.Single", 10}, {"System.Double", 11},  {"System.DateTime", 12},
        {"System.String", 13}, {"System.Boolean", 14}, {"OrrinEngine.Vector2Int", 17}, {"OrrinEngine.Vector3Int", 18},
    };
    for (const auto& [name, flag] : codecs) {
        zel::ITypeSerialize* codec = BinarySerializable::Find(name);
        ASSERT_NE(codec, nullptr) << name;
        EXPECT_EQ(codec->typeFlag(), flag) << name;
    }
}

TEST_F(Serializer, ReleaseDropsTheCodecsOfEarlierTypes) {
    // Called for its effect: GetByType creates the codec when needed, whereas Find just looks it
    // up, as the null after ReleaseAll shows.
    BinarySerializable::GetByType(T("Ser.HpTag"));
    EXPECT_NE(BinarySerializable::Find("Ser.HpTag"), nullptr);
    zel::IL::Help::ReleaseAll();
    EXPECT_EQ(BinarySerializable::Find("Ser.HpTag"), nullptr);
    // The base codecs outlive the release, so reading and writing plain values works without
    // registering them again.
    EXPECT_NE(BinarySerializable::Find("System.Int32"), nullptr);
    // Int32 is already registered with flag 1, and this attempt to register it again has to be
    // refused with an exception.
    EXPECT_THROW(BinarySerializable::Reg<int32_t>(1, nullptr, nullptr), std::invalid_argument);
}

TEST_F(Serializer, MarkerAttributesAreRegisteredTypes) {
    for (const char* name : {"zel.EnumString", "zel.SmartAttribute", "zel.KethraAgent", "zel.HotBaseType",
                             "zel.EnumExpel", "zel.EnumValue"})
        EXPECT_NE(zel::IL::Help::GetTypeByFullName(name), nullptr) << name;
    const rt::Type* enumValue = zel::IL::Help::GetTypeByFullName("zel.EnumValue");
    const rt::Type* params[] = {rt::TypeOf<std::string>(), rt::TypeOf<int32_t>()};
    // The constructor is looked up by its exact parameter types in order, so `args` below must
    // follow the same order: the string becomes Name, the number Priority.
    const rt::ConstructorInfo* ctor = enumValue->GetConstructor(params);
    ASSERT_NE(ctor, nullptr);
    const rt::Object args[] = {rt::Object(std::string("gold")), rt::Object(int32_t(2))};
    auto made = ctor->Invoke(args).As<rt::Ref<zel::EnumValue>>();
    EXPECT_EQ(made->Name, "gold");
    EXPECT_EQ(made->Priority, 2);
}

TEST_F(Serializer, ObjectFieldsTravelWithTheirType) {
    auto boxed = New<sert::Boxed>();
    boxed->value = rt::Object(int32_t(7));
    const std::vector<uint8_t> bytes = BinarySerializable::WriteTo(rt::Object(boxed)).GetBytes();
    // The value is 01 for non-null, 6A for int32 and 07, which makes the record's length 3. The
    // kind 202 belongs to the `object` field, not to what it holds.
    EXPECT_EQ(bytes, Concat({Bytes({0x02, 202}), Text("value"), Bytes({0x03, 0x01, 0x6A, 0x07})}));
    auto back = New<sert::Boxed>();
    // Starts with a string to show that a stored value of another type replaces the current one,
    // where a typed field would skip such a record.
    back->value = rt::Object(std::string("other type"));
    Merge(rt::Object(back), bytes);
    EXPECT_EQ(back->value, rt::Object(int32_t(7)));
}

}  // namespace
