/*
 * Exercises the run-time type registry: finding types by name, reading and calling their members,
 * boxing values and building containers from descriptors. The tests share one process-wide
 * registry, and they call Module(), directly or through T(), before they look up a "Tests." type.
 * Values go into calls and fields as rt::Object boxes and come back out through As, so a wrong
 * type shows up as an exception at that border. The framework types near the end take another
 * path: a registration block fills their module and starts a thread that asks for one of them
 * meanwhile, and the last test joins that thread and reads its verdict.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "TestTypes.h"
#include "Watchdog.h"
#include "runtime/Delegate.h"

namespace {

using namespace rttest;

// Calls Module() ahead of the lookup, so a test can start with T() and needs no set-up of its own.
// An unknown name is recorded as a failure, but null is still returned and the test goes on;
// ASSERT_NE would not compile here, as it returns without a value.
const rt::Type* T(std::string_view name) {
    Module();
    const rt::Type* t = rt::Registry::Instance().FindType(name);
    EXPECT_NE(t, nullptr) << name;
    return t;
}

// Keeps the order of the input, so comparing the result checks the order of the fields as well as
// their presence.
std::vector<std::string> Names(const std::vector<const rt::FieldInfo*>& fields) {
    std::vector<std::string> out;
    for (auto* f : fields) out.push_back(f->Name());
    return out;
}

// Takes descriptors obtained from C++ types and from the registry's builders, checks their three
// names, then looks the full name up again. A nested type is joined to its outer type by "+" and
// shares its namespace; a generic type's short name drops the bracketed arguments.
TEST(TypeRegistry, NamesRoundTripThroughLookup) {
    Module();
    auto& reg = rt::Registry::Instance();
    const rt::Type* i32 = rt::TypeOf<int>();
    struct Case {
        const rt::Type* type;
        const char* full;
        const char* name;
        const char* ns;
    } cases[] = {
        {i32, "System.Int32", "Int32", "System"},
        {rt::TypeOf<std::string>(), "System.String", "String", "System"},
        {rt::TypeOf<rt::Ref<Derived>>(), "Tests.Derived", "Derived", "Tests"},
        {rt::TypeOf<Derived::Inner>(), "Tests.Derived+Inner", "Inner", "Tests"},
        {reg.ArrayOf(i32), "System.Int32[]", "Int32[]", "System"},
        {reg.ListOf(i32), "System.Collections.Generic.List`1[[System.Int32, mscorlib]]", "List`1",
         "System.Collections.Generic"},
        {reg.DictionaryOf(rt::TypeOf<std::string>(), i32),
         "System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[System.Int32, mscorlib]]",
         "Dictionary`2", "System.Collections.Generic"},
        {reg.ListOf(reg.ArrayOf(rt::TypeOf<rt::Ref<Derived>>())),
         "System.Collections.Generic.List`1[[Tests.Derived[], mscorlib]]", "List`1", "System.Collections.Generic"},
    };
    for (auto& c : cases) {
        ASSERT_NE(c.type, nullptr) << c.full;
        EXPECT_EQ(c.type->FullName(), c.full);
        EXPECT_EQ(c.type->Name(), c.name);
        EXPECT_EQ(c.type->Namespace(), c.ns);
        // Compares addresses, not names: a constructed type such as List of Int32 must be one
        // descriptor however it is reached, because other code tests type identity by pointer.
        EXPECT_EQ(reg.FindType(c.full), c.type) << c.full;
    }
    EXPECT_EQ(rt::TypeOf<Derived::Inner>()->DeclaringType(), rt::TypeOf<rt::Ref<Derived>>());
    EXPECT_EQ(reg.FindType("Tests.Missing"), nullptr);
    // An unknown argument makes the whole generic name unknown, and a name whose brackets do not
    // close gives null as well, without an exception.
    EXPECT_EQ(reg.FindType("System.Collections.Generic.List`1[[Tests.Missing, X]]"), nullptr);
    EXPECT_EQ(reg.FindType("System.Collections.Generic.List`1[[System.Int32"), nullptr);
    // Names from stored data: deep nesting is refused, not followed.
    std::string deep = "System.Int32";
    // Appends 100000 pairs to the 12 characters of "System.Int32", giving a name of 200012
    // characters. A parser that recursed once per pair could run out of stack here.
    for (int i = 0; i < 100000; ++i) deep += "[]";
    EXPECT_EQ(reg.FindType(deep), nullptr);
    // The limit on depth must still leave room for ordinary nesting, such as an array of arrays.
    EXPECT_EQ(reg.FindType("System.Int32[][]"), reg.ArrayOf(reg.ArrayOf(i32)));
}

// Pins down the less obvious answers: an interface also counts as abstract, an array of values is
// itself no value type, and List`1 without arguments is generic just like List of int.
TEST(TypeRegistry, PredicatesAndBaseChain) {
    auto& reg = rt::Registry::Instance();
    struct Case {
        const rt::Type* type;
        bool abstract, interface, isEnum, array, generic, value;
    } cases[] = {
        {T("Tests.Derived"), false, false, false, false, false, false},
        {T("Tests.IGreeter"), true, true, false, false, false, false},
        {T("Tests.Color"), false, false, true, false, false, true},
        {T("Tests.Vec3"), false, false, false, false, false, true},
        {T("System.Int32[]"), false, false, false, true, false, false},
        {reg.ListOf(rt::TypeOf<int>()), false, false, false, false, true, false},
        {T("System.Collections.Generic.List`1"), false, false, false, false, true, false},
        {T("System.Attribute"), true, false, false, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.type->FullName());
        EXPECT_EQ(c.type->IsAbstract(), c.abstract);
        EXPECT_EQ(c.type->IsInterface(), c.interface);
        EXPECT_EQ(c.type->IsEnum(), c.isEnum);
        EXPECT_EQ(c.type->IsArray(), c.array);
        EXPECT_EQ(c.type->IsGenericType(), c.generic);
        EXPECT_EQ(c.type->IsValueType(), c.value);
    }
    const rt::Type* derived = T("Tests.Derived");
    EXPECT_EQ(derived->BaseType(), T("Tests.Base"));
    // Takes two steps up from Derived, so the chain must pass through Base and must not jump
    // straight to the root.
    EXPECT_EQ(derived->BaseType()->BaseType(), T("System.Object"));
    EXPECT_EQ(T("Tests.Color")->BaseType(), T("System.Enum"));
    EXPECT_TRUE(derived->IsSubclassOf(T("Tests.Base")));
    EXPECT_TRUE(T("Tests.IGreeter")->IsAssignableFrom(derived));
    // Assignability runs one way: a Derived fits where a Base or an IGreeter is wanted, but a Base
    // does not fit where a Derived is wanted.
    EXPECT_FALSE(derived->IsAssignableFrom(T("Tests.Base")));
    EXPECT_TRUE(reg.ListOf(rt::TypeOf<int>())->Interfaces().size() == 1);
    EXPECT_TRUE(T("System.Collections.IList")->IsAssignableFrom(T("System.Int32[]")));
}

// Derived's own fields come first and baseValue from the base follows them. Changing this order
// breaks the comparison even when the same fields are present.
TEST(TypeRegistry, FieldsComeInDeclarationOrderApartFromProperties) {
    const rt::Type* derived = T("Tests.Derived");
    EXPECT_EQ(Names(derived->GetFields()),
              (std::vector<std::string>{"own", "name", "pos", "color", "numbers", "baseValue", "secret"}));
    // The static field counter is left out of the plain list above; passing true adds it at the
    // end.
    EXPECT_EQ(Names(derived->GetFields(true)).back(), "counter");
    const rt::FieldInfo* own = derived->GetField("own");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->FieldType(), rt::TypeOf<int>());
    EXPECT_EQ(own->GetCustomAttribute(T("Tests.Tag")).As<rt::Ref<Tag>>()->value, "field");
    // Lookup by name also finds a field that is not public, so a caller who cares has to ask
    // IsPublic().
    EXPECT_FALSE(derived->GetField("secret")->IsPublic());
    EXPECT_EQ(derived->GetField("numbers")->FieldType(), rt::Registry::Instance().ListOf(rt::TypeOf<int>()));
    // A name is a field or a property, never both.
    EXPECT_EQ(derived->GetProperty("own"), nullptr);
    EXPECT_EQ(derived->GetField("Level"), nullptr);
    EXPECT_NE(derived->GetProperty("Level"), nullptr);
}

// Passing false reads what the type itself declares, and passing true adds what the bases hand
// down, subject to the usage rules of the attribute's class.
TEST(TypeRegistry, InheritedAttributesFollowUsage) {
    const rt::Type* derived = T("Tests.Derived");
    const rt::Type* tag = T("Tests.Tag");
    auto declared = derived->GetCustomAttributes(false);
    ASSERT_EQ(declared.size(), 1u);
    EXPECT_EQ(declared[0].As<rt::Ref<Tag>>()->value, "derived");
    // Sticky comes from the base; Local does not inherit; Tag allows one, the nearest.
    auto all = derived->GetCustomAttributes(true);
    ASSERT_EQ(all.size(), 2u);
    // The type's own attributes come before inherited ones, so the Sticky taken from the base is
    // second.
    EXPECT_EQ(all[1].GetType(), T("Tests.Sticky"));
    EXPECT_TRUE(derived->IsDefined(T("Tests.Sticky"), true));
    EXPECT_FALSE(derived->IsDefined(T("Tests.Sticky"), false));
    EXPECT_FALSE(derived->IsDefined(T("Tests.Local"), true));
    EXPECT_FALSE(derived->IsDefined(T("Tests.LocalChild"), true));  // an attribute class inherits its usage
    // Shows that Local is really present on Base, so the earlier false for Derived comes from the
    // inheritance rule and not from a missing attribute.
    EXPECT_TRUE(T("Tests.Base")->IsDefined(T("Tests.Local"), false));
    EXPECT_EQ(derived->GetCustomAttribute(tag, true).As<rt::Ref<Tag>>()->value, "derived");
    // Asking for a base attribute class matches attributes derived from it; otherwise this would
    // be false, since Derived carries Tag and Sticky.
    EXPECT_TRUE(derived->IsDefined(T("System.Attribute"), true));
}

// Uses one boxed Derived throughout, so later lines depend on the field values set by earlier
// ones.
TEST(TypeRegistry, CallsByNameResolveThroughBasesAndInterfaces) {
    const rt::Type* derived = T("Tests.Derived");
    rt::Object obj = derived->CreateInstance();
    ASSERT_EQ(obj.GetType(), derived);

    // Overloads: the first declared wins whatever the arguments.
    EXPECT_EQ(derived->GetMethods("Show").size(), 2u);
    const rt::MethodInfo* show = derived->GetMethod("Show");
    EXPECT_TRUE(show->Parameters().empty());
    EXPECT_EQ(show->Call(obj).As<int>(), 0);
    // The argument count does not fit the first overload, and the call raises instead of moving on
    // to the second.
    EXPECT_THROW(show->Call(obj, 5), rt::ArgumentException);

    // Base member on a derived object; interface member past the first base.
    EXPECT_EQ(derived->GetMethod("Sum4")->Call(obj, 1, 2, 3, 4).As<int>(), 11);
    // Static methods take an empty target. Join10 also mixes argument types: 1 to 9 add up to 45,
    // and the text "!" is appended.
    EXPECT_EQ(derived->GetMethod("Length")->Call({}, "abcd").As<size_t>(), 4u);
    EXPECT_EQ(derived->GetMethod("Join10")->Call({}, 1, 2, 3, 4, 5, 6, 7, 8, 9, "!").As<std::string>(), "45!");
    EXPECT_EQ(derived->GetMethod("Greet")->Call(obj).As<std::string>(), "hi d");
    // The method comes from the interface's descriptor while the box holds a Derived, so the call
    // has to convert the object's address to its IGreeter part.
    EXPECT_EQ(T("Tests.IGreeter")->GetMethod("Greet")->Call(obj).As<std::string>(), "hi d");

    derived->GetField("name")->SetValue(obj, rt::Object("zed"));
    derived->GetField("baseValue")->SetValue(obj, rt::Object(5));
    // With baseValue now 5 and the argument 1 the result is 6, which shows that SetValue wrote to
    // the object itself and not to a copy.
    EXPECT_EQ(derived->GetMethod("Sum1")->Call(obj, 1).As<int>(), 6);
    EXPECT_EQ(obj.As<rt::Ref<Derived>>()->Greet(), "hi zed");
    derived->GetField("pos")->SetValue(obj, rt::Object(Vec3{1, 2, 3}));
    EXPECT_EQ(derived->GetField("pos")->GetValue(obj).As<Vec3>(), (Vec3{1, 2, 3}));
    derived->GetField("color")->SetValue(obj, rt::Object());  // null stores the default
    EXPECT_EQ(obj.As<rt::Ref<Derived>>()->color, Color{});

    const rt::PropertyInfo* level = derived->GetProperty("Level");
    level->SetValue(obj, rt::Object(20));
    EXPECT_EQ(level->GetValue(obj).As<int>(), 20);

    // A static field ignores the need for a target and writes straight to Base::counter. The value
    // 9 outlasts this test, so other tests must not count on the starting value.
    const rt::FieldInfo* counter = derived->GetField("counter");
    counter->SetValue({}, rt::Object(9));
    EXPECT_EQ(Base::counter, 9);
    EXPECT_EQ(counter->GetValue({}).As<int>(), 9);

    // Constructors by exact parameter types.
    const rt::Type* params[] = {rt::TypeOf<int>(), rt::TypeOf<std::string>()};
    const rt::ConstructorInfo* ctor = derived->GetConstructor(params);
    ASSERT_NE(ctor, nullptr);
    const rt::Object args[] = {rt::Object(4), rt::Object("four")};
    rt::Object made = ctor->Invoke(args);
    EXPECT_EQ(made.As<rt::Ref<Derived>>()->Greet(), "hi four");
    // A span of length 1 over the same array asks for the constructor that takes a single int, so
    // the span's length takes part in the match.
    EXPECT_EQ(derived->GetConstructor(std::span<const rt::Type* const>(params, 1))->Parameters().size(), 1u);
    // An interface cannot be created; the result is a null object and not an exception.
    EXPECT_EQ(T("Tests.IGreeter")->CreateInstance(), nullptr);
}

// Each kind of failure has its own exception: an argument of the wrong type, a null target, a
// target of an unrelated type, and a value that does not fit a field. Callers can tell them apart
// by type.
TEST(TypeRegistry, CallFailuresRaiseForTheCaller) {
    const rt::Type* derived = T("Tests.Derived");
    rt::Object obj = derived->CreateInstance();
    EXPECT_THROW(derived->GetMethod("Sum1")->Call(obj, "x"), rt::InvalidCastException);
    EXPECT_THROW(derived->GetMethod("Sum1")->Call(rt::Object(), 1), rt::NullReferenceException);
    EXPECT_THROW(derived->GetMethod("Sum1")->Call(rt::Object(3), 1), rt::ArgumentException);
    // An exception thrown by the called method arrives unwrapped, with its own C++ type.
    EXPECT_THROW(derived->GetMethod("Fail")->Call(obj), std::runtime_error);
    // The double 1.5 is not cut down to 1 to fit the int field; the types must agree.
    EXPECT_THROW(derived->GetField("own")->SetValue(obj, rt::Object(1.5)), rt::InvalidCastException);
}

// Covers equality, hashing, copying and text of boxed values. Equality needs the same boxed type
// for numbers, follows identity for handles, and goes field by field for registered structs.
TEST(TypeRegistry, ObjectsCompareAndPrint) {
    Module();
    auto d1 = rt::New<Derived>(), d2 = rt::New<Derived>();
    rt::Ref<Base> asBase = d1;
    auto plain = rt::MakeRef<Derived>();  // knows no run-time type: boxes as its handle's type
    struct Eq {
        rt::Object a, b;
        bool equal;
    } eqs[] = {
        {rt::Object(5), rt::Object(5), true},
        {rt::Object(5), rt::Object(int64_t(5)), false},
        {rt::Object(std::nan("")), rt::Object(std::nan("")), true},
        {rt::Object(0.0), rt::Object(-0.0), true},
        {rt::Object("ab"), rt::Object(std::string("ab")), true},
        {rt::Object(Vec3{1, 2, 3}), rt::Object(Vec3{1, 2, 3}), true},
        {rt::Object(Vec3{1, 2, 3}), rt::Object(Vec3{1, 2, 4}), false},
        {rt::Object(Big{"x", {}}), rt::Object(Big{"x", {1}}), true},  // compared by registered fields
        {rt::Object(d1), rt::Object(asBase), true},
        {rt::Object(d1), rt::Object(d2), false},
        {rt::Object(rt::Ref<Base>(plain)), rt::Object(plain), true},  // one object, whatever its box says
        {rt::Object(Color::Red), rt::Object(Color::Red), true},
        {rt::Object(), rt::Object(), true},
        {rt::Object(), rt::Object(0), false},
    };
    for (auto& e : eqs) {
        EXPECT_EQ(e.a.Equals(e.b), e.equal) << e.a.ToString() << " vs " << e.b.ToString();
        // Equal boxes must share a hash or they would be lost as dictionary keys. This matters for
        // 0.0 and -0.0, whose bits differ. Unequal boxes may collide, so nothing is checked for
        // them.
        if (e.equal) {
            EXPECT_EQ(e.a.Hash(), e.b.Hash());
        }
    }
    EXPECT_EQ(rt::Object(asBase).GetType(), T("Tests.Derived"));  // boxing keeps the run-time type

    // Copies of a boxed value are separate values, inline or on the heap.
    rt::Object big(Big{"one", {}}), bigCopy = big;
    // SetValue changes the value stored inside the box it is given. If the two boxes shared
    // storage, the text in the first would change too.
    T("Tests.Big")->GetField("text")->SetValue(bigCopy, rt::Object("two"));
    EXPECT_EQ(big.As<Big>().text, "one");
    EXPECT_EQ(bigCopy.As<Big>().text, "two");
    rt::Object vec(Vec3{1, 2, 3}), vecCopy = vec;
    T("Tests.Vec3")->GetField("x")->SetValue(vecCopy, rt::Object(9.0f));
    EXPECT_EQ(vec.As<Vec3>().x, 1.0f);
    EXPECT_EQ(vecCopy.As<Vec3>().x, 9.0f);

    const rt::Type* color = T("Tests.Color");
    // Pairs a boxed value with a format and the expected text. For the flags enum, 3 is Red (1)
    // plus Green (2) and prints both names, while 8 matches no name and prints as digits.
    struct Text {
        rt::Object value;
        const char* format;
        const char* text;
    } texts[] = {
        {rt::Object(3.5f), "{0}", "3.5"},
        {rt::Object(true), "{0}", "True"},
        {rt::Object(Color::Red), "{0}", "Red"},
        {color->EnumValue(3), "{0}", "Red, Green"},
        {color->EnumValue(8), "{0}", "8"},
        {color->EnumValue(3), "{0:D}", "3"},
        {rt::Object(Mode(5)), "{0}", "5"},
        {rt::Object(d1), "{0}", "Derived(7)"},
        {rt::Object(Vec3{}), "{0}", "Tests.Vec3"},
        {rt::Object(), "[{0}]", "[]"},
        {rt::Object(u'\u00e9'), "{0}", "\xc3\xa9"},
        {rt::Object(char16_t(0xD800)), "{0}", "\xef\xbf\xbd"},  // a lone surrogate is no text
    };
    for (auto& t : texts) EXPECT_EQ(rt::Format(t.format, t.value), t.text);
    // Format items reach the number inside the box.
    EXPECT_EQ(rt::Format("{0:X2}", rt::Object(255)), rt::Format("{0:X2}", 255));
    // Both sides go through Format, so this checks that boxing makes no difference to the text,
    // not what the text is.
    EXPECT_EQ(rt::Format("{0:F2}", rt::Object(1.5f)), rt::Format("{0:F2}", 1.5f));
}

// Names in a list are combined as bits: "Red, Blue" is 1 | 4 = 5. Outer spaces and a sign are
// accepted, but empty text, a trailing comma or digits followed by letters are refused.
TEST(TypeRegistry, EnumsParseNamesListsAndNumbers) {
    const rt::EnumInfo* info = T("Tests.Color")->Enum();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsFlags());
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
        bool ignoreCase;
    } cases[] = {
        {"Red", true, 1, false},      {"Red, Blue", true, 5, false}, {" Green ", true, 2, false},
        {"4", true, 4, false},        {"-1", true, -1, false},       {"+2", true, 2, false},
        {"red", false, 0, false},     {"red", true, 1, true},        {"Purple", false, 0, false},
        {"", false, 0, false},        {"Red,", false, 0, false},     {"12a", false, 0, false},
    };
    for (auto& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(info->TryParse(c.text, v, c.ignoreCase), c.ok) << c.text;
        // The output is compared only after success, so callers get no promise here about its
        // value after a failed parse.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_THROW(info->Parse("Purple"), rt::ArgumentException);
    // 257 is 0x101, and its low byte is 1.
    EXPECT_EQ(T("Tests.Mode")->EnumValue(257).As<Mode>(), Mode(1));  // cut to the underlying byte
    EXPECT_EQ(T("Tests.Mode")->Enum()->ToText(0), "Off");
}

// Reaches the same container through its untyped interface, its raw form and its typed handle, and
// expects a change made through one to be seen through the others.
TEST(TypeRegistry, GenericContainersFromDescriptors) {
    auto& reg = rt::Registry::Instance();
    rt::Object list = reg.FindType("System.Collections.Generic.List`1[[System.Int32, mscorlib]]")->CreateInstance();
    // The address is asked for by the IList type, because the cast that follows relies on the
    // pointer being exactly that part of the list.
    auto* ilist = static_cast<rt::IList*>(list.Address(T("System.Collections.IList")));
    ASSERT_NE(ilist, nullptr);
    auto raw = list.As<rt::ListOf<int>>();
    raw.Raw()->Add(rt::Object(1));
    raw.Add(2);
    // The element type must match exactly: an int64_t is refused even though 3 would fit, and null
    // is refused because int has no null.
    EXPECT_THROW(raw.Raw()->Add(rt::Object(int64_t(3))), rt::ArgumentException);
    EXPECT_THROW(raw.Raw()->Add(rt::Object()), rt::ArgumentException);
    EXPECT_EQ(ilist->Count(), 2u);
    EXPECT_EQ(ilist->Get(1).As<int>(), 2);
    // The list holds two items, so index 2 is the first one past the end.
    EXPECT_THROW(ilist->Get(2), rt::IndexOutOfRangeException);

    // A registered field of type List<int> takes a list made from the descriptor.
    rt::Object obj = T("Tests.Derived")->CreateInstance();
    T("Tests.Derived")->GetField("numbers")->SetValue(obj, list);
    EXPECT_EQ(obj.As<rt::Ref<Derived>>()->numbers[0], 1);
    // A default ListOf handle refers to no list at all, which differs from an empty list made by
    // New().
    EXPECT_THROW(rt::ListOf<int>()[0], rt::NullReferenceException);
    EXPECT_THROW(T("Tests.Derived")->GetField("numbers")->SetValue(obj, rt::Object(rt::ListOf<float>::New())),
                 rt::InvalidCastException);

    const rt::Type* dictType = reg.DictionaryOf(rt::TypeOf<std::string>(), rt::TypeOf<int>());
    rt::Object dictObj = dictType->CreateInstance();
    auto dict = dictObj.As<rt::DictionaryOf<std::string, int>>();
    dict.Raw()->Set(rt::Object("b"), rt::Object(2));
    dict.Raw()->Set(rt::Object("a"), rt::Object(1));
    // Replaces the value under "b" and leaves its place alone, so "b" is still entry 0 below.
    dict.Set("b", 3);
    // Add refuses a key that exists, whereas Set overwrites it. The count of 2 afterwards shows
    // that neither refused call left an entry behind.
    EXPECT_THROW(dict.Raw()->Add(rt::Object("a"), rt::Object(9)), rt::ArgumentException);
    EXPECT_THROW(dict.Raw()->Set(rt::Object(), rt::Object(9)), rt::ArgumentException);
    ASSERT_EQ(dict.Count(), 2u);
    EXPECT_EQ(dict.Raw()->At(0).key.As<std::string>(), "b");  // insertion order
    EXPECT_EQ(dict["b"], 3);
    EXPECT_TRUE(dict.Raw()->Remove(rt::Object("b")));
    // Removing "b" moves "a" to entry 0, and the lookup by key after it checks that the index
    // followed the move.
    EXPECT_EQ(dict.Raw()->At(0).key.As<std::string>(), "a");
    EXPECT_EQ(dict["a"], 1);

    auto array = rt::Array::New(reg.FindType("System.Int32[]")->ElementType(), 3);
    EXPECT_EQ(array->Get(2).As<int>(), 0);  // value elements start at zero
    array->Set(0, rt::Object(7));
    EXPECT_EQ(rt::Object(array).GetType()->FullName(), "System.Int32[]");
    // An array type can be created without a length and then gives an array of zero elements.
    EXPECT_EQ(reg.FindType("System.Int32[]")->CreateInstance().As<rt::ArrayOf<int>>().Count(), 0u);
}

// An external object is not owned by its box: the box keeps an address with an id, and the owner's
// live table decides whether the object still exists.
TEST(TypeRegistry, ExternalObjectsReadAsNullOnceGone) {
    Module();
    Engineish e;
    e.id = 42;
    Owner().live = {{&e, 42}};
    const rt::Type* type = rt::TypeOf<Engineish>();
    EXPECT_EQ(type, T("Tests.Engineish"));
    rt::Object o = rt::Object::FromExternal(type, &e, 42);
    // Two boxes made separately for the same address and id must compare equal.
    rt::Object same = rt::Object::FromExternal(type, &e, 42);
    EXPECT_FALSE(o.IsNull());
    EXPECT_EQ(o, same);
    type->GetField("hits")->SetValue(o, rt::Object(3));
    EXPECT_EQ(e.hits, 3);
    // Only the table entry goes; e itself is still in scope. The existing box turns null at once,
    // so liveness is looked up when asked and not stored at boxing time.
    Owner().live.clear();
    EXPECT_TRUE(o.IsNull());
    EXPECT_EQ(o, rt::Object());
    EXPECT_EQ(o.ToString(), "null");
    // Reading a field of a vanished object raises, so the stale address is not followed.
    EXPECT_THROW(type->GetField("hits")->GetValue(o), rt::NullReferenceException);
}

// A bound delegate keeps its target, so the call passes only the argument: 2 plus the starting
// baseValue of 1 gives 3.
TEST(TypeRegistry, DelegatesDescribeTheirTargetAndMethod) {
    const rt::Type* derived = T("Tests.Derived");
    rt::Object obj = derived->CreateInstance();
    auto bound = rt::Delegate::Bind(derived->GetMethod("Sum1"), obj);
    EXPECT_EQ(bound->Call(2).As<int>(), 3);
    // The method is named after Base, which declares it, although it was looked up through
    // Derived.
    EXPECT_EQ(bound->Describe(), "method target:type:Derived value:Derived(7) Base.Sum1");
    // A delegate made from a plain function has no target; the two texts serve for its description
    // only, and the function returns how many arguments it received.
    auto fn = rt::Delegate::FromFunction([](std::span<const rt::Object> a) { return rt::Object(int(a.size())); },
                                         "Panel", "OnClick");
    EXPECT_EQ(fn->Call(1, 2).As<int>(), 2);
    EXPECT_EQ(fn->Describe(), "method target:null Panel.OnClick");
    EXPECT_EQ(rt::Object(fn).GetType()->FullName(), "System.MulticastDelegate");
    EXPECT_EQ(rt::Object(fn).GetType()->BaseType()->FullName(), "System.Delegate");
}

// Registered by the refused module below and nowhere else here, so it must end up with no
// descriptor.
struct Refused {
    int v = 0;
};

TEST(TypeRegistry, ARefusedModuleLeavesNoTypeBehind) {
    // A module that fails to seal is dropped with its types: C++ types it
    // registered name no type, or again the one they had before.
    Module();
    auto& reg = rt::Registry::Instance();
    rt::ModuleBuilder m("RefusedTests");
    rt::Class<Refused>(m, "Tests.Refused").Field("v", &Refused::v);
    rt::Class<Vec3>(m, "Tests.VecAgain");
    // Vec3 and Big already belong to another module, so refusing this one has to restore their
    // earlier descriptors, not just clear the new ones.
    rt::Class<Big>(m, "Tests.VecAgain");  // twice: the module is refused
    auto r = reg.Add(std::move(m));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error.find("type registered twice: Tests.VecAgain"), std::string::npos) << r.error;
    EXPECT_EQ(rt::TypeOf<Refused>(), nullptr);
    EXPECT_EQ(rt::TypeOf<Vec3>(), T("Tests.Vec3"));
    EXPECT_EQ(rt::TypeOf<Big>(), T("Tests.Big"));
    EXPECT_EQ(rt::Object(Vec3{1, 2, 3}).GetType()->FullName(), "Tests.Vec3");
    // Without a descriptor a value cannot be boxed, and trying to do so raises instead of giving a
    // box of unknown type.
    EXPECT_THROW(rt::Object(Refused{}), rt::InvalidCastException);
}

// Creates objects, sets fields, calls methods, and looks up and builds generic types from several
// threads, with no lock on the test's side.
TEST(TypeRegistry, ReadsFromFourThreadsAfterRegistration) {
    Module();
    auto& reg = rt::Registry::Instance();
    std::atomic<int> failures{0};
    // The seeds are 0, 1000, 2000 and 3000 and i stays below 500, so the written values never
    // overlap between threads. A value leaking from another thread's object would therefore be
    // noticed.
    auto work = [&](int seed) {
        for (int i = 0; i < 500; ++i) {
            const rt::Type* t = reg.FindType("Tests.Derived");
            rt::Object o = t->CreateInstance();
            t->GetField("own")->SetValue(o, rt::Object(seed + i));
            int sum = t->GetMethod("Sum4")->Call(o, 1, 2, 3, 4).As<int>();
            rt::Object list = reg.FindType("System.Collections.Generic.List`1[[System.Int32, mscorlib]]")->CreateInstance();
            list.As<rt::ListOf<int>>().Add(i);
            int64_t v = 0;
            bool parsed = T("Tests.Color")->Enum()->TryParse("Red, Blue", v);
            if (t->GetField("own")->GetValue(o).As<int>() != seed + i || sum != 11 || !parsed || v != 5 ||
                list.As<rt::ListOf<int>>()[0] != i || reg.ListOf(reg.ArrayOf(rt::TypeOf<int>())) == nullptr)
                ++failures;
        }
    };
    // Declared before the threads so that it covers them from the first start to the last join.
    testsupport::Watchdog watchdog(std::chrono::seconds(60), "registry reads on four threads");
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) threads.emplace_back(work, k * 1000);
    // The threads use failures and reg by reference, so they must be finished before the count is
    // read and the locals go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace

namespace frameworkprobe {

// Derives from rt::Instance, so its descriptor is found through the handle type rt::Ref<Probe>.
class Probe : public rt::Instance {
public:
    static int Answer() { return 42; }
};
struct Tools {
    static int Twice(int v) { return v * 2; }
};

}  // namespace frameworkprobe

namespace frameworkprobe {
// Another thread asks for a framework type while the framework module is
// being built: it must wait for the finished type, not see it half made.
std::atomic<int> earlyRead{0};  // 1: the type was complete, 2: it was not
// A function-local static exists from its first use, whatever the order in which static objects
// are set up. Its destructor joins the thread, because destroying a joinable std::thread ends the
// program; this covers a run in which the test that joins it is filtered out.
std::thread& EarlyReader() {
    struct Joined {
        std::thread thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    };
    static Joined reader;
    return reader.thread;
}
}  // namespace frameworkprobe

DURU_REGISTER_TYPES(RegisterFrameworkProbe) {
    rt::Class<frameworkprobe::Probe>(m, "BF.Probe").StaticMethod("Answer", &frameworkprobe::Probe::Answer);
    rt::Class<frameworkprobe::Tools>(m, "BF.Tools").Static().StaticMethod("Twice", &frameworkprobe::Tools::Twice);
    // Assigning over a std::thread that is still joinable ends the program, so this relies on the
    // block running once.
    frameworkprobe::EarlyReader() = std::thread([] {
        const rt::Type* t = rt::TypeOf<rt::Ref<frameworkprobe::Probe>>();
        // Checks for null first, then for a method, since a half-built type could already be found
        // by name but still lack its members.
        frameworkprobe::earlyRead = t && t->GetMethod("Answer") ? 1 : 2;
    });
    // Holds the block open so that the reader has time to ask for the type while the module is
    // unfinished. It makes the overlap likely, not certain; a late reader still sees a complete
    // type.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

namespace {

TEST(TypeRegistry, FrameworkTypesFormModuleDuruRodev) {
    auto& reg = rt::Registry::Instance();
    const rt::Module& framework = reg.Framework();
    EXPECT_EQ(framework.Name(), "DuruRodev");
    EXPECT_EQ(reg.FindModule("DuruRodev"), &framework);
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    const rt::Type* probe = framework.FindType("BF.Probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(rt::TypeOf<rt::Ref<frameworkprobe::Probe>>(), probe);
    EXPECT_EQ(probe->GetMethod("Answer")->Call({}).As<int>(), 42);
    const rt::Type* tools = framework.FindType("BF.Tools");
    // A type registered as Static reports itself abstract and not a value type, although Tools is
    // a plain struct, and creating one gives null.
    EXPECT_TRUE(tools->IsAbstract());
    EXPECT_FALSE(tools->IsValueType());
    EXPECT_EQ(tools->CreateInstance(), nullptr);
    EXPECT_EQ(tools->GetMethod("Twice")->Call({}, 4).As<int>(), 8);
    EXPECT_EQ(reg.Modules().front(), &reg.Core());
    EXPECT_EQ(reg.Core().Name(), "mscorlib");
    // The reader started while the module was built; it is joined on the first run.
    if (frameworkprobe::EarlyReader().joinable()) frameworkprobe::EarlyReader().join();
    // A result of 0 would mean that the reader had stored nothing, which is why the join has to
    // come before this load.
    EXPECT_EQ(frameworkprobe::earlyRead.load(), 1);
}

}  // namespace
