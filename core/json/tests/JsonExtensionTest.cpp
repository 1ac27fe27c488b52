/*
 * Checks the JSON mapping against a few small classes registered in a runtime module of their own.
 * Tests read JSON literals into a Holder and compare its fields and the captured log with what
 * each conversion rule should leave behind. Others write objects out, read them back, and feed in
 * malformed or very deep input. The fixture sets up the type helper from the module before a test
 * body runs, and conversions depend on that step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/host/ILHelp.h"
#include "core/json/JsonExtension.h"
#include "LogCapture.h"
#include "runtime/Builder.h"
#include "runtime/DateTime.h"

namespace jx {

// A is 0, so it is also what a failed enumeration conversion leaves in the field.
enum class Kind { A, B, C };

class Inner : public rt::Instance {
public:
    int32_t v = 0;
    std::string name;
};
// Registered under the protocol namespace, so that "@type":"R" can find it.
class Proto : public rt::Instance {  // a protocol type, "TQ.NetProto.R"
public:
    int32_t a = 0;
    // Being of object type, it lets one "@type" object hold another.
    rt::Object any;
};
// Has fields for the different branches of the conversion: numbers, text, enumeration, object,
// containers, date and nested class. The initial values matter to the tests, as they show whether
// a field was written or left alone.
class Holder : public rt::Instance {
public:
    int32_t a = 0;
    // A non-empty start value tells "not touched" apart from "set to an empty text".
    std::string text = "keep";
    float f = 0;
    double d = 0;
    bool b = false;
    int64_t l = 0;
    uint16_t u16 = 0;
    Kind kind = Kind::A;
    rt::Object any;
    rt::ListOf<int32_t> list;
    rt::ArrayOf<int32_t> arr;
    rt::DictionaryOf<int32_t, std::string> dic;
    rt::Ref<Inner> inner;
    rt::ListOf<rt::Ref<Inner>> inners;
    rt::DateTime when;
    // Refers to its own class, so tests can build long chains and a cycle.
    rt::Ref<Holder> next;
};

// The static pointer makes registration happen once per process, although SetUp calls this for
// each test.
const rt::Module& Module() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("JsonTests");
        rt::Enum<Kind>(m, "Jx.Kind").Value("A", Kind::A).Value("B", Kind::B).Value("C", Kind::C);
        rt::Class<Inner>(m, "Jx.Inner").Serializable().Field("v", &Inner::v).Field("name", &Inner::name);
        rt::Class<Proto>(m, "TQ.NetProto.R").Field("a", &Proto::a).Field("any", &Proto::any);
        // The order of the Field calls is part of what is tested: RoundTrip expects "a" to be the
        // first member written.
        rt::Class<Holder>(m, "Jx.Holder").Serializable()
            .Field("a", &Holder::a)
            .Field("text", &Holder::text)
            .Field("f", &Holder::f)
            .Field("d", &Holder::d)
            .Field("b", &Holder::b)
            .Field("l", &Holder::l)
            .Field("u16", &Holder::u16)
            .Field("kind", &Holder::kind)
            .Field("any", &Holder::any)
            .Field("list", &Holder::list)
            .Field("arr", &Holder::arr)
            .Field("dic", &Holder::dic)
            .Field("inner", &Holder::inner)
            .Field("inners", &Holder::inners)
            .Field("when", &Holder::when)
            .Field("next", &Holder::next);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

}  // namespace jx

namespace {

using Json = JsonExtension::Json;

class JsonMapping : public ::testing::Test {
protected:
    void SetUp() override { zel::IL::Help::Init(jx::Module().Types()); }
    // Fills a fresh Holder, so fields missing from the text show their initial values. Parse
    // errors pass through to the caller.
    rt::Ref<jx::Holder> Read(std::string_view text) {
        auto h = rt::New<jx::Holder>();
        JsonExtension::DeserializeObject(rt::Object(h), text);
        return h;
    }
    // Collects the log of the whole test. Cases that check their own messages open a second
    // capture, so errors from earlier cases don't count.
    testsupport::LogCapture log;
};

TEST_F(JsonMapping, TypeKeyIgnoredOnPlainObjectAndCreatesProtoTypeOnObjectField) {
    // Fill skips both keys when the target type is already known, so "Anything" is never looked up
    // and no error is logged.
    auto h = Read(R"({"@type":"Anything","a":1,"moduleInfo":5})");
    EXPECT_EQ(h->a, 1);
    EXPECT_EQ(log.Errors(), 0u);

    // The "@type" member is found by key, so it may follow the data, as it does in the outer
    // object here.
    h = Read(R"({"any":{"a":7,"@type":"R","any":{"@type":"R","a":8}}})");
    ASSERT_EQ(JsonExtension::GetInstanceType(h->any), "TQ.NetProto.R");
    auto p = h->any.As<rt::Ref<jx::Proto>>();
    EXPECT_EQ(p->a, 7);
    ASSERT_EQ(JsonExtension::GetInstanceType(p->any), "TQ.NetProto.R");
    EXPECT_EQ(p->any.As<rt::Ref<jx::Proto>>()->a, 8);

    // Only protocol types: a name outside the namespace, a missing one or none fails and keeps the field.
    struct Case {
        std::string json;
        std::string logged;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"any":{"@type":"Missing","a":1}})", "type:TQ.NetProto.Missing not find!"},
             {R"({"any":{"a":1}})", "type is object not convert!"},
             {R"({"any":{"@type":"","a":1}})", "type is object not convert!"},
             {R"({"any":{"@type":3,"a":1}})", "type is object not convert!"},
         }) {
        testsupport::LogCapture one;
        auto k = rt::New<jx::Holder>();
        // Starts from a boxed 5, so a field that was cleared or replaced would show.
        k->any = rt::Object(5);
        JsonExtension::DeserializeObject(rt::Object(k), c.json);
        EXPECT_EQ(k->any.As<int32_t>(), 5) << c.json;
        EXPECT_TRUE(one.Contains(c.logged)) << c.json;
        // Two messages are expected per case: the reason from the type lookup or convert, and this
        // one from Fill, which names the field.
        EXPECT_TRUE(one.Contains("field:any JSONObject not convert to System.Object!")) << c.json;
    }
    // Plain values go into an object field as they are.
    h = Read(R"({"any":"x"})");
    EXPECT_EQ(h->any.As<std::string>(), "x");
    h = Read(R"({"any":3})");
    EXPECT_EQ(h->any.As<int32_t>(), 3);
}

TEST_F(JsonMapping, ListsArraysAndDictionaries) {
    // The same input goes into both containers: the list drops the bad element and closes the gap,
    // while the array keeps its slot at 0.
    auto h = Read(R"({"list":[1,"x",3],"arr":[1,"x",3]})");
    ASSERT_EQ(h->list.Count(), 2u);
    EXPECT_EQ(h->list[0], 1);
    EXPECT_EQ(h->list[1], 3);
    ASSERT_EQ(h->arr.Count(), 3u);
    EXPECT_EQ(h->arr[0], 1);
    EXPECT_EQ(h->arr[1], 0);
    EXPECT_EQ(h->arr[2], 3);
    // Two entries, one from the list and one from the array.
    EXPECT_EQ(log.Count(engine::LogType::Error, "value:x not convert to System.Int32"), 2u);

    // Four members leave two entries: "1" appears twice and ends up as one key, and "x" is no
    // Int32. The number 5 is stored as text because the dictionary's values are strings.
    h = Read(R"({"dic":{"1":"a","x":"b","2":5,"1":"c"}})");
    ASSERT_EQ(h->dic.Count(), 2u);
    EXPECT_EQ(h->dic[2], "5");
    EXPECT_TRUE(log.Contains("key type:System.Int32 not convert to x"));

    // A dictionary needs an object: the field keeps its value.
    auto k = rt::New<jx::Holder>();
    k->dic = rt::DictionaryOf<int32_t, std::string>::New();
    k->dic.Set(9, "z");
    testsupport::LogCapture one;
    JsonExtension::DeserializeObject(rt::Object(k), R"({"dic":[1,2]})");
    EXPECT_EQ(k->dic[9], "z");
    EXPECT_TRUE(one.Contains(" is Dictionary but json value:JSONArray is not JSONObject!"));
    // A list or array field given no array becomes null.
    h = Read(R"({"list":5,"arr":"s"})");
    EXPECT_FALSE(h->list);
    EXPECT_FALSE(h->arr);
}

TEST_F(JsonMapping, ScalarConversions) {
    struct Case {
        std::string json;
        int32_t a;
        std::string text;
        int64_t l;
        uint16_t u16;
        bool converted;  // no error logged
    };
    // The out-of-range rows sit right at or beyond the limits: 2147483648 is one above the Int32
    // maximum, 9223372036854775808 one above the Int64 maximum, and -1 one below the UInt16
    // minimum. In the failing rows the fields must still hold their initial values.
    for (const Case& c : std::vector<Case>{
             {R"({"a":2.5,"text":1,"l":3.5})", 2, "1", 4, 0, true},  // halves to even; a number into text
             {R"({"a":-2.5,"text":true,"l":-3.5})", -2, "True", -4, 0, true},
             {R"({"a":"12","text":"t","u16":65535})", 12, "t", 0, 65535, true},
             {R"({"a":true,"text":1.5})", 1, "1.5", 0, 0, true},
             {R"({"a":2147483648})", 0, "keep", 0, 0, false},     // out of range
             {R"({"a":1e300,"u16":-1})", 0, "keep", 0, 0, false},  // out of range
             {R"({"l":9223372036854775808})", 0, "keep", 0, 0, false},
             {R"({"a":"1.5"})", 0, "keep", 0, 0, false},  // a text that is no int
             {R"({"a":[1],"u16":{}})", 0, "keep", 0, 0, false},
             {R"({"a":null,"text":null,"nope":1,"Nope":{"x":1}})", 0, "keep", 0, 0, true},  // nothing changes
         }) {
        testsupport::LogCapture one;
        auto h = Read(c.json);
        EXPECT_EQ(h->a, c.a) << c.json;
        EXPECT_EQ(h->text, c.text) << c.json;
        EXPECT_EQ(h->l, c.l) << c.json;
        EXPECT_EQ(h->u16, c.u16) << c.json;
        EXPECT_EQ(one.Errors() == 0, c.converted) << c.json;
    }
    // Text is parsed into numbers, booleans and dates: "1e3" becomes 1000.
    auto h = Read(R"({"f":0.5,"d":"1e3","b":"true","when":"2024/3/7 9:05:02"})");
    EXPECT_EQ(h->f, 0.5f);
    EXPECT_EQ(h->d, 1000.0);
    EXPECT_TRUE(h->b);
    EXPECT_EQ(h->when.ToString(), "2024/3/7 9:05:02");
    testsupport::LogCapture one;
    // Dates accept text only, so the number is refused. To logs the value and Fill logs the field.
    h = Read(R"({"when":5})");
    EXPECT_TRUE(one.Contains("value:5 not convert to System.DateTime"));
    EXPECT_TRUE(one.Contains("field:when System.Int64 not convert to System.DateTime!"));
}

TEST_F(JsonMapping, EnumsByNameOrNumberAndZeroOnFailure) {
    struct Case {
        std::string json;
        jx::Kind kind;
    };
    // The text "2" works like the number 2, and "c" doesn't match C, because names are compared
    // with their case.
    for (const Case& c : std::vector<Case>{
             {R"({"kind":"C"})", jx::Kind::C},
             {R"({"kind":1})", jx::Kind::B},
             {R"({"kind":"2"})", jx::Kind::C},
             {R"({"kind":"Nope"})", jx::Kind::A},
             {R"({"kind":"c"})", jx::Kind::A},
         }) {
        auto h = rt::New<jx::Holder>();
        h->kind = jx::Kind::B;
        // The start value must differ from the expected one, or a field that was never written
        // would pass. Cases expecting B start at C, the others at B.
        if (c.kind == jx::Kind::B) h->kind = jx::Kind::C;
        JsonExtension::DeserializeObject(rt::Object(h), c.json);
        EXPECT_EQ(h->kind, c.kind) << c.json;
    }
    auto h = rt::New<jx::Holder>();
    h->kind = jx::Kind::C;
    EXPECT_EQ(JsonExtension::SerializeObject(rt::Object(h))["kind"], 2);
}

TEST_F(JsonMapping, RoundTrip) {
    auto h = rt::New<jx::Holder>();
    h->a = -5;
    h->text = "héllo \"q\"";
    h->f = 0.1f;
    h->d = 1e-7;
    h->b = true;
    // The lowest Int64 checks the inclusive lower bound when it is read back.
    h->l = INT64_MIN;
    h->u16 = 7;
    h->kind = jx::Kind::B;
    h->list = rt::ListOf<int32_t>::New();
    h->list.Add(4);
    // Slot 0 is left at its default to show that unset elements survive the trip too.
    h->arr = rt::ArrayOf<int32_t>::New(2);
    h->arr.Set(1, 9);
    h->dic = rt::DictionaryOf<int32_t, std::string>::New();
    h->dic.Set(3, "three");
    h->inner = rt::New<jx::Inner>();
    h->inner->v = 11;
    h->inners = rt::ListOf<rt::Ref<jx::Inner>>::New();
    h->inners.Add(rt::New<jx::Inner>());
    h->when = rt::DateTime(2025, 1, 2, 3, 4, 5);
    h->next = rt::New<jx::Holder>();
    h->next->a = 99;

    const Json j = JsonExtension::SerializeObject(rt::Object(h));
    EXPECT_EQ(j["dic"].dump(), R"({"3":"three"})");  // keys as texts
    // Shows that the float is written from its short text and not as 0.10000000149011612.
    EXPECT_EQ(j["f"].dump(), "0.1");
    EXPECT_FALSE(j.contains("@type"));
    EXPECT_EQ(j.begin().key(), "a");  // field order

    auto back = rt::New<jx::Holder>();
    JsonExtension::DeserializeObject(rt::Object(back), j.dump());
    // Comparing the second dump with the first covers all written fields at once, including their
    // order. Fields left null are written as null and skipped on reading, so they come out as null
    // again.
    EXPECT_EQ(JsonExtension::SerializeObject(rt::Object(back)).dump(), j.dump());
    ASSERT_TRUE(back->inner) << j.dump();
    EXPECT_EQ(back->inner->v, 11);
    EXPECT_EQ(back->next->a, 99);
    EXPECT_EQ(back->text, h->text);
    EXPECT_EQ(log.Errors(), 0u);

    // Typed read, a member by key, and lists of objects.
    auto typed = JsonExtension::DeserializeObject<jx::Inner>(R"({"v":3,"name":"n"})");
    EXPECT_EQ(typed->v, 3);
    // "no" holds a number and "zz" doesn't exist. Both give a null object rather than an empty
    // instance.
    const Json wrap = Json::parse(R"({"in":{"v":4},"no":5})");
    auto byKey = JsonExtension::DeserializeObject(wrap, "in", rt::TypeOf<rt::Ref<jx::Inner>>());
    EXPECT_EQ(byKey.As<rt::Ref<jx::Inner>>()->v, 4);
    EXPECT_TRUE(JsonExtension::DeserializeObject(wrap, "no", rt::TypeOf<rt::Ref<jx::Inner>>()).IsNull());
    EXPECT_TRUE(JsonExtension::DeserializeObject(wrap, "zz", rt::TypeOf<rt::Ref<jx::Inner>>()).IsNull());
    auto list = rt::ListOf<rt::Ref<jx::Inner>>::New();
    // The 7 is logged and skipped, so the second item in the list comes from the third element.
    JsonExtension::DeserializeList(R"([{"v":1},7,{"v":2}])", rt::TypeOf<rt::Ref<jx::Inner>>(), *list.Raw());
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[1]->v, 2);
}

TEST_F(JsonMapping, RegisteredConverters) {
    // Int32 has a built-in converter, and a second one for the same type is refused.
    EXPECT_THROW(JsonExtension::Reg<int32_t>([](const Json&) { return 0; }), rt::ArgumentException);
    rt::Object dst;
    // There is no built-in converter for SByte, so the conversion fails with a log entry although
    // 1 would fit.
    EXPECT_FALSE(JsonExtension::To(rt::TypeOf<int8_t>(), Json(1), dst));
    EXPECT_TRUE(log.Contains("value:1 type:System.Int64 not convert to System.SByte"));
    EXPECT_FALSE(JsonExtension::To(rt::TypeOf<int32_t>(), Json(nullptr), dst));
    EXPECT_EQ(JsonExtension::ConvertType(Json::object())->FullName(), "System.Type");
}

TEST_F(JsonMapping, BadInputGivesErrorsNotCrashes) {
    // Every refusal of the text is the mapping's own error, raised before
    // anything is filled: the target keeps every field.
    const std::string texts[] = {
        "",
        "{",
        "{\"a\":}",
        "[1,2",
        "nul",
        "{\"a\":1}x",
        "\"\\uD800\"",
        R"({"a":7,"text":"changed","b":tr)",  // truncated
        R"({"a":7,"text":"chan)",             // truncated inside a text
        R"({"a":7,"d":1e400})",               // a number out of range
        R"({"a":7,"d":-1e99999})",
        "{\"a\":7,\"text\":\"\xFF\"}",  // not UTF-8
        "[1]",                          // not an object
        std::string(100000, '['),       // too deep
        "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}",
    };
    for (const std::string& text : texts) {
        auto h = rt::New<jx::Holder>();
        h->a = 5;
        EXPECT_THROW(JsonExtension::DeserializeObject(rt::Object(h), text), rt::ArgumentException) << text;
        EXPECT_EQ(h->a, 5) << text;
        EXPECT_EQ(h->text, "keep") << text;
        EXPECT_EQ(h->d, 0) << text;
        // The typed overload creates its own instance and must raise the same error.
        EXPECT_THROW(JsonExtension::DeserializeObject<jx::Holder>(text), rt::ArgumentException) << text;
    }
    try {
        Read(R"({"d":1e400})");
        ADD_FAILURE() << "no error";
    } catch (const rt::ArgumentException& e) {
        // The message must start with the mapping's own prefix and still contain the offending
        // number after the library's tag has been cut off.
        EXPECT_EQ(std::string(e.what()).rfind("JSON text is not valid: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("1e400"), std::string::npos) << e.what();
    }
    auto kept = rt::ListOf<rt::Ref<jx::Inner>>::New();
    // The first element is valid in both texts, yet nothing may be added, because the list is
    // filled only after the whole text has been parsed.
    for (const char* text : {R"([{"v":1},{"v":2)", R"([{"v":1},{"v":1e400}])"}) {
        EXPECT_THROW(JsonExtension::DeserializeList(text, rt::TypeOf<rt::Ref<jx::Inner>>(), *kept.Raw()),
                     rt::ArgumentException)
            << text;
        EXPECT_EQ(kept.Count(), 0u) << text;
    }

    // Deep but parseable: the typed walk stops at its own limit.
    std::string deep;
    // 300 levels lie between the two limits: below the 512 that Parse accepts and above the 128
    // that convert follows. The call must therefore log the stop and return without throwing.
    for (int i = 0; i < 300; ++i) deep += "{\"next\":";
    deep += "{\"a\":1}";
    for (int i = 0; i < 300; ++i) deep += "}";
    auto h = Read(deep);
    EXPECT_TRUE(log.Contains("json nested deeper than 128 levels"));

    // A cycle serializes to the depth limit, then null.
    auto c = rt::New<jx::Holder>();
    // The holder refers to itself, so only the depth limit ends the walk.
    c->next = c;
    const Json j = JsonExtension::SerializeObject(rt::Object(c));
    EXPECT_TRUE(log.Contains("object nested deeper than 128 levels"));
    // Cuts the self-reference before c goes out of scope.
    c->next = nullptr;
}

}  // namespace
