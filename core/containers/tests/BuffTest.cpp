/*
 * Follows pooled objects through their whole round: Get creates or reuses an instance, Free resets
 * it and puts it on top of the pool, and the next Get hands that one out first. The
 * reference-counted records build on the same pool and go back to it when their count returns to
 * zero. Pools, hooks and modes belong to a type and outlive a test, so most Buff tests use an Item
 * number of their own, and the one with an irreversible switch runs in a child process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "Watchdog.h"
#include "core/containers/Buff.h"
#include "core/containers/PObj.h"
#include "core/containers/RefCount.h"
#include "engine/log/EngineLog.h"

using BF::Buff;

namespace {

// One pooled type per test, so every test starts with an empty pool.
template <int N>
struct Item : BF::IFree {
    // Static members of a template exist once per N, so each test counts its own instances only.
    static inline std::atomic<int> created{0};
    static inline std::atomic<int> destroyed{0};
    Item() { ++created; }
    ~Item() override { ++destroyed; }
    // The pool calls this on return. It clears what a user may have left, and clearing busy is
    // what lets the thread test notice an instance that is held twice.
    void Free() override {
        ++frees;
        text.clear();
        busy = false;
    }
    // Not cleared by Free, so it shows how many times the instance has been reset.
    int frees = 0;
    std::string text;
    std::atomic<bool> busy{false};
};

// Both RefCount tests draw from this type's single pool, so each leaves its record returned with a
// count of zero.
struct Record : BF::RefCount<Record> {
    void Free() override { payload.reset(); }
    std::shared_ptr<int> payload;
};

}  // namespace

TEST(Buff, HandsOutTheMostRecentInstanceResetFirst) {
    using T = Item<1>;
    int seen = 0;
    Buff<T>::OnNow() = [&](T&) { ++seen; };
    auto x = Buff<T>::Get();
    auto y = Buff<T>::Get();
    EXPECT_EQ(seen, 2);
    T* px = x.get();
    T* py = y.get();
    x->text = "kept";
    // x goes in first and y on top of it, so the next Get returns y's instance.
    Buff<T>::Free(std::move(x));
    Buff<T>::Free(std::move(y));
    auto first = Buff<T>::Get();
    auto second = Buff<T>::Get();
    EXPECT_EQ(first.get(), py);
    EXPECT_EQ(second.get(), px);
    // One reset, made on return; taking the instance out again doesn't repeat it.
    EXPECT_EQ(second->frees, 1);
    EXPECT_EQ(second->text, "");
    EXPECT_EQ(seen, 2);  // taken from storage: no OnNow
    auto third = Buff<T>::Get();
    EXPECT_EQ(seen, 3);
    // The hook belongs to the type and refers to the local seen, so it must not stay installed
    // after the test.
    Buff<T>::OnNow() = nullptr;
}

TEST(Buff, ThrowingOnNowIsLoggedAndTheInstanceHandedOut) {
    using T = Item<6>;
    testsupport::LogCapture log;
    Buff<T>::OnNow() = [](T&) { throw std::runtime_error("on now"); };
    std::unique_ptr<T> p;
    EXPECT_NO_THROW(p = Buff<T>::Get());
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "on now"), 1u);
    Buff<T>::OnNow() = nullptr;
}

TEST(Buff, FreeFormsOnVariablesAndLists) {
    using T = Item<2>;
    std::unique_ptr<T> none;
    Buff<T>::Free(none);  // null variable: nothing
    auto one = Buff<T>::Get();
    T* p = one.get();
    // Given a variable, Free takes the instance and leaves the variable null.
    Buff<T>::Free(one);
    EXPECT_EQ(one, nullptr);
    // The temporary unique_ptr deletes the instance at the end of the line, so the pool is empty
    // for the list part.
    EXPECT_EQ(Buff<T>::Get().get(), p);

    std::vector<std::unique_ptr<T>> list;
    list.push_back(Buff<T>::Get());
    list.push_back(Buff<T>::Get());
    T* last = list[1].get();
    Buff<T>::Free(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Buff<T>::Get().get(), last);  // freed in order: the last one is on top
}

TEST(Buff, SecondFreeOfOneInstanceIsCaught) {
    using T = Item<3>;
    testsupport::LogCapture log;
    auto a = Buff<T>::Get();
    T* raw = a.get();
    Buff<T>::Free(std::move(a));
    // Makes a second owner of an instance the pool already holds. The pool has to let go of it
    // without deleting, since raw is read again below and handed out once more.
    Buff<T>::Free(std::unique_ptr<T>(raw));  // a stale pointer returned again
    EXPECT_EQ(log.Errors("already in the pool"), 1u);
    EXPECT_EQ(raw->frees, 1);
    auto b = Buff<T>::Get();
    auto c = Buff<T>::Get();
    EXPECT_EQ(b.get(), raw);
    EXPECT_NE(c.get(), raw);  // stored once, handed out once
}

static void NoPoolAndLockedForm();

// SetNoPool cannot be undone, so the checks run in a child process and a
// second run in this process starts from a pooled type again.
TEST(Buff, NoPoolAndLockedFormKeepTheirContract) {
    // The fast style forks without starting the program anew, so the child runs the statement
    // directly with the current state.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Failed expectations in the child don't reach the parent's results, so they are turned into
    // the exit code, which must be 0.
    EXPECT_EXIT(
        {
            NoPoolAndLockedForm();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

static void NoPoolAndLockedForm() {
    using T = Item<4>;
    auto kept = Buff<T>::Get();
    T* pk = kept.get();
    Buff<T>::Free(std::move(kept));
    Buff<T>::SetTheadSafePool();
    // The temporary is destroyed at once, before the baseline count is taken below.
    EXPECT_EQ(Buff<T>::Get().get(), pk);  // stored before the switch, still there... then dropped

    Buff<T>::SetNoPool();
    auto a = Buff<T>::Get();
    auto b = Buff<T>::Get();
    // Both are alive at the same time, so equal addresses would mean one instance was given out
    // twice.
    EXPECT_NE(a.get(), b.get());
    const int before = T::destroyed;
    Buff<T>::Free(std::move(a));  // reset, then dropped
    EXPECT_EQ(T::destroyed, before + 1);
    auto c = Buff<T>::Get();
    // A count of 0 shows a new instance and not the one just reset.
    EXPECT_EQ(c->frees, 0);
}

TEST(Buff, LockedPoolSurvivesEightThreads) {
    using T = Item<5>;
    // Must come before the threads start, because they all use this one pool.
    Buff<T>::SetTheadSafePool();
    testsupport::Watchdog dog(std::chrono::seconds(60), "locked pool contention");
    std::atomic<int> shared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                auto p = Buff<T>::Get();
                // exchange returns the old value: true means that another thread still holds this
                // instance. Free clears the flag before the next Get can take it.
                if (p->busy.exchange(true)) ++shared;  // handed to two threads at once
                p->text = "x";
                Buff<T>::Free(std::move(p));
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(shared, 0);
    // Each thread holds at most one instance at a time, so with eight threads a ninth would mean
    // that a stored one was passed over.
    EXPECT_LE(T::created.load(), 8);  // the pool never grows past the threads in flight
}

TEST(RefCount, LastSubRefReturnsTheRecordToItsPool) {
    testsupport::LogCapture log;
    // A taken record starts at a count of 0, so the first owner has to call AddRef as well.
    Record* r = Record::Take();
    r->payload = std::make_shared<int>(1);
    r->AddRef();
    r->AddRef();
    EXPECT_FALSE(r->SubRef());
    // True only for the call that brings the count to zero. The pool keeps the record, which is
    // why r can still be read below.
    EXPECT_TRUE(r->SubRef());
    EXPECT_EQ(r->payload, nullptr);  // reset on return
    Record* again = Record::Take();
    EXPECT_EQ(again, r);

    EXPECT_FALSE(again->SubRef());  // below zero: kept at -1, logged, not freed
    EXPECT_EQ(again->refCount(), -1);
    EXPECT_EQ(log.Errors("SubRef below zero"), 1u);
    again->AddRef();
    again->AddRef();  // from -1 to 1
    // Going from 1 to 0 returns the record to the pool, so the slip below zero didn't spoil it for
    // reuse.
    EXPECT_TRUE(again->SubRef());
}

TEST(RefCount, CheckErrorWritesToTheEngineLog) {
    testsupport::LogCapture log;
    std::vector<std::pair<engine::LogType, std::string>> engineLines;
    const auto hook = engine::EngineLog::Subscribe(
        [&](const std::string& c, const std::string&, engine::LogType t) { engineLines.emplace_back(t, c); });
    // Keeps the expected error off the console; the subscriber still gets it.
    engine::EngineLog::SetConsole(false);
    Record* r = Record::Take();
    r->CheckError();  // count 0
    r->AddRef();
    r->CheckError();  // counted: silent
    r->SubRef();
    engine::EngineLog::SetConsole(true);
    // Done before the ASSERT, which may leave the test early, because the hook refers to the local
    // engineLines.
    engine::EngineLog::Unsubscribe(hook);
    ASSERT_EQ(engineLines.size(), 1u);
    EXPECT_EQ(engineLines[0].first, engine::LogType::Error);
    const std::string& name = Buff<Record>::TypeName();  // also the default DebugInfo
    // The name appears twice, once as the type and once as the default DebugInfo. The text says
    // that the object has no count but is still being called.
    EXPECT_EQ(engineLines[0].second, name + ":" + name + " 无计数，却还被调用!");
    EXPECT_EQ(log.count(), 0u);  // not through the framework's log
}

TEST(PObj, FreesTheObjectOnceAtZero) {
    int freed = 0;
    BF::PObj<std::string> h("payload", [&](std::string& s) {
        EXPECT_EQ(s, "payload");
        ++freed;
    });
    h.AddRef();
    h.AddRef();
    h.SubRef();
    EXPECT_EQ(freed, 0);
    h.SubRef();
    EXPECT_EQ(freed, 1);
    testsupport::LogCapture log;
    BF::PObj<int> throwing(3, [](int&) { throw std::runtime_error("free"); });
    throwing.AddRef();
    // The exception from the free function is logged and must not leave SubRef.
    EXPECT_NO_THROW(throwing.SubRef());
    EXPECT_EQ(log.Count(engine::LogType::Exception, "free"), 1u);
    int own = 1;
    // The static form works on the caller's variable, which carries the state between calls:
    // starting at 1, the first call returns true and the second false.
    EXPECT_TRUE(BF::PObj<int>::SubRef(own));
    EXPECT_FALSE(BF::PObj<int>::SubRef(own));
}
