/*
 * Checks the calling order, stopping, error handling and lifetime rules of events and of the keyed
 * set that holds them. A fire walks a snapshot of the subscribers taken at its start, from the
 * highest group down: one that is disconnected meanwhile is skipped, and one that is added waits
 * for the next fire. A key whose event has run empty goes away at the end of a fire, not at the
 * disconnect. Callbacks that disconnect themselves capture a Ref declared beforehand and assigned
 * before the fire.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/events/Event.h"
#include "core/events/EventSet.h"

using BF::Ev::Arg;
using BF::Ev::Event;
using BF::Ev::IConnection;
using Set = BF::Ev::EventSet<uint64_t>;

namespace {
// The tests use kKey + 1 as a second, separate key.
constexpr uint64_t kKey = 42;
}

TEST(EventSet, GroupsRunHighestFirstAndFalseStopsTheWalk) {
    Set set;
    std::string order;
    bool stop = false;
    set.Subscribe(kKey, [&] { order += "m1 "; });  // group -1, subscribed first
    set.subscribe(kKey, 5, [&] {
        order += "5 ";
        return !stop;
    });
    set.Subscribe(kKey, 0, [&] { order += "0 "; });
    set.Subscribe(kKey, [&] { order += "m1b "; });
    set.fireEvent(kKey);
    // The second fire shows that the order is the same on a repeated walk.
    set.fireEvent(kKey);
    EXPECT_EQ(order, "5 0 m1 m1b 5 0 m1 m1b ");

    order.clear();
    // The predicate captures stop by reference, so it now returns false and groups 0 and -1 are
    // not reached.
    stop = true;
    set.fireEvent(kKey);
    EXPECT_EQ(order, "5 ");

    // The stopping subscriber was called, so the event reports a call.
    Event ev;
    ev.subscribe(5, [] { return false; });
    bool later = false;
    ev.Subscribe([&] { later = true; });
    EXPECT_TRUE(ev.fireEvent());
    EXPECT_FALSE(later);
}

TEST(EventSet, GroupedTwoArgumentPredicateRunsBeforeDefaultGroup) {
    Set set;
    std::string order;
    // Subscribed first but in group -1, so it runs after the group 3 predicate.
    set.Subscribe(kKey, [&](const Arg&, const Arg&) { order += "m1 "; });
    set.subscribe(kKey, 3, [&](const Arg& x, const Arg& y) {
        // get<int>() yields a pointer that is dereferenced unchecked, so the first fired argument
        // has to be an int. Firing 7 and "b" appends "7,b ".
        order += std::to_string(*x.get<int>()) + "," + std::string(y.text()) + " ";
        return true;
    });
    set.fireEvent(kKey, 7, "b");
    EXPECT_EQ(order, "7,b m1 ");
}

TEST(EventSet, ThrowingSubscriberIsLoggedAndCounted) {
    testsupport::LogCapture log;
    Event ev;
    int after = 0;
    // Group 1 makes the thrower run first, so after reaches 1 only if the walk goes on past the
    // exception.
    ev.Subscribe(1, [] { throw std::runtime_error("boom"); });
    ev.Subscribe([&] { ++after; });
    EXPECT_TRUE(ev.fireEvent());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "boom"), 1u);

    Event only;
    // A thrown int is logged as an exception too. The log still holds the "boom" entry, hence the
    // total of 2.
    only.Subscribe([] { throw 7; });  // not a std::exception
    EXPECT_TRUE(only.fireEvent());
    EXPECT_EQ(log.Count(engine::LogType::Exception), 2u);
}

TEST(EventSet, SubscribeAndDisconnectDuringFire) {
    Set set;
    std::vector<std::string> calls;
    rt::Ref<IConnection> late, self, added;
    set.Subscribe(kKey, 2, [&] {
        calls.push_back("first");
        late->disconnect();  // a later subscriber of this walk
        // Group 9 outranks the running group 2, yet the new subscriber is not in this walk's
        // snapshot. The next fire starts with it, giving "added", "first". The guard keeps that
        // second fire from subscribing it again.
        if (!added) added = set.Subscribe(kKey, 9, [&] { calls.push_back("added"); });
    });
    self = set.Subscribe(kKey, 1, [&] {
        calls.push_back("self");
        self->disconnect();  // its own callback, while it runs
        calls.push_back("self-after");
    });
    late = set.Subscribe(kKey, 0, [&] { calls.push_back("late"); });

    set.fireEvent(kKey);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "self-after"}));
    EXPECT_FALSE(late->connected());
    EXPECT_FALSE(self->connected());

    calls.clear();
    set.fireEvent(kKey);
    EXPECT_EQ(calls, (std::vector<std::string>{"added", "first"}));
}

TEST(EventSet, NestedFireOfTheSameKeyTakesItsOwnSnapshot) {
    Set set;
    int depth = 0, calls = 0;
    set.Subscribe(kKey, [&] {
        ++calls;
        // The old depth is compared: 0 and 1 fire again and 2 does not, so the nesting ends after
        // three levels.
        if (depth++ < 2) set.fireEvent(kKey);
    });
    rt::Ref<IConnection> other = set.Subscribe(kKey, [&] { ++calls; });
    set.fireEvent(kKey);
    EXPECT_EQ(calls, 6);  // three levels, two subscribers each
    EXPECT_TRUE(set.isEventPresent(kKey));
}

TEST(EventSet, EmptiedKeyIsRemovedOnlyByAFire) {
    Set set;
    // Emptied during a fire: gone at the end of that fire.
    rt::Ref<IConnection> a;
    a = set.Subscribe(kKey, [&] { a->disconnect(); });
    set.fireEvent(kKey);
    EXPECT_FALSE(set.isEventPresent(kKey));

    // Emptied outside a fire: stays until the key is fired again.
    rt::Ref<IConnection> b = set.Subscribe(kKey, [] {});
    b->disconnect();
    b->disconnect();  // a second call does nothing
    EXPECT_TRUE(set.isEventPresent(kKey));
    set.fireEvent(kKey);
    EXPECT_FALSE(set.isEventPresent(kKey));

    // A key without an entry: nothing happens, nothing is created.
    set.fireEvent(kKey + 1);
    EXPECT_FALSE(set.isEventPresent(kKey + 1));

    Event ev;
    rt::Ref<IConnection> c = ev.Subscribe([] {});
    c->disconnect();
    // With no subscriber left there is nobody to call, so the fire reports false.
    EXPECT_EQ(ev.Count(), 0);
    EXPECT_FALSE(ev.fireEvent());
}

TEST(EventSet, MutedSetCallsAndRemovesNothing) {
    Set set;
    int calls = 0;
    set.Subscribe(kKey, [&] { ++calls; });
    rt::Ref<IConnection> gone = set.Subscribe(kKey + 1, [] {});
    gone->disconnect();
    set.isMuted(true);
    // A muted fire returns without a call and without the usual removal, so the emptied kKey + 1
    // keeps its entry.
    set.fireEvent(kKey);
    set.fireEvent(kKey + 1, 1);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(set.isEventPresent(kKey + 1));
    set.isMuted(false);
    // Fires made while muted are not replayed: calls becomes 1, not 2.
    set.fireEvent(kKey);
    EXPECT_EQ(calls, 1);

    BF::EventSet bus;
    bus.E().Subscribe(kKey, [&] { ++calls; });
    // Muting the bus mutes the set behind E(), so the fire below leaves calls at 1.
    bus.isMuted(true);
    EXPECT_TRUE(bus.E().isMuted());
    bus.E().fireEvent(kKey);
    EXPECT_EQ(calls, 1);
    bus.removeAllEvents();
    EXPECT_FALSE(bus.E().isEventPresent(kKey));
}

TEST(EventSet, RemovedEntryDetachesItsSubscriptions) {
    Set set;
    int old = 0, fresh = 0;
    rt::Ref<IConnection> a = set.Subscribe(kKey, [&] { ++old; });
    set.removeEvent(kKey);
    EXPECT_FALSE(set.isEventPresent(kKey));
    EXPECT_TRUE(a->connected());  // not disconnected, only detached
    // Creates a new event under the same key; the old subscription does not move over to it.
    set.Subscribe(kKey, [&] { ++fresh; });
    set.fireEvent(kKey);
    EXPECT_EQ(old, 0);
    EXPECT_EQ(fresh, 1);
    a->disconnect();  // touches nothing of the new entry
    EXPECT_FALSE(a->connected());
    EXPECT_TRUE(set.isEventPresent(kKey));
}

TEST(EventSet, SubscriberMayRemoveAndReplaceItsOwnKey) {
    Set set;
    int calls = 0;
    rt::Ref<IConnection> first, replacement;
    first = set.Subscribe(kKey, [&] {
        ++calls;
        first->disconnect();
        set.removeAllEvents();  // the firing event loses its last owner but the fire completes
        // Subscribed after the removal, so it lands in a new event and stays out of the running
        // walk.
        replacement = set.Subscribe(kKey, [&] { calls += 10; });
    });
    rt::Ref<IConnection> second;
    second = set.Subscribe(kKey, [&] {  // still in the walk's snapshot
        ++calls;
        second->disconnect();
    });
    set.fireEvent(kKey);
    EXPECT_EQ(calls, 2);
    // The emptied event is not the one under the key any more: the new entry stays.
    EXPECT_TRUE(set.isEventPresent(kKey));
    // Just the replacement is left under the key: 2 + 10 gives 12.
    set.fireEvent(kKey);
    EXPECT_EQ(calls, 12);
}

TEST(EventSet, IActionReceivesEachArity) {
    // Each overload leaves its own mark, so the text shows which arity was called: "0", then
    // "1:5", then " 2:xnull" for "x" and nullptr.
    struct Recorder : BF::Ev::IAction {
        std::string seen;
        void Action() override { seen += "0"; }
        void Action(const Arg& p) override { seen += "1:" + std::to_string(*p.get<int>()); }
        void Action(const Arg& x, const Arg& y) override {
            seen += " 2:" + std::string(x.text()) + y.typeName();
        }
    };
    Set set;
    auto rec = rt::MakeRef<Recorder>();
    rt::Ref<IConnection> c = set.Subscribe(kKey, rec);
    set.fireEvent(kKey);
    set.fireEvent(kKey, 5);
    set.fireEvent(kKey, "x", nullptr);
    EXPECT_EQ(rec->seen, "01:5 2:xnull");
    c->disconnect();
    set.fireEvent(kKey);
    EXPECT_EQ(rec->seen, "01:5 2:xnull");
}

TEST(EventSet, DuplicateSubscriptionRunsTwice) {
    Event ev;
    int calls = 0;
    std::function<void()> f = [&] { ++calls; };
    // The same function subscribed twice gives two independent connections, so disconnecting one
    // leaves a count of 1.
    rt::Ref<IConnection> a = ev.Subscribe(f);
    rt::Ref<IConnection> b = ev.Subscribe(f);
    ev.fireEvent();
    EXPECT_EQ(calls, 2);
    a->disconnect();
    EXPECT_EQ(ev.Count(), 1);
    // The connection has already left the event, so there is nothing to remove and the result is
    // false.
    EXPECT_FALSE(ev.unsubscribe(a.get()));
}

TEST(EventSet, SubscriberMayDestroyItsEvent) {
    auto ev = rt::MakeRef<Event>();
    int calls = 0;
    // Group 1 runs first, so the last owner is gone before the second subscriber is called.
    ev->Subscribe(1, [&] {
        ++calls;
        ev.reset();  // the last owner
    });
    rt::Ref<IConnection> later = ev->Subscribe([&] { ++calls; });
    // The callback empties ev during the fire, so the call goes through a plain pointer. It must
    // not be used once the fire has returned.
    Event* raw = ev.get();
    EXPECT_TRUE(raw->fireEvent());
    EXPECT_EQ(calls, 2);  // the walk finishes its snapshot
    EXPECT_TRUE(later->connected());
    later->disconnect();  // its event is gone: nothing to touch
    EXPECT_FALSE(later->connected());
}
