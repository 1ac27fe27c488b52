/*
 * Checks how a listener list behaves when it is changed while being invoked: listeners disconnect
 * themselves or others, add more, throw, release the list, invoke it again or destroy it. Each
 * listener records its run in a counter or a list of strings, so the tests can compare who ran
 * and, where it matters, in what order. The handles returned by Add are then asked whether they
 * still read as connected.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/events/ActionEvent.h"

using BF::Ev::ActionEvent;
using BF::Ev::IEventLink;

TEST(ActionEvent, AddNullAndArguments) {
    ActionEvent<int, std::string> ev;
    EXPECT_EQ(ev.Add(nullptr), nullptr);
    EXPECT_EQ(ev.Count(), 0);
    ev.Invoke(1, "none");  // no list yet

    std::string seen;
    auto link = ev.Add([&](int v, const std::string& s) { seen += std::to_string(v) + s; });
    ev.Invoke(2, "b");
    EXPECT_EQ(seen, "2b");
    link->disconnect();
    link->disconnect();  // a second call does nothing
    EXPECT_FALSE(link->connected());
    EXPECT_EQ(ev.Count(), 0);
}

TEST(ActionEvent, RemoveAndAddDuringInvoke) {
    testsupport::LogCapture log;
    ActionEvent<> ev;
    std::vector<std::string> calls;
    // Declared ahead of the listeners because the lambdas capture them by reference. They are read
    // only once Invoke runs, when self and later have been assigned.
    rt::Ref<IEventLink> self, later, added;
    self = ev.Add([&] {
        calls.push_back("self");
        self->disconnect();
        calls.push_back("self-after");  // its own callback stays valid to the end
    });
    ev.Add([&] {
        calls.push_back("b");
        later->disconnect();
        if (added) return;
        added = ev.Add([&] { calls.push_back("added"); });
        EXPECT_EQ(ev.Count(), 6);  // removed entries stay listed until the invoke ends
    });
    ev.Add([] { throw std::runtime_error("listener failed"); });
    later = ev.Add([&] { calls.push_back("later"); });
    ev.Add([&] { calls.push_back("last"); });

    ev.Invoke();
    // "later" is missing because b disconnected it before its turn, and "added" because it joined
    // after the invoke had begun. The listener that throws between them doesn't keep "last" from
    // running.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "self-after", "b", "last"}));
    EXPECT_EQ(log.Count(engine::LogType::Exception, "listener failed"), 1u);
    EXPECT_EQ(ev.Count(), 4);  // two gone, one added

    calls.clear();
    ev.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "last", "added"}));
}

TEST(ActionEvent, ReleaseDuringInvoke) {
    ActionEvent<int> ev;
    int calls = 0;
    ev.Add([&](int) { ++calls; });
    auto releaser = ev.Add([&](int) {
        ++calls;
        ev.Release();
    });
    auto after = ev.Add([&](int) { ++calls; });
    ev.Invoke(0);
    // The first listener and the releaser ran; the third had been released before its turn came.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ev.Count(), 0);
    EXPECT_FALSE(after->connected());
    EXPECT_FALSE(releaser->connected());
    ev.Invoke(0);
    EXPECT_EQ(calls, 2);

    // Outside an invoke: handles read as disconnected and find nothing to remove.
    auto link = ev.Add([&](int) { ++calls; });
    ev.Release();
    EXPECT_FALSE(link->connected());
    link->disconnect();
    ev.Invoke(0);
    EXPECT_EQ(calls, 2);
}

// A listener that invokes its own event: each invoke visits the listeners it
// found at its start, and the list is compacted once, when the outer invoke ends.
TEST(ActionEvent, ReentrantInvokeIsSafe) {
    ActionEvent<int> ev;
    std::vector<std::string> calls;
    rt::Ref<IEventLink> victim, spare;
    ev.Add([&](int depth) {
        calls.push_back("outer" + std::to_string(depth));
        if (depth == 0) {
            spare = ev.Add([&](int d) { calls.push_back("spare" + std::to_string(d)); });
            ev.Invoke(1);
        }
    });
    ev.Add([&](int depth) {
        calls.push_back("remover" + std::to_string(depth));
        if (depth == 1) victim->disconnect();
    });
    victim = ev.Add([&](int d) { calls.push_back("victim" + std::to_string(d)); });

    ev.Invoke(0);
    // The outer invoke starts with three listeners, so it never visits spare. The inner one starts
    // with four: it runs outer1 and remover1, skips the victim just disconnected, and reaches
    // spare1. Back outside, remover0 runs and the victim is skipped again.
    EXPECT_EQ(calls, (std::vector<std::string>{"outer0", "outer1", "remover1", "spare1", "remover0"}));
    EXPECT_EQ(ev.Count(), 3);

    calls.clear();
    ev.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"outer2", "remover2", "spare2"}));
}

TEST(ActionEvent, ListenerMayDestroyTheEvent) {
    auto ev = std::make_unique<ActionEvent<>>();
    int calls = 0;
    ev->Add([&] {
        ++calls;
        ev.reset();
    });
    // This handle outlives the event, so it must still answer connected() after the event is
    // destroyed.
    auto next = ev->Add([&] { ++calls; });
    ev->Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(next->connected());
}
