/*
 * Tests the list, dictionary and array types that the registry makes for given element types,
 * through both the typed handles and the untyped interfaces. The first tests cover construction by
 * reflection, checked access from a boxed object, and many threads asking for the same new types
 * at once. The later ones check that arrays of primitives lie in contiguous memory, that their
 * bounds and element types are enforced, and which element types are stored boxed instead. Type
 * identity is compared by pointer throughout, since the registry must hand out one type object per
 * combination.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestTypes.h"
#include "Watchdog.h"
#include "runtime/Collections.h"

namespace {

using namespace rttest;

const rt::Type* Int32() { return rt::TypeOf<int32_t>(); }

struct ClosedCase {
    const char* name;
    const rt::Type* type;
};

// Module() comes first because the element types Derived and Vec3 are used in the lookups that
// follow.
std::vector<ClosedCase> ClosedTypes() {
    Module();
    auto& reg = rt::Registry::Instance();
    return {
        {"List<int>", reg.ListOf(Int32())},
        {"List<string>", reg.ListOf(rt::TypeOf<std::string>())},
        {"List<Tests.Derived>", reg.ListOf(rt::TypeOf<rt::Ref<Derived>>())},
        {"Dictionary<string,int>", reg.DictionaryOf(rt::TypeOf<std::string>(), Int32())},
        {"Dictionary<int,Tests.Vec3>", reg.DictionaryOf(Int32(), rt::TypeOf<Vec3>())},
    };
}

// AsIList accepts lists and arrays, so two casts cover the three kinds of container. Anything else
// records a test failure and returns 0, which a caller expecting an empty container would
// otherwise take for success.
size_t CountOf(const rt::Object& o) {
    if (rt::IList* l = rt::AsIList(o)) return l->Count();
    if (rt::Dictionary* d = rt::AsDictionary(o)) return d->Count();
    ADD_FAILURE() << "not a container";
    return 0;
}

TEST(ClosedContainers, HaveTheEmptyAndTheCapacityConstructors) {
    for (const ClosedCase& c : ClosedTypes()) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.type, nullptr);
        const rt::Type* capacity[] = {Int32()};
        const rt::ConstructorInfo* empty = c.type->GetConstructor({});
        const rt::ConstructorInfo* sized = c.type->GetConstructor(capacity);
        ASSERT_NE(empty, nullptr);
        ASSERT_NE(sized, nullptr);
        // The same constructor object is expected from both lookups, not merely an equivalent one.
        EXPECT_EQ(c.type->GetDefaultConstructor(), empty);
        EXPECT_TRUE(sized->IsPublic());

        rt::Object a = empty->Invoke({});
        const rt::Object eight[] = {rt::Object(int32_t(8))};
        rt::Object b = sized->Invoke(eight);
        for (const rt::Object* o : {&a, &b}) {
            EXPECT_EQ(o->GetType(), c.type);
            EXPECT_EQ(CountOf(*o), 0u);
        }
        EXPECT_NE(a, b);  // two new containers

        // A capacity from stored data is a hint; the largest one allocates nothing big.
        const rt::Object huge[] = {rt::Object(int32_t(0x7FFFFFFF))};
        EXPECT_EQ(CountOf(sized->Invoke(huge)), 0u);
        const rt::Object negative[] = {rt::Object(int32_t(-1))};
        EXPECT_THROW(sized->Invoke(negative), rt::ArgumentOutOfRangeException);
        // The value 3 would fit an int32_t, but arguments are matched by exact type and are not
        // narrowed.
        const rt::Object wrong[] = {rt::Object(int64_t(3))};
        EXPECT_THROW(sized->Invoke(wrong), rt::InvalidCastException);
        // One argument for a constructor without parameters: a wrong count gives
        // ArgumentException, unlike the wrong type above.
        EXPECT_THROW(empty->Invoke(eight), rt::ArgumentException);
    }
    // Arrays are made with a length, not by these constructors.
    EXPECT_TRUE(rt::Registry::Instance().ArrayOf(Int32())->Constructors().empty());
}

TEST(ClosedContainers, CheckedAccessToWhatAnObjectHolds) {
    Module();
    rt::Object list(rt::ListOf<int>::New());
    rt::Object array(rt::ArrayOf<std::string>::New(2));
    rt::Object dict(rt::DictionaryOf<std::string, int>::New());
    struct Row {
        const char* what;
        rt::Object value;
        bool isList, isArray, isDict;
    };
    // Null, a plain value, a string, a class instance and a struct must all give a null pointer
    // from each cast, without throwing. Only the array row separates AsIList from AsList.
    const Row rows[] = {
        {"list", list, true, false, false},
        {"array", array, false, true, false},
        {"dictionary", dict, false, false, true},
        {"null", rt::Object(), false, false, false},
        {"int", rt::Object(5), false, false, false},
        {"string", rt::Object("text"), false, false, false},
        {"class instance", rt::Object(rt::New<Derived>()), false, false, false},
        {"struct", rt::Object(Vec3{1, 2, 3}), false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(rt::AsList(r.value) != nullptr, r.isList);
        EXPECT_EQ(rt::AsArray(r.value) != nullptr, r.isArray);
        EXPECT_EQ(rt::AsIList(r.value) != nullptr, r.isList || r.isArray);
        EXPECT_EQ(rt::AsDictionary(r.value) != nullptr, r.isDict);
    }
    // The cast returns a view of the container inside the object, not a copy: what is added here
    // is read back through the typed handle below.
    rt::AsList(list)->Add(rt::Object(4));
    EXPECT_EQ(list.As<rt::ListOf<int>>()[0], 4);
    EXPECT_EQ(rt::AsIList(array)->Count(), 2u);
    rt::AsDictionary(dict)->Set(rt::Object("k"), rt::Object(1));
    using StringToInt = rt::DictionaryOf<std::string, int>;
    EXPECT_EQ(dict.As<StringToInt>()["k"], 1);
}

// Element types no list or dictionary was made of yet: a fresh module per run.
enum class Fresh1 { A };
// Two enums let the race use a dictionary whose key and value types differ, so that swapping them
// gives another type.
enum class Fresh2 { A };

TEST(ClosedContainers, FirstCreationFromManyThreadsAgreesOnOneType) {
    // The element types must be new to the registry on each run. With a reused module the list,
    // dictionary and array types would already exist and there would be no first creation to race
    // for.
    static int run = 0;
    rt::ModuleBuilder m("ClosedRace" + std::to_string(++run));
    rt::Enum<Fresh1>(m, "Race.Fresh1").Value("A", Fresh1::A);
    rt::Enum<Fresh2>(m, "Race.Fresh2").Value("A", Fresh2::A);
    auto r = rt::Registry::Instance().Add(std::move(m));
    ASSERT_TRUE(r) << r.error;
    const rt::Type* e1 = r.module->FindType("Race.Fresh1");
    const rt::Type* e2 = r.module->FindType("Race.Fresh2");

    testsupport::Watchdog dog(std::chrono::seconds(20), "closed container race");
    constexpr int kThreads = 4, kRounds = 200;
    std::atomic<int> ready{0};
    std::vector<const rt::Type*> lists(kThreads), dicts(kThreads), arrays(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Each thread counts itself in and spins until all four have arrived, so that their
            // first creations overlap as closely as possible.
            ++ready;
            while (ready.load() < kThreads) {
            }
            for (int k = 0; k < kRounds; ++k) {
                // Containers are created and filled as well, not just looked up, so a type
                // published before it was ready for use could show up here.
                auto list = rt::List::New(e1, 4);
                list->Add(e1->EnumValue(0));
                auto dict = rt::Dictionary::New(e1, e2);
                dict->Set(e1->EnumValue(0), e2->EnumValue(0));
                auto array = rt::Array::New(e2, 1);
                // Thread i writes only slot i of vectors sized beforehand, so the results need no
                // lock. They are read after the joins.
                lists[i] = list->GetType();
                dicts[i] = dict->GetType();
                arrays[i] = array->GetType();
            }
        });
    for (auto& t : threads) t.join();
    auto& reg = rt::Registry::Instance();
    for (int i = 0; i < kThreads; ++i) {
        // Comparing each thread's result with a fresh lookup proves that all of them got the same
        // type object; a thread that had kept a duplicate would differ.
        EXPECT_EQ(lists[i], reg.ListOf(e1));
        EXPECT_EQ(dicts[i], reg.DictionaryOf(e1, e2));
        EXPECT_EQ(arrays[i], reg.ArrayOf(e2));
    }
    // The full name gives each type argument with its module's name, so it changes with the run
    // counter.
    EXPECT_EQ(reg.DictionaryOf(e1, e2)->FullName(),
              "System.Collections.Generic.Dictionary`2[[Race.Fresh1, " + r.module->Name() + "],[Race.Fresh2, " +
                  r.module->Name() + "]]");
    // The order of key and value is part of the type's identity, and the full name must lead back
    // to the same type object.
    EXPECT_NE(reg.DictionaryOf(e1, e2), reg.DictionaryOf(e2, e1));
    EXPECT_EQ(reg.FindType(reg.DictionaryOf(e2, e1)->FullName()), reg.DictionaryOf(e2, e1));
}

}  // namespace

namespace {

// Runs the same checks for one primitive type. Values go in once through the untyped array and
// once through the typed handle, then are read from raw memory, so both paths must agree on the
// layout. Index 5 is the first one past the end.
template <class T>
void CheckPacked(T one, T two) {
    SCOPED_TRACE(rt::TypeOf<T>()->FullName());
    auto array = rt::ArrayOf<T>::New(5);
    rt::Array& raw = *array.Raw();
    ASSERT_TRUE(raw.IsPacked());
    EXPECT_EQ(raw.ElementSize(), sizeof(T));
    EXPECT_EQ(raw.Get(4), rt::Object(T{}));  // elements start at zero
    raw.Set(1, rt::Object(one));
    array.Set(3, two);
    // The elements sit side by side in place.
    const T* data = static_cast<const T*>(raw.Data());
    EXPECT_EQ(data[1], one);
    EXPECT_EQ(data[3], two);
    EXPECT_EQ(array.Span().data(), data);
    EXPECT_EQ(array[1], one);
    rt::Object boxed = raw.Get(3);
    EXPECT_EQ(boxed.GetType(), rt::TypeOf<T>());
    EXPECT_EQ(boxed.As<T>(), two);
    EXPECT_THROW(raw.Get(5), rt::IndexOutOfRangeException);
    EXPECT_THROW(array.Set(5, one), rt::IndexOutOfRangeException);
    // Null and a string are both refused, as neither is a T. Element 0 was never written, so it
    // must still be zero afterwards.
    EXPECT_THROW(raw.Set(0, rt::Object()), rt::ArgumentException);
    EXPECT_THROW(raw.Set(0, rt::Object("x")), rt::ArgumentException);
    EXPECT_EQ(data[0], T{});  // a refused value leaves the element
}

TEST(PackedArrays, PrimitiveElementsArePackedAndReadInPlace) {
    // The values sit at the edges of the types or need their full width: 4000000000 does not fit
    // an int32_t, and 1 << 40 does not fit 32 bits.
    CheckPacked<bool>(true, false);
    CheckPacked<char16_t>(u'a', u'\xFFFF');
    CheckPacked<int8_t>(-1, 127);
    CheckPacked<uint8_t>(200, 7);
    CheckPacked<int16_t>(-300, 300);
    CheckPacked<uint16_t>(65535, 1);
    CheckPacked<int32_t>(-70000, 70000);
    CheckPacked<uint32_t>(4000000000u, 3);
    CheckPacked<int64_t>(-(int64_t(1) << 40), 5);
    CheckPacked<uint64_t>(~uint64_t(0), 9);
    CheckPacked<float>(1.5f, -0.25f);
    CheckPacked<double>(1e300, -2.5);
}

TEST(PackedArrays, AByteArrayCostsAByteAnElement) {
    auto bytes = rt::ArrayOf<uint8_t>::New(1000);
    const rt::Array& raw = *bytes.Raw();
    EXPECT_EQ(raw.ElementSize(), 1u);
    auto span = bytes.Span();
    ASSERT_EQ(span.size(), 1000u);
    // The product wraps to a byte: element 97 holds 679 modulo 256, which is 167. Writing through
    // the span and reading through Get shows that both reach the same storage.
    for (size_t i = 0; i < span.size(); ++i) span[i] = uint8_t(i * 7);
    for (size_t i = 0; i < 1000; i += 97) EXPECT_EQ(raw.Get(i).As<uint8_t>(), uint8_t(i * 7)) << i;
    // Boxed element types keep one boxed value per element.
    rttest::Module();
    // Strings, objects and structs have no packed form, so Data() gives null and callers must go
    // through the element accessors.
    for (const rt::Type* t : {rt::TypeOf<std::string>(), rt::TypeOf<rt::Object>(), rt::TypeOf<rttest::Vec3>()}) {
        auto other = rt::Array::New(t, 2);
        EXPECT_FALSE(other->IsPacked()) << t->FullName();
        EXPECT_EQ(other->Data(), nullptr);
    }
    // A quarter of the largest size_t, at eight bytes an element, needs about twice the bytes a
    // size_t can count. The size must be refused before the multiplication wraps.
    EXPECT_THROW(rt::Array::New(rt::TypeOf<double>(), ~size_t(0) / 4), rt::ArgumentOutOfRangeException);
    EXPECT_THROW(rt::Array::New(nullptr, 1), rt::ArgumentException);
    EXPECT_THROW(rt::List::New(nullptr), rt::ArgumentException);
    EXPECT_THROW(rt::Dictionary::New(rt::TypeOf<int32_t>(), nullptr), rt::ArgumentException);
}

}  // namespace
