/*
 * Tests the plain singleton holder and the access by name that StaticRef gives to types described
 * at run time. Root and Leaf are registered once in a module of their own, and the StaticRef tests
 * then create them, read their members and call their methods through strings. A captured log
 * tells apart the lookups that succeed, those that fail with an error line and those that fail in
 * silence.
 */
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "app/host/Singleton.h"
#include "app/host/StaticRef.h"
#include "runtime/Builder.h"

namespace {

// Has no runtime base, unlike Counted, whose rt::Instance base lets the singleton be shared
// through an rt::Ref.
struct Plain {
    int value = 3;
};
class Counted : public rt::Instance {
public:
    int value = 4;
};

class Root : public rt::Instance {
public:
    static inline int x = 11;  // registered non-public
    int y = 5;
    static void Boom() { throw std::runtime_error("boom"); }
};
class Leaf : public Root {
public:
    Leaf() = default;
    Leaf(int a, std::string b) : a(a), b(std::move(b)) {}
    int a = 0;
    std::string b;
    int Twice() const { return a * 2; }
    static int Static() { return 8; }
    static void Touch() { ++touched; }
    static inline int touched = 0;
};

// The function-local static registers the module on the first call and keeps the result, so every
// test gets the same type pointer and can compare it directly. Root is described before Leaf,
// which names it as its base.
const rt::Type* LeafType() {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("StaticRefTests");
        rt::Class<Root>(m, "Host.Root").StaticField("x", &Root::x).NonPublic().Field("y", &Root::y).StaticMethod("Boom", &Root::Boom);
        rt::Class<Leaf>(m, "Host.Leaf")
            .Base<Root>()
            .Ctor<int, std::string>()
            .Field("a", &Leaf::a)
            .Property("Twice", &Leaf::Twice)
            .StaticProperty("Static", &Leaf::Static)
            .StaticMethod("Touch", &Leaf::Touch);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module->FindType("Host.Leaf");
    }();
    return type;
}

TEST(Singleton, CreatesOnceAndReleasesToANewInstance) {
    EXPECT_EQ(Singleton<Plain>::Instance(), nullptr);
    EXPECT_FALSE(Singleton<Plain>::IsHas());
    Singleton<Plain>::CreateInstance();
    Plain* first = Singleton<Plain>::Instance();
    ASSERT_NE(first, nullptr);
    // The 9 marks this instance: it must survive the second CreateInstance, while the default 3
    // after a release proves that a new object was made.
    first->value = 9;
    Singleton<Plain>::CreateInstance();
    EXPECT_EQ(Singleton<Plain>::Instance(), first);
    EXPECT_EQ(Singleton<Plain>::Instance()->value, 9);
    Singleton<Plain>::ReleaseInstance();
    EXPECT_FALSE(Singleton<Plain>::IsHas());
    EXPECT_EQ(Singleton<Plain>::Instance(), nullptr);
    Singleton<Plain>::CreateInstance();
    EXPECT_EQ(Singleton<Plain>::Instance()->value, 3);
    Singleton<Plain>::ReleaseInstance();

    Singleton<Counted>::CreateInstance();
    rt::Ref<Counted> kept = Singleton<Counted>::Shared();
    Singleton<Counted>::ReleaseInstance();
    EXPECT_EQ(kept->value, 4);  // a holder keeps the dropped instance alive
    EXPECT_EQ(Singleton<Counted>::Instance(), nullptr);
}

TEST(StaticRef, CreatesByArgumentTypes) {
    const rt::Type* leaf = LeafType();
    EXPECT_EQ(StaticRef::Create(leaf).GetType(), leaf);
    // An empty argument array selects the default constructor, just as leaving the arguments out
    // does.
    EXPECT_EQ(StaticRef::Create(leaf, StaticRef::Empty).GetType(), leaf);
    const rt::Object args[] = {rt::Object(3), rt::Object("b")};
    rt::Object made = StaticRef::Create(leaf, args);
    EXPECT_EQ(made.As<rt::Ref<Leaf>>()->b, "b");
    // Argument types must match the constructor exactly: a 64-bit 3 is not narrowed to the int
    // parameter, so no constructor is found.
    const rt::Object wrong[] = {rt::Object(int64_t(3)), rt::Object("b")};
    EXPECT_THROW(StaticRef::Create(leaf, wrong), rt::MissingMemberException);
    // A null argument has no type to match a parameter with, so it fails differently from a wrong
    // type, even though the other argument fits.
    const rt::Object withNull[] = {rt::Object(3), rt::Object()};
    EXPECT_THROW(StaticRef::Create(leaf, withNull), rt::NullReferenceException);
}

TEST(StaticRef, ReadsMembersUpTheBaseChain) {
    testsupport::LogCapture log;
    const rt::Type* leaf = LeafType();
    rt::Object obj = StaticRef::Create(leaf, std::vector<rt::Object>{rt::Object(6), rt::Object("z")});
    // One lookup per row: field chooses between GetField and GetProperty, and an empty target asks
    // for a static member. A null error means that nothing may be logged; otherwise the result is
    // empty and the message appears once. With a set to 6, Twice gives 12.
    struct Case {
        const char* name;
        bool field;
        rt::Object target;
        rt::Object expected;
        const char* error;
    } cases[] = {
        {"x", true, {}, rt::Object(11), nullptr},  // non-public static on the base
        {"y", true, obj, rt::Object(5), nullptr},
        {"a", true, obj, rt::Object(6), nullptr},
        {"a", true, {}, {}, "type:Host.Leaf field:a not find!"},  // instance field asked as static
        {"x", true, obj, {}, "type:Host.Leaf field:x not find!"},
        {"Twice", false, obj, rt::Object(12), nullptr},
        {"Static", false, {}, rt::Object(8), nullptr},
        {"Twice", false, {}, {}, "type:Host.Leaf Property:Twice not find!"},
    };
    for (auto& c : cases) {
        log.Clear();
        rt::Object v = c.field ? StaticRef::GetField(leaf, c.name, c.target) : StaticRef::GetProperty(leaf, c.name, c.target);
        EXPECT_TRUE(v.Equals(c.expected)) << c.name << " gave " << v.ToString();
        if (c.error) {
            EXPECT_EQ(log.Errors(c.error), 1u) << c.name;
        } else {
            EXPECT_EQ(log.count(), 0u) << c.name;
        }
    }
}

TEST(StaticRef, InvokesStaticMethodsAndLogsFailures) {
    testsupport::LogCapture log;
    const rt::Type* leaf = LeafType();
    // The counter is static and keeps its value for the whole process, so it is reset before the
    // exact count below.
    Leaf::touched = 0;
    StaticRef::InvokeMethod(leaf, "Touch");
    EXPECT_EQ(Leaf::touched, 1);
    // An unknown method name is ignored without a log entry, whereas the field and property
    // getters log an error for a missing member.
    StaticRef::InvokeMethod(leaf, "Nothing");
    StaticRef::InvokeMethod(leaf, "Twice");  // an instance member is not a static method
    EXPECT_EQ(log.count(), 0u);
    // Boom is declared on Root and found through Leaf. Its exception does not reach the caller: it
    // becomes one error line, with the short type name rather than "Host.Leaf", and one exception
    // entry.
    StaticRef::InvokeMethod(leaf, "Boom");
    EXPECT_EQ(log.Errors("StaticRef.InvokeMethod type:Leaf name:Boom"), 1u);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "boom"), 1u);
}

}  // namespace
