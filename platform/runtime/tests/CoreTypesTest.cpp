/*
 * Tests the types the registry provides itself and how their values behave once boxed. Names are
 * resolved and compared with the C++ type lookups, System.Object is constructed by reflection, and
 * type pointers are boxed, compared and read back. The last test boxes a coroutine, both directly
 * and as the result of a method called by name, then steps it by hand to see when its body runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestTypes.h"
#include "runtime/DateTime.h"
#include "runtime/Routine.h"

namespace {

using namespace rttest;

TEST(CoreTypes, CoreNamesResolve) {
    auto& reg = rt::Registry::Instance();
    for (const char* name : {"System.Object", "System.Type", "System.DateTime", "System.Collections.IEnumerator"}) {
        const rt::Type* t = reg.FindType(name);
        ASSERT_NE(t, nullptr) << name;
        // Being found is not enough: a type of the same name from another module would fail here.
        EXPECT_EQ(t->GetModule(), &reg.Core()) << name;
    }
    EXPECT_EQ(rt::TypeOf<rt::DateTime>(), reg.FindType("System.DateTime"));
    EXPECT_EQ(rt::TypeOf<const rt::Type*>(), reg.FindType("System.Type"));
}

TEST(CoreTypes, SystemObjectIsSerializableAndMakesAnEmptyObject) {
    const rt::Type* object = rt::TypeOf<rt::Object>();
    EXPECT_TRUE(object->IsSerializable());
    ASSERT_NE(object->GetDefaultConstructor(), nullptr);
    rt::Object a = object->CreateInstance(), b = object->CreateInstance();
    EXPECT_FALSE(a.IsNull());
    EXPECT_EQ(a.GetType(), object);
    EXPECT_EQ(a, a);
    EXPECT_NE(a, b);  // two objects, compared by identity
    EXPECT_EQ(a.ToString(), "System.Object");
}

TEST(CoreTypes, TypesBoxAsSystemType) {
    Module();
    const rt::Type* derived = rt::Registry::Instance().FindType("Tests.Derived");
    rt::Object boxed(derived);
    EXPECT_EQ(boxed.GetType(), rt::TypeOf<const rt::Type*>());
    EXPECT_EQ(boxed.As<const rt::Type*>(), derived);
    EXPECT_EQ(boxed, rt::Object(derived));  // the same type is the same value
    EXPECT_NE(boxed, rt::Object(rt::TypeOf<int>()));
    EXPECT_EQ(boxed.ToString(), "Tests.Derived");
    EXPECT_EQ(rt::Format("{0}", boxed), "Tests.Derived");
    const rt::Type* system = boxed.GetType();
    EXPECT_EQ(system->GetProperty("Name")->GetValue(boxed).As<std::string>(), "Derived");
    EXPECT_EQ(system->GetProperty("FullName")->GetValue(boxed).As<std::string>(), "Tests.Derived");
    // A null type pointer boxes to the null object, and the null object unboxes to a null pointer.
    // A boxed int holds a value of another type, so it throws instead.
    EXPECT_EQ(rt::Object(static_cast<const rt::Type*>(nullptr)), nullptr);
    EXPECT_EQ(rt::Object().As<const rt::Type*>(), nullptr);
    EXPECT_THROW(rt::Object(5).As<const rt::Type*>(), rt::InvalidCastException);
}

// The counter goes up before each yield, so it shows how far the body has run.
rt::Routine Count(int* steps) {
    for (int i = 0; i < 3; ++i) {
        ++*steps;
        co_yield nullptr;
    }
}

class Starter : public rt::Instance {
public:
    // The coroutine reads and writes steps through this, so the instance must outlive the routine.
    // The test keeps it alive in starter while stepping.
    rt::Routine Init(int times) {
        for (int i = 0; i < times; ++i) {
            ++steps;
            co_yield nullptr;
        }
    }
    int steps = 0;
};

TEST(CoreTypes, RoutinesBoxAndAreSteppedAfterACallByName) {
    int steps = 0;
    rt::Object boxed(Count(&steps));
    EXPECT_EQ(boxed.GetType()->FullName(), "System.Collections.IEnumerator");
    EXPECT_TRUE(boxed.Is<rt::Routine>());
    rt::Routine* r = rt::BoxedRoutine::Of(boxed);
    ASSERT_NE(r, nullptr);
    // MoveNext does the work in the condition, resuming the body until it finishes.
    while (r->MoveNext()) {
    }
    EXPECT_EQ(steps, 3);
    // Of reports a value that is not a routine, or a null object, by returning null instead of
    // throwing.
    EXPECT_EQ(rt::BoxedRoutine::Of(rt::Object(5)), nullptr);
    EXPECT_EQ(rt::BoxedRoutine::Of(rt::Object()), nullptr);

    static int run = 0;
    rt::ModuleBuilder m("Routines" + std::to_string(++run));
    rt::Class<Starter>(m, "Routines.Starter").Method("Init", &Starter::Init);
    auto loaded = rt::Registry::Instance().Add(std::move(m));
    ASSERT_TRUE(loaded) << loaded.error;
    const rt::Type* t = loaded.module->FindType("Routines.Starter");
    const rt::MethodInfo* init = t->GetMethod("Init");
    EXPECT_EQ(init->ReturnType(), rt::TypeOf<rt::Routine>());
    rt::Object starter = t->CreateInstance();
    rt::Object result = init->Call(starter, 2);
    rt::Routine* started = rt::BoxedRoutine::Of(result);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(starter.As<rt::Ref<Starter>>()->steps, 0);  // nothing runs before the first step
    int moves = 0;
    while (started->MoveNext()) ++moves;
    // With times at 2, the first two steps each stop at a yield and return true. The third runs
    // off the end of the loop and returns false, so it is not counted.
    EXPECT_EQ(moves, 2);
    EXPECT_EQ(starter.As<rt::Ref<Starter>>()->steps, 2);
}

}  // namespace
