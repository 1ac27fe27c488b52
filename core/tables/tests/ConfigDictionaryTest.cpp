/*
 * Checks how ConfigDictionary parses key:value texts and how StringKeyValue reads typed values
 * from a finished map. The parsing tests compare both the resulting pairs and the captured log,
 * since a piece that fails to convert is logged and dropped while a repeated key raises. SlotType
 * supplies the registered enum that the run-time typed case needs.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <unordered_map>

#include "LogCapture.h"
#include "core/tables/ConfigDictionary.h"
#include "core/tables/StringKeyValue.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

using BF::ConfigDictionary;
using testsupport::LogCapture;

namespace {

enum class Slot { Head = 0, Body = 1, Feet = 2 };

// The static local registers the enum once per process, however many callers ask; a failed
// registration raises instead of returning a null type.
const rt::Type* SlotType() {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("TablesTests");
        rt::Enum<Slot>(m, "TablesTests.Slot").Value("Head", Slot::Head).Value("Body", Slot::Body).Value("Feet", Slot::Feet);
        auto r = rt::Registry::Instance().Add(std::move(m));
        if (!r) throw std::runtime_error("tables test types: " + r.error);
        return rt::Registry::Instance().FindType("TablesTests.Slot");
    }();
    return type;
}

// An ordered copy makes the comparison independent of the dictionary's iteration order.
template <class K, class V>
std::map<K, V> Sorted(const ConfigDictionary<K, V>& d) {
    return {d.begin(), d.end()};
}

TEST(ConfigDictionary, TextToIntTable) {
    struct Case {
        const char* content;
        std::map<std::string, int32_t> pairs;
        const char* logged;  // an error line, or none
    } cases[] = {
        {R"({"a":1,"b":2})", {{"a", 1}, {"b", 2}}, nullptr},
        {"a:1,b", {{"a", 1}}, nullptr},
        {"a:x", {}, "x转Int32失败"},
        {"a:1:9,,b::3", {{"a", 1}, {"b", 3}}, nullptr},  // extra parts ignored, empty pieces dropped
        {" a : 5 ", {{" a ", 5}}, nullptr},               // keys as they are, numbers with blanks around
        {"", {}, nullptr},
        {"a:99999999999", {}, "99999999999转Int32失败"},
    };
    for (const auto& c : cases) {
        // A new capture per case, so the zero-entries check is not upset by the error of an
        // earlier case.
        LogCapture log;
        const auto d = ConfigDictionary<std::string, int32_t>::Init(c.content);
        EXPECT_EQ(Sorted(d), c.pairs) << c.content;
        if (c.logged) EXPECT_EQ(log.Errors(c.logged), 1u) << c.content;
        else EXPECT_EQ(log.count(), 0u) << c.content;
    }
}

TEST(ConfigDictionary, KeyFailuresAndRepeatedKeys) {
    LogCapture log;
    // The first pair fails on its key and the last on its value; either failure drops the whole
    // pair, leaving 2:2.5.
    const auto d = ConfigDictionary<int32_t, float>::Init("x:1,2:2.5,3:y");
    EXPECT_EQ(Sorted(d), (std::map<int32_t, float>{{2, 2.5f}}));
    EXPECT_EQ(log.Errors("x转Int32失败"), 1u);
    EXPECT_EQ(log.Errors("y转Single失败"), 1u);

    using TextToInt = ConfigDictionary<std::string, int32_t>;
    EXPECT_THROW(TextToInt::Init("a:1,a:2"), rt::ArgumentException);
    ConfigDictionary<std::string, int32_t> kept;
    auto text = [](std::string_view s) { return std::string(s); };
    // The value is the text's length, so "22" gives 2. The repeated a raises before c:4 is stored.
    auto number = [](std::string_view s) { return int32_t(s.size()); };
    EXPECT_THROW(kept.Init("a:1,b:22,a:333,c:4", text, number), rt::ArgumentException);
    EXPECT_EQ(Sorted(kept), (std::map<std::string, int32_t>{{"a", 1}, {"b", 2}})) << "pairs before the repeat stay";
}

TEST(ConfigDictionary, EnumsByNameAndTypesGivenAtRunTime) {
    SlotType();
    LogCapture log;
    // Keys may be an enum name or its number, so "2" becomes Feet. False is accepted with a
    // capital, while maybe fails and takes Head with it.
    const auto bySlot = ConfigDictionary<Slot, bool>::Init(R"({"Body":true,"2":False,"Head":maybe})");
    EXPECT_EQ(Sorted(bySlot), (std::map<Slot, bool>{{Slot::Body, true}, {Slot::Feet, false}}));
    EXPECT_EQ(log.Errors("maybe转Boolean失败"), 1u);
    using SlotToBool = ConfigDictionary<Slot, bool>;
    EXPECT_THROW(SlotToBool::Init("Feet:true,2:true"), rt::ArgumentException) << "2 is Feet";

    // Key and value types arrive as arguments here, so the cells are boxed and read back with As.
    const auto boxed = ConfigDictionary<rt::Object, rt::Object>::Init("Head:7,Feet:-1", SlotType(), rt::TypeOf<int64_t>());
    ASSERT_EQ(boxed.size(), 2u);
    EXPECT_EQ(boxed.at(rt::Object(Slot::Head)).As<int64_t>(), 7);
    EXPECT_EQ(boxed.at(rt::Object(Slot::Feet)).As<int64_t>(), -1);

    // é takes two bytes in UTF-8 but one UTF-16 unit, so it fits a char16_t; xy needs two units
    // and is dropped.
    const auto chars = ConfigDictionary<std::string, rt::Object>::Init("a:é,b:xy", rt::TypeOf<std::string>(),
                                                                        rt::TypeOf<char16_t>());
    EXPECT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars.at("a").As<char16_t>(), u'é');
    EXPECT_EQ(log.Errors("xy转Char失败"), 1u);
}

TEST(StringKeyValue, TypedReads) {
    const std::unordered_map<std::string, std::string> kv{{"on", "1"}, {"off", "false"}, {"n", " 42 "}, {"bad", "4x"}};
    // The defaults are the opposite of the stored values, so a default returned by mistake would
    // show.
    EXPECT_TRUE(BF::StringKeyValue::GetBool(kv, "on", false));
    EXPECT_FALSE(BF::StringKeyValue::GetBool(kv, "off", true));
    EXPECT_TRUE(BF::StringKeyValue::GetBool(kv, "absent", true));

    // Starts true to show that a missing key leaves it alone and a present one overwrites it.
    bool value = true;
    EXPECT_FALSE(BF::StringKeyValue::GetBoolValue(kv, "absent", value));
    EXPECT_TRUE(value);
    EXPECT_TRUE(BF::StringKeyValue::GetBoolValue(kv, "off", value));
    EXPECT_FALSE(value);

    int32_t n = 7;
    EXPECT_TRUE(BF::StringKeyValue::TryGetIntValue(kv, "n", n));
    EXPECT_EQ(n, 42);
    // Set to a non-zero value before each failing read, so the 0 afterwards proves that the call
    // itself cleared it.
    n = 7;
    EXPECT_FALSE(BF::StringKeyValue::TryGetIntValue(kv, "bad", n));
    EXPECT_EQ(n, 0);
    n = 7;
    EXPECT_FALSE(BF::StringKeyValue::TryGetIntValue(kv, "absent", n));
    EXPECT_EQ(n, 0);
}

}  // namespace
