/*
 * Drives coroutine and hand-written routines step by step through MoveNext, reading what each step
 * yielded from Current.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "runtime/Routine.h"

namespace {

struct Marker : rt::RefCounted {
    int value;
    explicit Marker(int v) : value(v) {}
};

rt::Routine Child(std::vector<int>& log) {
    log.push_back(10);
    co_yield nullptr;
    log.push_back(11);
}

// Holds log by reference across its suspensions, so the vector must outlive the routine.
rt::Routine Parent(std::vector<int>& log) {
    log.push_back(1);
    co_yield nullptr;
    co_yield rt::MakeRef<Marker>(7);
    co_yield Child(log);
    log.push_back(2);
}

rt::Routine Throws() {
    co_yield nullptr;
    throw std::runtime_error("boom");
}

}  // namespace

TEST(Routine, RunsLazilyAndReportsEachYield) {
    std::vector<int> log;
    rt::Routine r = Parent(log);
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(r.MoveNext());
    EXPECT_TRUE(r.Current().IsNone());
    ASSERT_TRUE(r.MoveNext());
    ASSERT_EQ(r.Current().kind(), rt::YieldValue::Kind::Object);
    EXPECT_EQ(r.Current().As<Marker>()->value, 7);
    ASSERT_TRUE(r.MoveNext());
    ASSERT_EQ(r.Current().kind(), rt::YieldValue::Kind::Nested);
    // Takes the child out of the parent, which leaves Current empty. The caller runs it to its end
    // before resuming the parent, hence 10 and 11 come before 2.
    rt::Routine child = r.Current().TakeNested();
    EXPECT_TRUE(r.Current().IsNone());
    EXPECT_TRUE(child.MoveNext());
    EXPECT_FALSE(child.MoveNext());
    EXPECT_FALSE(r.MoveNext());
    EXPECT_TRUE(r.Done());
    EXPECT_EQ(log, (std::vector<int>{1, 10, 11, 2}));
}

TEST(Routine, ExceptionLeavesMoveNextAndEndsTheRoutine) {
    rt::Routine r = Throws();
    EXPECT_TRUE(r.MoveNext());
    // The exception finishes the routine, so the next call returns false and does not throw again.
    EXPECT_THROW(r.MoveNext(), std::runtime_error);
    EXPECT_FALSE(r.MoveNext());
}

TEST(Routine, HandWrittenStepFunction) {
    int n = 0;
    // Returns true while n is 1 or 2 and false at 3. The fourth MoveNext does not call it again,
    // so n stays 3.
    rt::Routine r([&n](rt::YieldValue& v) {
        v.SetNone();
        return ++n < 3;
    });
    EXPECT_TRUE(r.MoveNext());
    EXPECT_TRUE(r.MoveNext());
    EXPECT_FALSE(r.MoveNext());
    EXPECT_FALSE(r.MoveNext());
    EXPECT_EQ(n, 3);
    rt::Routine empty;
    EXPECT_FALSE(empty.MoveNext());
}
