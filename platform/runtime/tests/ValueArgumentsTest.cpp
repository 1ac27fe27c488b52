/*
 * Checks how reflection converts boxed arguments for enum and value-type fields and parameters.
 * Tables of cases drive a registered class, Taker, whose methods return something computed from
 * their argument, so the converted value can be seen from outside. Numbers must fit the enum's
 * underlying type or raise an overflow, other kinds of value raise a cast error, and null arrives
 * as zero. Parsing enum numbers from text follows the same ranges.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestTypes.h"

namespace {

using namespace rttest;

// A class whose members take enums and value types, registered beside the
// shared test types.
class Taker : public rt::Instance {
public:
    Mode mode = Mode::On;
    Color color = Color::Red;
    int TakeMode(Mode m) { return int(m); }
    int TakeColor(Color c) { return int(c); }
    int TakeInt(int v) { return v + 1; }
    double TakeDouble(double v) { return v * 2; }
    bool TakeBool(bool b) { return !b; }
    float TakeVec(const Vec3& v) { return v.x + v.y + v.z; }
};

// Registers Taker on the first call and returns the same type afterwards. Module() runs first
// because Mode, Color and Vec3 are registered there.
const rt::Type* TakerType() {
    static const rt::Type* type = [] {
        Module();
        rt::ModuleBuilder m("ValueArguments");
        rt::Class<Taker>(m, "Values.Taker")
            .Field("mode", &Taker::mode)
            .Field("color", &Taker::color)
            .Method("TakeMode", &Taker::TakeMode)
            .Method("TakeColor", &Taker::TakeColor)
            .Method("TakeInt", &Taker::TakeInt)
            .Method("TakeDouble", &Taker::TakeDouble)
            .Method("TakeBool", &Taker::TakeBool)
            .Method("TakeVec", &Taker::TakeVec);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module->FindType("Values.Taker");
    }();
    return type;
}

// What a case should end in: a stored or passed value, an overflow, or a refused conversion.
enum class Outcome { Value, Overflow, Cast };

TEST(EnumValues, FieldsAndArgumentsTakeTheUnderlyingInteger) {
    const rt::Type* t = TakerType();
    // Mode sits on uint8_t, so 0 to 255 pass even without a named value. Color sits on int: -7
    // passes, while 0x80000000 is 2147483648, one more than an int holds.
    struct Case {
        const char* member;  // a field, or a method taking the enum
        rt::Object number;
        Outcome outcome;
        int expected;
    } cases[] = {
        {"mode", rt::Object(uint8_t(1)), Outcome::Value, 1},      // its own underlying type
        {"mode", rt::Object(int32_t(0)), Outcome::Value, 0},      // any integer that fits
        {"mode", rt::Object(int32_t(255)), Outcome::Value, 255},  // an unnamed value
        {"mode", rt::Object(int32_t(256)), Outcome::Overflow, 0},
        {"mode", rt::Object(int32_t(-1)), Outcome::Overflow, 0},
        {"color", rt::Object(int32_t(4)), Outcome::Value, 4},
        {"color", rt::Object(int64_t(-7)), Outcome::Value, -7},
        {"color", rt::Object(int64_t(1) << 40), Outcome::Overflow, 0},
        {"color", rt::Object(uint32_t(0x80000000u)), Outcome::Overflow, 0},
        {"color", rt::Object(Mode::On), Outcome::Cast, 0},  // another enum is not a number
        {"color", rt::Object(1.0f), Outcome::Cast, 0},
        {"color", rt::Object("Blue"), Outcome::Cast, 0},
        {"TakeMode", rt::Object(int32_t(1)), Outcome::Value, 1},
        {"TakeMode", rt::Object(int32_t(300)), Outcome::Overflow, 0},
        {"TakeColor", rt::Object(int16_t(2)), Outcome::Value, 2},
        {"TakeColor", rt::Object(true), Outcome::Cast, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " <- " + c.number.ToString());
        // A new object for each case, so no stored value carries over to the next.
        rt::Object obj = t->CreateInstance();
        // GetField gives null for a method name, and that picks the route. A field is set and read
        // back as an integer; a method gets the number as its argument and returns the enum as
        // int, so TakeMode with 1 yields 1.
        auto run = [&]() -> int {
            if (const rt::FieldInfo* f = t->GetField(c.member)) {
                f->SetValue(obj, c.number);
                return int(rt::EnumToInteger(f->GetValue(obj)));
            }
            return t->GetMethod(c.member)->Call(obj, c.number).As<int>();
        };
        switch (c.outcome) {
            case Outcome::Value: EXPECT_EQ(run(), c.expected); break;
            case Outcome::Overflow: EXPECT_THROW(run(), rt::OverflowException); break;
            case Outcome::Cast: EXPECT_THROW(run(), rt::InvalidCastException); break;
        }
    }
    // Reading the integer, and making a value from one by type at run time.
    EXPECT_EQ(rt::EnumToInteger(rt::Object(Color::Blue)), 4);
    EXPECT_EQ(rt::EnumToInteger(rt::Object(Mode::On)), 1);
    // A plain number and a null object are both refused, since neither holds an enum.
    EXPECT_THROW(rt::EnumToInteger(rt::Object(4)), rt::InvalidCastException);
    EXPECT_THROW(rt::EnumToInteger(rt::Object()), rt::InvalidCastException);
    const rt::Type* mode = rt::TypeOf<Mode>();
    EXPECT_EQ(mode->EnumFromInteger(rt::Object(int64_t(1))).As<Mode>(), Mode::On);
    EXPECT_THROW(mode->EnumFromInteger(rt::Object(int32_t(256))), rt::OverflowException);
    EXPECT_THROW(mode->EnumFromInteger(rt::Object("1")), rt::InvalidCastException);
    // Unboxing accepts the underlying integer as well, without going through EnumFromInteger.
    EXPECT_EQ(rt::Object(uint8_t(1)).As<Mode>(), Mode::On);
}

TEST(EnumValues, NumberTextOutOfTheUnderlyingRangeFails) {
    Module();
    struct Case {
        const char* type;
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"Tests.Mode", "255", true, 255},
        {"Tests.Mode", "256", false, 0},  // would wrap to 0
        {"Tests.Mode", "-1", false, 0},   // would wrap to 255
        {"Tests.Mode", "+1", true, 1},
        {"Tests.Color", "2147483647", true, 2147483647},
        {"Tests.Color", "-2147483648", true, -2147483648LL},
        {"Tests.Color", "2147483648", false, 0},
        {"Tests.Color", "-2147483649", false, 0},
        {"Tests.Color", "99999999999999999999", false, 0},
        {"Tests.Color", "-", false, 0},
        {"Tests.Color", "--1", false, 0},
        {"Tests.Color", "+-1", false, 0},
        {"Tests.Color", "-+1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        const rt::EnumInfo* info = rt::Registry::Instance().FindType(c.type)->Enum();
        // A start value that no case expects, so a parse that reports success without storing a
        // result is noticed.
        int64_t v = 12345;
        // The limits are exact at both ends: 2147483647 and -2147483648 parse, and one step
        // further fails. One sign is allowed and needs digits after it.
        EXPECT_EQ(info->TryParse(c.text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(ValueArguments, NullForAValueTypeParameterPassesZero) {
    const rt::Type* t = TakerType();
    rt::Object obj = t->CreateInstance();
    // One argument that is null, not an empty argument list.
    const rt::Object none[] = {rt::Object()};
    struct Case {
        const char* method;
        rt::Object expected;
    } cases[] = {
        {"TakeInt", rt::Object(1)},   {"TakeDouble", rt::Object(0.0)}, {"TakeBool", rt::Object(true)},
        {"TakeMode", rt::Object(0)},  {"TakeColor", rt::Object(0)},    {"TakeVec", rt::Object(0.0f)},
    };
    // The expected results follow from a zero argument: TakeInt gives 0 + 1 = 1, TakeBool gives
    // !false = true, and TakeVec adds three zero components.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(t->GetMethod(c.method)->Invoke(obj, none), c.expected);
    }
    // A wrong type still fails.
    const rt::Object text[] = {rt::Object("x")};
    EXPECT_THROW(t->GetMethod("TakeInt")->Invoke(obj, text), rt::InvalidCastException);
}

}  // namespace
