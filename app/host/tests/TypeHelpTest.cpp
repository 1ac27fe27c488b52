/*
 * Tests the conversion of boxed values to a requested type, first with the built-in converters and
 * then with ones the tests register. Switch picks a converter by the pair of source and target
 * types and hands the value back unchanged if the pair has none. Registrations last for the whole
 * process, so they sit behind function-local statics and a repeated run does not register them
 * twice.
 */
#include <gtest/gtest.h>

#include "app/host/TypeHelp.h"
#include "runtime/Builder.h"

namespace {

class Animal : public rt::Instance {};
class Cat : public Animal {};
class Dog : public Animal {};

// Returns void because ASSERT_TRUE needs it; a failure there leaves this function but not the test
// that called it.
void RegisterPets() {
    static bool done = [] {
        rt::ModuleBuilder m("TypeHelpTests");
        rt::Class<Animal>(m, "Pets.Animal");
        rt::Class<Cat>(m, "Pets.Cat").Base<Animal>();
        rt::Class<Dog>(m, "Pets.Dog").Base<Animal>();
        return bool(rt::Registry::Instance().Add(std::move(m)));
    }();
    ASSERT_TRUE(done);
}

TEST(TypeHelp, BuiltInConversionTable) {
    // Narrowing keeps the low bits: 300 - 256 = 44, 200 - 256 = -56 as a signed byte, 70000 -
    // 65536 = 4464 and 40000 - 65536 = -25536.
    struct Case {
        rt::Object in;
        const rt::Type* dst;
        rt::Object out;
    } cases[] = {
        {rt::Object(300), rt::TypeOf<uint8_t>(), rt::Object(uint8_t(44))},
        {rt::Object(300), rt::TypeOf<int8_t>(), rt::Object(int8_t(44))},
        {rt::Object(200), rt::TypeOf<int8_t>(), rt::Object(int8_t(-56))},
        {rt::Object(-1), rt::TypeOf<uint8_t>(), rt::Object(uint8_t(255))},
        {rt::Object(70000), rt::TypeOf<uint16_t>(), rt::Object(uint16_t(4464))},
        {rt::Object(40000), rt::TypeOf<int16_t>(), rt::Object(int16_t(-25536))},
        {rt::Object(7), rt::TypeOf<double>(), rt::Object(7.0)},
        {rt::Object(2147483647), rt::TypeOf<double>(), rt::Object(2147483647.0)},
        // No converter: the value comes back unchanged.
        {rt::Object(5), rt::TypeOf<int64_t>(), rt::Object(5)},
        {rt::Object(uint8_t(5)), rt::TypeOf<int32_t>(), rt::Object(uint8_t(5))},
        {rt::Object(7), rt::TypeOf<rt::Object>(), rt::Object(7)},
        {rt::Object("x"), rt::TypeOf<std::string>(), rt::Object("x")},
        {rt::Object(), rt::TypeOf<uint8_t>(), rt::Object()},
    };
    for (auto& c : cases) {
        rt::Object r = BF::TypeHelp::Switch(c.in, c.dst);
        // The type is checked apart from the value, since an unconverted 5 must still be a 32-bit
        // integer and not merely equal to 5.
        EXPECT_EQ(r.GetType(), c.out.GetType()) << c.in.ToString() << " -> " << c.dst->FullName();
        EXPECT_TRUE(r.Equals(c.out)) << c.in.ToString() << " -> " << c.dst->FullName() << " gave " << r.ToString();
    }
}

TEST(TypeHelp, RegisteredConvertersAndDuplicates) {
    RegisterPets();
    // Converters stay registered for the process: register them on the first run only.
    static const bool registered = [] {
        // Divides by ten so that 50 becoming 5 proves this converter ran; a plain cast would give
        // 50.
        BF::TypeHelp::Reg<int64_t, int32_t>([](int64_t v) { return int32_t(v / 10); });
        BF::TypeHelp::Reg<rt::Ref<Cat>, rt::Ref<Animal>>();
        // Cat and Dog are only siblings, yet registering the pair succeeds; the refusal comes when
        // a value is converted.
        BF::TypeHelp::Reg<rt::Ref<Cat>, rt::Ref<Dog>>();
        return true;
    }();
    (void)registered;
    EXPECT_EQ(BF::TypeHelp::Switch(rt::Object(int64_t(50)), rt::TypeOf<int32_t>()).As<int>(), 5);
    EXPECT_THROW((BF::TypeHelp::Reg<int64_t, int32_t>([](int64_t v) { return int32_t(v); })), rt::ArgumentException);
    // The built-in pairs count as registered too, so this one is refused like the repeated pair
    // above.
    EXPECT_THROW((BF::TypeHelp::Reg<int32_t, uint8_t>([](int32_t v) { return uint8_t(v); })), rt::ArgumentException);

    // A re-typing converter passes instances of the target (or derived) and refuses others.
    rt::Object cat(rt::New<Cat>());
    EXPECT_EQ(BF::TypeHelp::Switch(cat, rt::TypeOf<rt::Ref<Animal>>()), cat);
    EXPECT_THROW(BF::TypeHelp::Switch(cat, rt::TypeOf<rt::Ref<Dog>>()), rt::InvalidCastException);
    // No converter is registered from Cat to itself, so this passes by the unchanged-value rule.
    EXPECT_EQ(BF::TypeHelp::Switch(cat, rt::TypeOf<rt::Ref<Cat>>()), cat);
}

}  // namespace
