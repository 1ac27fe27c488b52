/*
 * Tests how text becomes an enum value, how a boxed value becomes an int, how base classes are
 * followed and how types are named in log text. The tests work on a handful of small types that
 * Registered() adds to the runtime's registry on first use and then hands out as type pointers.
 * Each test goes through Registered(), so the tests can run alone or in any order. The two
 * conversion tests are tables of inputs and results, and a failure message carries the row's text
 * or index.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "LogCapture.h"
#include "core/util/Str2Enum.h"
#include "core/util/UtilityText.h"
#include "core/util/UtilityValue.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

using testsupport::LogCapture;

namespace utiltypes {

// Neg gives the table a negative number that has a name, so "-1" can be told from a parse failure.
enum class Mode { Off = 0, On = 1, Neg = -1 };
// One bit per name, so a combined value splits back into names: A and C together are 5.
enum class Bits { A = 1, B = 2, C = 4 };

class ISound {
public:
    virtual ~ISound() = default;
    virtual int Loud() const = 0;
};
class Animal : public rt::Instance {};
class Dog : public Animal, public ISound {
public:
    int Loud() const override { return 3; }
};
// The nesting gives Inner a registered name with a "+" in it, which the naming test needs.
struct Outer {
    struct Inner {
        int v = 0;
        friend bool operator==(const Inner&, const Inner&) = default;
    };
};

struct Types {
    const rt::Type *mode, *bits, *animal, *dog, *sound, *inner;
};

// The function-local static runs its lambda once, so the module is added once however many tests
// call this. If the lambda throws, the static stays unset and the next call tries again.
const Types& Registered() {
    static const Types types = [] {
        rt::ModuleBuilder m("CoreUtilityTests");
        rt::Enum<Mode>(m, "UtilTests.Mode").Value("Off", Mode::Off).Value("On", Mode::On).Value("Neg", Mode::Neg);
        rt::Enum<Bits>(m, "UtilTests.Bits").Flags().Value("A", Bits::A).Value("B", Bits::B).Value("C", Bits::C);
        rt::Class<ISound>(m, "UtilTests.ISound").Interface();
        rt::Class<Animal>(m, "UtilTests.Animal");
        rt::Class<Dog>(m, "UtilTests.Dog").Base<Animal>().Implements<ISound>();
        rt::Class<Outer>(m, "UtilTests.Outer");
        rt::Class<Outer::Inner>(m, "UtilTests.Outer+Inner").NestedIn<Outer>().Field("v", &Outer::Inner::v);
        // The builder is moved from here, so further types must be added to it above this line.
        auto r = rt::Registry::Instance().Add(std::move(m));
        if (!r) throw std::runtime_error("utility test types: " + r.error);
        auto& reg = rt::Registry::Instance();
        // The values are matched by position: their order must stay that of the fields in Types.
        return Types{reg.FindType("UtilTests.Mode"),   reg.FindType("UtilTests.Bits"),
                     reg.FindType("UtilTests.Animal"), reg.FindType("UtilTests.Dog"),
                     reg.FindType("UtilTests.ISound"), reg.FindType("UtilTests.Outer+Inner")};
    }();
    return types;
}

}  // namespace utiltypes

using utiltypes::Registered;

TEST(UtilityTypes, Str2Enum) {
    const auto& t = Registered();
    struct Case {
        const char* text;
        const rt::Type* type;
        const char* expect;  // the value's text; "int 0" for the plain int 0
        const char* error;   // the error line, or null
    } cases[] = {
        {"", t.mode, "int 0", nullptr},
        {"1", t.mode, "On", nullptr},
        {"-1", t.mode, "Neg", nullptr},
        {"7", t.mode, "7", nullptr},  // a number need not be named
        {"On", t.mode, "On", nullptr},
        {" On ", t.mode, "On", nullptr},
        {"+1", t.mode, "On", nullptr},
        {"A, C", t.bits, "A, C", nullptr},
        {"B,A", t.bits, "A, B", nullptr},
        {"on", t.mode, "int 0", "type:Mode not find on!"},  // names are case-sensitive
        {"Off,", t.mode, "int 0", "type:Mode not find Off,!"},
        {"1x", t.mode, "int 0", "type:Mode not find 1x!"},
        {"-", t.mode, "int 0", "type:Mode not find -!"},
        {"99999999999", t.mode, "int 0", "type:Mode not find 99999999999!"},
        {"On", t.dog, "int 0", "type:Dog not find On!"},  // not an enum
        {"On", nullptr, "int 0", "type:null not find On!"},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps the log lines of one row out of the counts of the next.
        LogCapture log;
        const rt::Object v = Str2Enum::To(c.text, c.type);
        // A failed or empty conversion yields a boxed int32 and not a value of the enum, so the
        // type is checked first. The ASSERT leaves the test when it fails, before As reads a value
        // of the wrong type.
        if (std::string(c.expect) == "int 0") {
            ASSERT_TRUE(v.Is<int32_t>()) << c.text;
            EXPECT_EQ(v.As<int32_t>(), 0) << c.text;
        } else {
            EXPECT_EQ(v.GetType(), c.type) << c.text;
            EXPECT_EQ(v.ToString(), c.expect) << c.text;
        }
        // A failure logs exactly two lines, one exception and one error with this text. Empty text
        // also gives int 0 but logs nothing.
        if (c.error) {
            EXPECT_EQ(log.Count(engine::LogType::Exception), 1u) << c.text;
            EXPECT_EQ(log.Errors(c.error), 1u) << c.text;
            EXPECT_EQ(log.count(), 2u) << c.text;
        } else {
            EXPECT_EQ(log.count(), 0u) << c.text;
        }
    }
    EXPECT_EQ(Str2Enum::To("On", t.mode).As<utiltypes::Mode>(), utiltypes::Mode::On);
}

TEST(UtilityTypes, ToInt) {
    struct Case {
        rt::Object obj;
        bool ok;
        int32_t value;
    } cases[] = {
        {rt::Object(), false, 0},
        {rt::Object(int32_t{5}), true, 5},
        {rt::Object(int64_t{5}), false, 0},  // a boxed long is not an int
        {rt::Object(1.0f), false, 0},
        {rt::Object("12"), true, 12},
        {rt::Object(" -3 "), true, -3},
        {rt::Object("x"), false, 0},
        {rt::Object("2147483648"), false, 0},
        {Str2Enum::To("On", Registered().mode), false, 0},  // an enum value is not an int
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Starts at a value no row expects, which shows that a failed conversion still writes 0.
        int32_t value = 99;
        EXPECT_EQ(Utility::ToInt(cases[i].obj, value), cases[i].ok) << i;
        EXPECT_EQ(value, cases[i].value) << i;
    }
}

// A type counts as inherited from itself, and null on either side gives false.
TEST(UtilityTypes, InheritanceFollowsBaseClassesOnly) {
    const auto& t = Registered();
    EXPECT_TRUE(Utility::isInherited(t.dog, t.animal));
    EXPECT_TRUE(Utility::isInherited(t.dog, t.dog));
    EXPECT_FALSE(Utility::isInherited(t.animal, t.dog));
    EXPECT_FALSE(Utility::isInherited(t.dog, t.sound));  // an interface
    // Animal was registered without naming a base, yet the walk still ends at System.Object.
    EXPECT_TRUE(Utility::isInherited(t.dog, rt::Registry::Instance().FindType("System.Object")));
    EXPECT_FALSE(Utility::isInherited(nullptr, t.animal));
    EXPECT_FALSE(Utility::isInherited(t.dog, nullptr));
}

TEST(UtilityTypes, NamesAndTargets) {
    const auto& t = Registered();
    auto& reg = rt::Registry::Instance();
    EXPECT_EQ(Utility::GetTypeName(t.dog), "UtilTests.Dog");
    // The outer type's name is dropped and the namespace stays.
    EXPECT_EQ(Utility::GetTypeName(t.inner), "UtilTests.Inner");
    // The type arguments in the double brackets are cut off, while an array below keeps its "[]".
    EXPECT_EQ(Utility::GetTypeName(reg.FindType("System.Collections.Generic.List`1[[UtilTests.Dog, CoreUtilityTests]]")),
              "System.Collections.Generic.List`1");
    EXPECT_EQ(Utility::GetTypeName(reg.FindType("UtilTests.Dog[]")), "UtilTests.Dog[]");
    EXPECT_EQ(Utility::GetTypeName(static_cast<const rt::Type*>(nullptr)), "null");

    EXPECT_EQ(Utility::GetTargetInfo(rt::Object()), "null");
    EXPECT_EQ(Utility::GetTargetInfo(rt::Object(int32_t{5})), "type:Int32 value:5");
    // The type is shown without its namespace. The flags come out as "A, C" although the text
    // named C first.
    EXPECT_EQ(Utility::GetTargetInfo(Str2Enum::To("C,A", t.bits)), "type:Bits value:A, C");
    EXPECT_EQ(Utility::GetTargetInfo(rt::Object(rt::New<utiltypes::Dog>())), "type:Dog value:UtilTests.Dog");
}
