/*
 * Drives the handles that reach a registered type's fields, properties and methods by name. A test
 * rebuilds the hot-type registry with InitHelp, creates a handle from a type name, a type or an
 * existing object, calls through it and gives it back with Free. Failed calls write to the log and
 * return null, so most checks compare the result together with the counts in a LogCapture. The
 * handle pool outlives a single test, which is why pool sizes are compared with a count taken
 * beforehand and not with fixed numbers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "HelpFixture.h"
#include "LogCapture.h"
#include "Watchdog.h"
#include "app/host/RefMethodInfo.h"

namespace {

using testsupport::LogCapture;
using zel::RefType;

TEST(RefType, UnknownTypeGivesAnEmptyHandleWhoseCallsLogAndGiveNull) {
    ilt::InitHelp();
    LogCapture log;
    rt::Ref<RefType> h = RefType::Create("Hlp.Nope");
    ASSERT_TRUE(h);
    // The unknown name is logged once, at creation. The handle still keeps that name so that later
    // errors can quote it.
    EXPECT_EQ(log.Errors("type:Hlp.Nope not find!"), 1u);
    EXPECT_TRUE(h->Instance().IsNull());
    EXPECT_EQ(h->Type(), nullptr);
    EXPECT_EQ(h->FullName(), "Hlp.Nope");

    // Each row pairs the expected error text with a call. The setters and the void call return an
    // empty object so that they fit the same signature as the getters.
    const std::pair<const char*, std::function<rt::Object()>> calls[] = {
        {"type:Hlp.Nope field:hp not find!", [&] { return h->GetField("hp"); }},
        {"type:Hlp.Nope field:hp not find!", [&] { h->SetField("hp", 1); return rt::Object(); }},
        {"type:Hlp.Nope Property:Level not find!", [&] { return h->GetProperty("Level"); }},
        {"type:Hlp.Nope Property:Level not find!", [&] { h->SetProperty("Level", 1); return rt::Object(); }},
        {"type:Hlp.Nope method:Show not find!", [&] { return h->InvokeMethodReturn("Show"); }},
        {"type:Hlp.Nope method:Show not find!", [&] { h->InvokeMethod("Show", 1, 2); return rt::Object(); }},
    };
    for (auto& [text, call] : calls) {
        // Clearing before each row makes a total of 1 mean that this call logged its own error and
        // nothing else.
        log.Clear();
        EXPECT_TRUE(call().IsNull()) << text;
        EXPECT_EQ(log.Errors(text), 1u) << text;
        EXPECT_EQ(log.count(), 1u) << text;
    }

    // The Try forms treat an unknown member as normal: same null results, but no log entry.
    log.Clear();
    EXPECT_TRUE(h->TryGetField("hp").IsNull());
    h->TrySetField("hp", 1);
    EXPECT_TRUE(h->TryGetProperty("Level").IsNull());
    h->TrySetProperty("Level", 1);
    EXPECT_TRUE(h->TryInvokeMethodReturn("OnApplicationQuit").IsNull());
    h->TryInvokeMethod("OnApplicationQuit", 1, "two");
    EXPECT_EQ(h->TryGetMethod("Show"), nullptr);
    EXPECT_EQ(log.count(), 0u);
    // Free takes the caller's reference and empties it, so h cannot be used by accident
    // afterwards.
    RefType::Free(h);
    EXPECT_FALSE(h);
}

TEST(RefType, CallsFieldsAndPropertiesByName) {
    ilt::InitHelp();
    LogCapture log;
    rt::Ref<RefType> h = RefType::Create("Hlp.Hero");
    ASSERT_TRUE(h->Instance().Is<rt::Ref<ilt::Hero>>());
    EXPECT_EQ(h->Type(), ilt::T("Hlp.Hero"));
    EXPECT_EQ(h->InvokeMethodReturn("Add4", 1, 2, 3, 4).As<int>(), 10);
    const rt::Object args[] = {rt::Object(5), rt::Object(6), rt::Object(7), rt::Object(8)};
    // A span is spread over the parameters and not passed as one argument: 5 + 6 + 7 + 8 = 26.
    EXPECT_EQ(h->InvokeMethodReturn("Add4", std::span<const rt::Object>(args)).As<int>(), 26);
    EXPECT_EQ(h->GetField("hp").As<int>(), 10);
    h->SetField("hp", 4);
    // Reading hp from the object itself shows that SetField changed the held instance and not a
    // copy.
    EXPECT_EQ(h->Instance().As<rt::Ref<ilt::Hero>>()->hp, 4);
    h->SetProperty("Level", 9);
    EXPECT_EQ(h->GetProperty("Level").As<int>(), 9);
    EXPECT_EQ(log.count(), 0u);

    // With true as first argument the handle has a type but no instance, so it serves static
    // members: Twice(21) gives 42.
    rt::Ref<RefType> statics = RefType::Create(true, ilt::T("Hlp.Unit"));
    EXPECT_TRUE(statics->Instance().IsNull());
    EXPECT_EQ(statics->InvokeMethodReturn("Twice", 21).As<int>(), 42);
    EXPECT_EQ(statics->GetField("count").As<int>(), 5);

    // Around an existing instance.
    rt::Ref<ilt::Unit> unit = rt::New<ilt::Unit>();
    rt::Ref<RefType> around = RefType::Create(rt::Object(unit));
    EXPECT_EQ(around->FullName(), "Hlp.Unit");
    around->InvokeMethod("Where", 1, 2);
    EXPECT_NE(ilt::Unit::seen, nullptr);
    RefType::Free(h);
    RefType::Free(statics);
    RefType::Free(around);
}

TEST(RefType, FailuresInsideCallsAreLoggedNotRaised) {
    ilt::InitHelp();
    rt::Ref<RefType> h = RefType::Create(ilt::T("Hlp.Unit"));
    struct Row {
        const char* error;
        std::function<rt::Object()> call;
    };
    // The rows cover a wrong argument count, a method that throws, an instance field read without
    // an instance, and values of the wrong type. These messages carry the short name Unit, while
    // the "not find!" messages carry the full name.
    const Row rows[] = {
        // The first "Show" takes nothing: a call with one argument fails inside.
        {"InvokeMethodReturn type:Unit name:Show", [&] { return h->InvokeMethodReturn("Show", 5); }},
        {"TryInvokeMethodReturn type:Unit name:Add4", [&] { return h->TryInvokeMethodReturn("Add4", 1); }},
        {"InvokeMethodReturn type:Unit name:Throw", [&] { return h->InvokeMethodReturn("Throw"); }},
        {"GetField type:Unit name:hp", [&] { return RefType::Create(true, ilt::T("Hlp.Unit"))->GetField("hp"); }},
        {"SetField type:Unit name:hp", [&] { h->SetField("hp", "text"); return rt::Object(); }},
        {"TrySetProperty type:Unit name:Level type:System.String propertyType:System.Int32",
         [&] { h->TrySetProperty("Level", "text"); return rt::Object(); }},
    };
    for (const Row& row : rows) {
        // A new capture for each row starts the counts at zero. One failure leaves two traces: an
        // error naming the operation, and the exception itself.
        LogCapture log;
        EXPECT_TRUE(row.call().IsNull()) << row.error;
        EXPECT_EQ(log.Errors(row.error), 1u) << row.error;
        EXPECT_EQ(log.Count(engine::LogType::Exception), 1u) << row.error;
    }
    // With no arguments the same name succeeds, so the failures above did not spoil the handle.
    EXPECT_EQ(h->InvokeMethodReturn("Show").As<int>(), -1);

    LogCapture log;
    // The same rule holds one level lower, where a method found on the type is invoked without a
    // handle.
    EXPECT_TRUE(zel::RefMethodInfo::InvokeMethod(ilt::T("Hlp.Unit")->GetMethod("Throw"), h->Instance()).IsNull());
    EXPECT_EQ(log.Errors("InvokeMethod instance :Unit name:Throw"), 1u);
    EXPECT_EQ(zel::RefMethodInfo::InvokeMethod(ilt::T("Hlp.Unit")->GetMethod("Add4"), h->Instance(), 1, 1, 1, 1).As<int>(),
              4);
    RefType::Free(h);
}

TEST(RefType, FortyCallsReuseOnePooledArgumentArray) {
    ilt::InitHelp();
    rt::Ref<RefType> h = RefType::Create(ilt::T("Hlp.Unit"));
    h->InvokeMethod("Where", 0, 0);  // the first call makes the array
    const rt::Object* first = ilt::Unit::seen;
    // Arrays of the same size held between the calls: an array that was
    // freed, not pooled, could not come back at the same address.
    std::vector<IL::ObjectArray> decoys;
    // Where takes two arguments, so the decoys have two slots as well. The argument values differ
    // in each round, yet the address must stay that of the first call.
    for (int i = 0; i < 40; ++i) {
        decoys.emplace_back(2);
        h->InvokeMethod("Where", i, "b");
        ASSERT_EQ(ilt::Unit::seen, first) << i;
    }
    RefType::Free(h);
}

TEST(RefType, HandlesReturnToThePoolUnlessStillHeld) {
    ilt::InitHelp();
    rt::Ref<RefType> h = RefType::Create("Hlp.Unit");
    RefType* address = h.get();
    // Taken while h is in use, so the handle must show up as exactly one more after Free.
    size_t pooled = RefType::PooledCount();
    RefType::Free(h);
    EXPECT_EQ(RefType::PooledCount(), pooled + 1);
    // The handle freed last is the next one given out, even for another type. Its old type and
    // name must be replaced completely.
    rt::Ref<RefType> again = RefType::Create(ilt::T("Hlp.Hero"));
    EXPECT_EQ(again.get(), address);
    EXPECT_EQ(again->FullName(), "Hlp.Hero");

    // A second holder keeps its handle: emptied by Free, never handed out again.
    rt::Ref<RefType> kept = again;
    RefType::Free(again);
    // The count is back at its starting value: Create took the handle out, and Free did not put it
    // back because kept still refers to it.
    EXPECT_EQ(RefType::PooledCount(), pooled);
    EXPECT_TRUE(kept->Instance().IsNull());
    EXPECT_EQ(kept->Type(), nullptr);
    EXPECT_NE(RefType::Create("Hlp.Unit").get(), kept.get());
    // Handles box as their registered type.
    EXPECT_EQ(rt::Object(kept).GetType()->FullName(), "zel.RefType");
}

}  // namespace

namespace {

// Decoding threads make default values and take and free handles while the
// main thread rebuilds the registry.
TEST(RefType, CreateAndFreeFromOtherThreadsDuringARebuild) {
    ilt::InitHelp();
    // The wait for 1000 handles below has no exit of its own, so a stalled worker would keep the
    // test spinning.
    testsupport::Watchdog watchdog(std::chrono::seconds(20), "Create from other threads");
    // Looked up once and used by the workers throughout, so the type pointer has to stay valid
    // across the rebuilds.
    const rt::Type* unit = ilt::T("Hlp.Unit");
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            while (!stop.load()) {
                rt::Object o = zel::IL::Help::Create(unit);
                rt::Ref<RefType> h = RefType::Create(o);
                // Counts a round only if the handle holds the object this thread passed in. A
                // pooled handle shared by two threads could fail this.
                if (h->Instance() == o) made.fetch_add(1);
                RefType::Free(h);
            }
        });
    for (int i = 0; i < 50; ++i) ilt::InitHelp();
    while (made.load() < 1000) std::this_thread::yield();
    // Must come before the joins, because the workers run until they see it.
    stop = true;
    for (auto& t : workers) t.join();
    EXPECT_GE(made.load(), 1000);
}

}  // namespace
