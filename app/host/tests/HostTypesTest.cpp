/*
 * Tests that hot code can name, create and call runtime and host types through zel::IL::Help and
 * zel::RefType. The tests share one module with two types, Logic and Holder, and start by handing
 * its types to Help, since the lookups by name depend on that. The last test follows an App
 * through the whole path: boxed as an argument, received by a hot routine, read back through a
 * static property and finally destroyed while a box still refers to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HelpFixture.h"
#include "LogCapture.h"
#include "app/host/App.h"
#include "runtime/DateTime.h"
#include "runtime/Routine.h"

namespace {

using zel::IL::Help;

// The hot main type as hot code writes it: Init(App) returns the routine the
// start-up steps once a frame.
class Logic : public rt::Instance {
public:
    rt::Routine Init(BF::App* app) {
        seen = app;
        co_yield nullptr;
        ++steps;
        co_yield nullptr;
        ++steps;
    }
    // Gives 1 when the pointer that arrives is the current App, so one int shows that the argument
    // was unboxed to the right object.
    static int Plain(BF::App* app) { return app == BF::App::my() ? 1 : 0; }
    BF::App* seen = nullptr;
    int steps = 0;
};

// Fields of the kinds the serializer asks about.
class Holder : public rt::Instance {
public:
    rt::Object anything;
    rt::DateTime when;
    int32_t n = 0;
};

const rt::Module& HostModule() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("HostTypes");
        rt::Class<Logic>(m, "TQ.Logic").Method("Init", &Logic::Init).StaticMethod("Plain", &Logic::Plain);
        rt::Class<Holder>(m, "TQ.Holder")
            .Field("anything", &Holder::anything)
            .Field("when", &Holder::when)
            .Field("n", &Holder::n);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

// Rebuilds Help from this module's types, so a test does not depend on what an earlier one handed
// to Help.
void InitWithHostTypes() { Help::Init(HostModule().Types()); }

TEST(HostTypes, RuntimeTypeNamesResolveInTheHotRegistry) {
    InitWithHostTypes();
    const std::pair<const char*, const rt::Type*> rows[] = {
        {"System.DateTime", rt::TypeOf<rt::DateTime>()},
        {"System.Type", rt::TypeOf<const rt::Type*>()},
        {"System.Object", rt::TypeOf<rt::Object>()},
        {"System.Int32", rt::TypeOf<int32_t>()},
        {"BF.App", rt::TypeOf<BF::App*>()},
    };
    for (const auto& [name, type] : rows) {
        SCOPED_TRACE(name);
        ASSERT_NE(type, nullptr);
        const rt::Type* found = nullptr;
        EXPECT_TRUE(Help::TryGetTypeByFullName(name, found));
        EXPECT_EQ(found, type);
    }
    // A boxed type answers to the name of its type, as the serializer writes it.
    rt::Object boxed(rt::TypeOf<int32_t>());
    // The box holds a type pointer, so its instance type is System.Type and not the System.Int32
    // that the pointer stands for.
    EXPECT_EQ(Help::GetTypeByFullName(Help::GetInstanceType(boxed)->FullName()), rt::TypeOf<const rt::Type*>());
    // Closed generics and arrays are made from their parts, not listed.
    const rt::Type* none = nullptr;
    EXPECT_FALSE(Help::TryGetTypeByFullName("System.Int32[]", none));
    EXPECT_FALSE(Help::TryGetTypeByFullName("System.Collections.Generic.List`1", none));
}

TEST(HostTypes, ObjectFieldsAreStoredAndSystemObjectIsCreated) {
    InitWithHostTypes();
    const rt::Type* object = rt::TypeOf<rt::Object>();
    EXPECT_TRUE(Help::IsSerializableType(object));
    std::vector<std::string> names;
    for (const rt::FieldInfo* f : Help::GetSerializeField(HostModule().FindType("TQ.Holder")))
        names.push_back(f->Name());
    // The order counts too: the fields come back as they were registered.
    EXPECT_EQ(names, (std::vector<std::string>{"anything", "when", "n"}));

    rt::Object made;
    EXPECT_NO_THROW(made = Help::Create(object));
    EXPECT_FALSE(made.IsNull());
    EXPECT_EQ(made.GetType(), object);
    // Two calls give two distinct objects, not one shared instance.
    EXPECT_NE(Help::Create(object), made);
    EXPECT_EQ(Help::CreateInstaince(object).GetType(), object);
}

TEST(HostTypes, HotInitTakesTheAppAndReturnsARoutineToStep) {
    InitWithHostTypes();
    auto app = std::make_unique<BF::App>();
    testsupport::LogCapture log;
    rt::Ref<zel::RefType> logic = zel::RefType::Create("TQ.Logic");
    ASSERT_FALSE(logic->Instance().IsNull());
    // The App is boxed as a plain pointer, so the test keeps ownership through the unique_ptr.
    rt::Object result = logic->InvokeMethodReturn("Init", rt::Object(app.get()));
    EXPECT_EQ(log.Errors(""), 0u);
    // The routine is reached by a plain pointer got from result, so result stays in scope while it
    // is stepped.
    rt::Routine* routine = rt::BoxedRoutine::Of(result);
    ASSERT_NE(routine, nullptr);
    int frames = 0;
    while (routine->MoveNext()) ++frames;
    // The two co_yields make MoveNext return true twice. The third call runs the last ++steps and
    // returns false, so frames and steps are both 2.
    EXPECT_EQ(frames, 2);
    auto self = logic->Instance().As<rt::Ref<Logic>>();
    EXPECT_EQ(self->seen, app.get());
    EXPECT_EQ(self->steps, 2);

    // Static calls by name take the App too; "BF.App" reads App::my().
    rt::Ref<zel::RefType> statics = zel::RefType::Create(true, HostModule().FindType("TQ.Logic"));
    EXPECT_EQ(statics->InvokeMethodReturn("Plain", rt::Object(app.get())).As<int>(), 1);
    rt::Ref<zel::RefType> appType = zel::RefType::Create(true, Help::GetTypeByFullName("BF.App"));
    rt::Object my = appType->GetProperty("my");
    EXPECT_EQ(my.As<BF::App*>(), app.get());
    // Cleared first, so that the true read below can only come from SetField writing to the live
    // App rather than to a copy.
    app->isRestart = false;
    zel::RefType::Create(my)->SetField("isRestart", rt::Object(true));
    EXPECT_TRUE(app->isRestart);

    // A boxed App held past its App reads as null.
    app.reset();
    EXPECT_TRUE(my.IsNull());
    EXPECT_EQ(my.As<BF::App*>(), nullptr);
    zel::RefType::Free(logic);
}

}  // namespace
