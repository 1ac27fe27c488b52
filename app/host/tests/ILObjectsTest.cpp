/*
 * Exercises the pools that recycle argument arrays, the Objects holder that borrows from the
 * current pool, and the bridge that carries arguments into a call and results back. Reuse is
 * recognized by the address of an array's data, which survives the move into a pool and out again.
 * The current pool is a process-wide setting, so the test that changes it finishes with a
 * QueuePool installed.
 */
#include <gtest/gtest.h>

#include "app/host/DelegateBridge.h"
#include "app/host/ILObjects.h"
#include "app/host/RefOutParam.h"
#include "runtime/Builder.h"

namespace {

TEST(ObjectArrayPools, QueuePoolHandsSparesBackOldestFirstPerLength) {
    IL::QueuePool pool;
    // Both arrays are taken before either is returned, so the pool has to hold two different
    // spares of length 2.
    IL::ObjectArray a = pool.New(2), b = pool.New(2);
    const rt::Object* pa = a.data();
    const rt::Object* pb = b.data();
    pool.Delete(std::move(a));
    pool.Delete(std::move(b));
    EXPECT_EQ(pool.SpareCount(2), 2u);
    EXPECT_EQ(pool.SpareCount(3), 0u);
    // The returned temporary is not given back to the pool, so the next call gets the second
    // spare.
    EXPECT_EQ(pool.New(2).data(), pa);
    EXPECT_EQ(pool.New(2).data(), pb);
    EXPECT_EQ(pool.New(3).size(), 3u);
    // Lengths 1 to 20 only.
    EXPECT_THROW(pool.New(0), rt::IndexOutOfRangeException);
    EXPECT_THROW(pool.New(21), rt::IndexOutOfRangeException);
    // Delete checks the length as well: an empty array is refused, while one of length 20 is
    // accepted even though this pool did not make it.
    EXPECT_THROW(pool.Delete(IL::ObjectArray()), rt::IndexOutOfRangeException);
    EXPECT_NO_THROW(pool.Delete(IL::ObjectArray(20)));

    // Many spares in and out keep their order through the ring's growth.
    std::vector<const rt::Object*> order;
    for (int i = 0; i < 5; ++i) {
        IL::ObjectArray x(1);
        order.push_back(x.data());
        // Nothing is taken out between these calls, so five spares of one length pile up.
        pool.Delete(std::move(x));
    }
    for (const rt::Object* p : order) EXPECT_EQ(pool.New(1).data(), p);
}

TEST(ObjectArrayPools, ListAndDefaultPools) {
    IL::ListPool list;
    IL::ObjectArray three = list.New(3);
    const rt::Object* p = three.data();
    list.Delete(std::move(three));
    EXPECT_EQ(list.New(2).size(), 2u);
    // Kept in a variable so that its memory stays in use; otherwise a fresh array could land on
    // the same address and spoil the check below.
    IL::ObjectArray taken = list.New(3);
    EXPECT_EQ(taken.data(), p);
    EXPECT_NE(list.New(3).data(), p);  // no spare left: a new one

    IL::DefaultPool none;
    EXPECT_EQ(none.New(4).size(), 4u);
}

TEST(ObjectArrayPools, ObjectsReturnTheirArrayClearedOnce) {
    // A new pool has no spares, so the array that comes back later can only be the one returned by
    // this test.
    IL::ObjectArrayPools::SetCurrent(std::make_unique<IL::QueuePool>());
    rt::Ref<IL::RefOutParam<int32_t>> held = rt::New<IL::RefOutParam<int32_t>>(1);
    const rt::Object* p = nullptr;
    {
        IL::Objects objs(rt::Object(held), 2, "three");
        ASSERT_EQ(objs.objs.size(), 3u);
        EXPECT_EQ(objs.objs[1].As<int>(), 2);
        p = objs.objs.data();
        // One reference is held by the local variable and one by the first slot of the array.
        EXPECT_EQ(held->RefCountValue(), 2);
        objs.Dispose();
        objs.Dispose();  // a second Dispose does nothing
        EXPECT_EQ(held->RefCountValue(), 1);  // the pool keeps no references
    }
    // Has the same length as the disposed array, so the pool must hand that one out again.
    IL::ObjectArray again = IL::ObjectArrayPools::New(3);
    EXPECT_EQ(again.data(), p);
    IL::ObjectArrayPools::Delete(std::move(again));

    IL::ObjectArrayPools::SetDefault();
    {
        IL::Objects objs(1, 2, 3);
        EXPECT_EQ(objs.objs.size(), 3u);
    }
    EXPECT_TRUE(dynamic_cast<IL::DefaultPool*>(&IL::ObjectArrayPools::Current()));
    IL::ObjectArrayPools::SetCurrent(std::make_unique<IL::QueuePool>());
    // The empty list must work while a QueuePool is current, whose New(0) throws.
    EXPECT_TRUE(IL::EmptyObjs().objs().empty());
}

struct Bridged {
    // The argument list of one bridged call: (in a, in b, out sum) -> a * b.
    static int Call(rt::ListOf<rt::Object> args) {
        int a = args[0].As<int>(), b = args[1].As<int>();
        // Writes through the shared reference, so the caller's own RefOutParam sees the sum.
        args.Raw()->Get(2).As<rt::Ref<IL::RefOutParam<int32_t>>>()->value = a + b;
        return a * b;
    }
};

TEST(DelegateBridge, OneSessionPassesArgumentsAndReadsResultsBack) {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("DelegateBridgeTests");
        rt::Class<Bridged>(m, "Bridge.Target").Static().StaticMethod("Call", &Bridged::Call);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module->FindType("Bridge.Target");
    }();
    // The calls form a session: start, add parameters in order, invoke, read the result and out
    // values, then end. With 6 and 7 the target returns 42 and leaves 13 in the out parameter.
    IL::DelegateBridge bridge(type->GetMethod("Call"));
    bridge.InvokeSessionStart();
    bridge.InParam(6);
    bridge.InParam(7);
    auto out = rt::New<IL::RefOutParam<int32_t>>(0);
    bridge.InParam(out);
    bridge.Invoke(1);
    EXPECT_EQ(bridge.InvokeSessionEndWithResult<int>(), 42);
    EXPECT_EQ(out->value, 13);
    int second = 0;
    // Positions count from zero, so 1 reads back the second argument, 7. The arguments are still
    // there after the result was taken.
    bridge.OutParam(1, second);
    EXPECT_EQ(second, 7);
    EXPECT_THROW(bridge.OutParam(5, second), rt::IndexOutOfRangeException);
    // Drops the argument list and the result, so out values have to be read before this call.
    bridge.InvokeSessionEnd();
    EXPECT_FALSE(bridge.paramList);
    EXPECT_TRUE(bridge.result.IsNull());
    EXPECT_EQ(rt::Object(out).GetType()->FullName(), "IL.RefOutParam`1[[System.Int32, mscorlib]]");
    EXPECT_EQ(rt::Object(out).GetType()->GetField("value")->GetValue(rt::Object(out)).As<int>(), 13);
}

}  // namespace
