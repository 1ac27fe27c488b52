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
        const rt::Object wrong[] = {rt::Object(int64_t(3))};
        EXPECT_THROW(sized->Invoke(wrong), rt::InvalidCastException);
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
    rt::AsList(list)->Add(rt::Object(4));
    EXPECT_EQ(list.As<rt::ListOf<int>>()[0], 4);
    EXPECT_EQ(rt::AsIList(array)->Count(), 2u);
    rt::AsDictionary(dict)->Set(rt::Object("k"), rt::Object(1));
    using StringToInt = rt::DictionaryOf<std::string, int>;
    EXPECT_EQ(dict.As<StringToInt>()["k"], 1);
}

// Element types no list or dictionary was made of yet: a fresh module per run.
enum class Fresh1 { A };
enum class Fresh2 { A };

TEST(ClosedContainers, FirstCreationFromManyThreadsAgreesOnOneType) {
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
            ++ready;
            while (ready.load() < kThreads) {
            }
            for (int k = 0; k < kRounds; ++k) {
                auto list = rt::List::New(e1, 4);
                list->Add(e1->EnumValue(0));
                auto dict = rt::Dictionary::New(e1, e2);
                dict->Set(e1->EnumValue(0), e2->EnumValue(0));
                auto array = rt::Array::New(e2, 1);
                lists[i] = list->GetType();
                dicts[i] = dict->GetType();
                arrays[i] = array->GetType();
            }
        });
    for (auto& t : threads) t.join();
    auto& reg = rt::Registry::Instance();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(lists[i], reg.ListOf(e1));
        EXPECT_EQ(dicts[i], reg.DictionaryOf(e1, e2));
        EXPECT_EQ(arrays[i], reg.ArrayOf(e2));
    }
    EXPECT_EQ(reg.DictionaryOf(e1, e2)->FullName(),
              "System.Collections.Generic.Dictionary`2[[Race.Fresh1, " + r.module->Name() + "],[Race.Fresh2, " +
                  r.module->Name() + "]]");
    EXPECT_NE(reg.DictionaryOf(e1, e2), reg.DictionaryOf(e2, e1));
    EXPECT_EQ(reg.FindType(reg.DictionaryOf(e2, e1)->FullName()), reg.DictionaryOf(e2, e1));
}

}  // namespace
