// Event agents, the agent component base and the UI-event hooks.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "app/host/App.h"
#include "app/host/ILScriptor.h"
#include "core/events/EventAgent.h"
#include "core/events/EventAgentMono.h"
#include "core/events/EventKey.h"
#include "core/events/ObjectExtension.h"
#include "core/timers/TimerMgr.h"
#include "engine/objects/EventTrigger.h"
#include "engine/objects/SceneObject.h"

namespace {

using BF::EventAgent;
using BF::ObjectExtension;
using BF::PanelEvent;
using testsupport::LogCapture;

// Makes a distinct panel pointer out of an int's address, since UIPanelBase is only declared here.
// Such a pointer may be compared but never dereferenced.
BF::UIPanelBase* PanelAt(int& where) { return reinterpret_cast<BF::UIPanelBase*>(&where); }

class Agents : public ::testing::Test {
protected:
    // The static fire functions take no bus argument; they reach the event set installed on this
    // App, so it has to be in place before a test subscribes.
    Agents() { app.eventSet(std::make_shared<BF::EventSet>()); }
    BF::App app;
};

TEST_F(Agents, ReleaseDropsEverySubscriptionAndRecycleReturnsTheAgent) {
    EventAgent::Ptr a = EventAgent::Create();
    std::vector<std::string> calls;
    // One subscription for each callback shape: no argument, one untyped, two untyped and one
    // typed. Each has its own id, so each fire below reaches exactly one of them.
    a->Subscribe(1, [&] { calls.push_back("none"); });
    a->Subscribe(2, [&](const BF::Ev::Arg&) { calls.push_back("one"); });
    a->Subscribe(3, [&](const BF::Ev::Arg&, const BF::Ev::Arg&) { calls.push_back("two"); });
    a->SubscribeAction<int>(4, [&](const int& v) { calls.push_back("int " + std::to_string(v)); });
    ASSERT_EQ(a->Connects.size(), 4u);
    EventAgent::fireEvent(1);
    EventAgent::fireEvent(2, 5);
    EventAgent::fireEvent(3, 5, "x");
    EventAgent::fireEvent(4, 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"none", "one", "two", "int 7"}));

    a->Release();
    EXPECT_TRUE(a->Connects.empty());
    a->Release();  // again: nothing happens
    // Both arguments are passed to all four ids, and the count of 4 from the first round must not
    // move.
    for (uint64_t id : {1, 2, 3, 4}) EventAgent::fireEvent(id, 1, 2);
    EXPECT_EQ(calls.size(), 4u);

    // Still usable; Recycle drops the new subscription and returns the agent.
    a->Subscribe(1, [&] { calls.push_back("again"); });
    // Kept as a raw pointer because Recycle sets `a` to null, and the address is needed below to
    // recognise the reused agent.
    EventAgent* before = a.get();
    EventAgent::Recycle(a);
    EXPECT_EQ(a, nullptr);
    EventAgent::Recycle(a);  // null: ignored
    EventAgent::fireEvent(1);
    EXPECT_EQ(calls.size(), 4u);
    EventAgent::Ptr b = EventAgent::Create();
    EXPECT_EQ(b.get(), before);
    EXPECT_TRUE(b->Connects.empty());
    EventAgent::Recycle(std::move(b));
}

TEST_F(Agents, ANamedPanelSubscriberHearsBeforeTheAllPanelsOne) {
    EventAgent::Ptr a = EventAgent::Create();
    std::vector<std::string> calls;
    int shop = 0, bag = 0;
    // Subscribed before the named one on purpose: the expected order then can't come from the
    // order of subscription.
    a->Subscribe(PanelEvent::Open, [&](BF::UIPanelBase* p) { calls.push_back(p == PanelAt(shop) ? "all shop" : "all bag"); });
    a->Subscribe(PanelEvent::Open, "UIShopPanel", [&](BF::UIPanelBase* p) {
        calls.push_back(p == PanelAt(shop) ? "named shop" : "named wrong");
    });
    EventAgent::fireEvent(PanelEvent::Open, "UIShopPanel", PanelAt(shop));
    EventAgent::fireEvent(PanelEvent::Open, "UIBagPanel", PanelAt(bag));
    // The shop fire reaches both subscribers, the named one first. The bag fire matches no named
    // subscription and reaches only the all-panels one.
    EXPECT_EQ(calls, (std::vector<std::string>{"named shop", "all shop", "all bag"}));

    // Open subscribers never hear Close, whatever the panel type.
    calls.clear();
    // The event number is part of the key: Close is 1 and sets bit 36, while Open is 0 and leaves
    // it clear, so one name gives two different keys.
    for (const char* name : {"UIShopPanel", "UIBagPanel", "", "ALL_PANEL"})
        EventAgent::fireEvent(PanelEvent::Close, name, PanelAt(shop));
    EXPECT_TRUE(calls.empty());
    EventAgent::Recycle(a);
}

TEST(AgentsWithoutApp, SubscribingAndFiringLogAndGiveNull) {
    LogCapture log;
    EventAgent::Ptr a = EventAgent::Create();
    EXPECT_EQ(a->Subscribe(1, [] {}), nullptr);
    EXPECT_EQ(a->Subscribe(PanelEvent::Open, [](BF::UIPanelBase*) {}), nullptr);
    EXPECT_TRUE(a->Connects.empty());
    EventAgent::fireEvent(PanelEvent::Open, "UIShopPanel", nullptr);
    // One error for each of the three calls: two subscriptions and one fire.
    EXPECT_EQ(log.Errors("no App event set"), 3u);
    EventAgent::Recycle(a);
}

// ---- the component base

class Owner : public BF::EventAgentMono {
public:
    using EventAgentMono::Event;
    using EventAgentMono::ReleaseAll;
    using EventAgentMono::Timer;
};

class AgentMono : public enginetest::EngineTest {
protected:
    // Members are built before this body runs, so `parent` already exists when it is installed as
    // the main timer.
    AgentMono() {
        app.eventSet(std::make_shared<BF::EventSet>());
        app.mainTimer(parent);
    }
    // Takes the timer off the App before the members are destroyed.
    ~AgentMono() override { app.mainTimer(nullptr); }
    // A clock moved by hand: `parent` reads this value through its lambda, so time passes only
    // when a test adds to it. It is declared ahead of `parent` and so outlives it.
    int64_t now = rt::DateTime(2024, 3, 4, 12, 0, 0).Ticks();
    std::shared_ptr<BF::TimerMgr> parent =
        std::make_shared<BF::TimerMgr>(std::make_shared<BF::TimeGet>([this] { return now; }));
    BF::App app;
};

TEST_F(AgentMono, DisablingDropsSubscriptionsAndCancelsTimers) {
    auto* owner = engine::SceneObject::Create("owner")->AddComponent<Owner>();
    int calls = 0;
    owner->Event()->Subscribe(9, [&] { ++calls; });
    ASSERT_NE(owner->Timer(), nullptr);
    // The timers add 100 where the event callback adds 1, so a wrong total shows which kind of
    // callback got through.
    owner->Timer()->Register(1, 5, [&] { calls += 100; });
    owner->Timer()->Register(2, 5, [&] { calls += 100; });
    // Timers registered through the owner are counted in the parent, which is how the test sees
    // them appear here and vanish on disabling.
    EXPECT_EQ(parent->Count(), 2u);
    EventAgent* first = owner->Event();

    owner->enabled(false);
    EXPECT_EQ(parent->Count(), 0u);
    EventAgent::fireEvent(9);
    // The clock has to move and be checked, or a timer that survived the disabling would go
    // unnoticed.
    now += 3 * rt::TicksPerSecond;
    parent->CheckTimer();
    EXPECT_EQ(calls, 0);

    owner->enabled(true);
    EventAgent* fresh = owner->Event();
    EXPECT_TRUE(fresh->Connects.empty());
    EXPECT_EQ(fresh, first);  // the pool hands the released agent out again, emptied
    fresh->Subscribe(9, [&] { ++calls; });
    // Destroyed while enabled and still subscribed, so destruction too must drop the subscription;
    // the fire that follows would otherwise raise `calls` to 1.
    engine::Object::DestroyImmediate(owner->sceneObject());
    EventAgent::fireEvent(9);
    EXPECT_EQ(calls, 0);
}

TEST_F(AgentMono, WithoutAMainTimerTheTimerIsNull) {
    LogCapture log;
    // Undoes the fixture's setup, leaving the App in place but without a timer.
    app.mainTimer(nullptr);
    auto* owner = engine::SceneObject::Create("owner")->AddComponent<Owner>();
    EXPECT_EQ(owner->Timer(), nullptr);
    EXPECT_EQ(log.Errors("no App main timer"), 1u);
    engine::Object::DestroyImmediate(owner->sceneObject());
}

// ---- lookups

TEST_F(AgentMono, HostLookupsAndGetOrAdd) {
    auto* root = engine::SceneObject::Create("root");
    auto* child = engine::SceneObject::Create("child");
    child->transform()->SetParent(root->transform());
    auto* a = root->AddComponent<zel::ILScriptor>();
    auto* b = root->AddComponent<zel::ILScriptor>();
    auto* c = child->AddComponent<zel::ILScriptor>();
    // The inactive child tells the two settings of includeInactive apart: its host `c` is left out
    // with false and found with true.
    child->SetActive(false);
    EXPECT_EQ(ObjectExtension::GetILScriptors(root->transform()), (std::vector<zel::ILScriptor*>{a, b}));
    // Starts with a wrong element to show that the list is replaced; appending would give c, a, b.
    std::vector<zel::ILScriptor*> ils{c};
    ObjectExtension::GetILScriptorsInChildren(a, false, ils);
    EXPECT_EQ(ils, (std::vector<zel::ILScriptor*>{a, b}));
    EXPECT_EQ(ObjectExtension::GetILScriptorsInChildren(root, true), (std::vector<zel::ILScriptor*>{a, b, c}));

    EXPECT_EQ(ObjectExtension::GetOrAddComponent<zel::ILScriptor>(child), c);
    // Passing a component adds the trigger to that component's own object, so the lookup through
    // `root` below finds the same one.
    auto* trigger = ObjectExtension::GetOrAddComponent<engine::EventTrigger>(a);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(ObjectExtension::GetOrAddComponent<engine::EventTrigger>(root), trigger);
    engine::Object::DestroyImmediate(root);
    // Capturing starts after the destruction, so only errors from the two calls below are counted.
    // The host lookup is silent and GetOrAddComponent logs, which makes one.
    LogCapture log;
    EXPECT_TRUE(ObjectExtension::GetILScriptors(a).empty());  // destroyed: none
    EXPECT_EQ(ObjectExtension::GetOrAddComponent<engine::EventTrigger>(a), nullptr);
    EXPECT_EQ(log.Errors("no scene object"), 1u);
}

// ---- UI-event hooks (engine reports go to the fixture)

class Triggers : public enginetest::EngineTest {};

TEST_F(Triggers, CountedListenersRunTheirCountThenLeave) {
    engine::Event<> e;
    int calls = 0;
    auto l = ObjectExtension::AddListener(e, [&] { ++calls; }, 2);
    ASSERT_NE(l, nullptr);
    for (int i = 0; i < 3; ++i) e.Invoke();
    // The third invoke finds no listener: the wrapper removed itself during the second, when its
    // count reached 0.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(e.GetRuntimeListenerCount(), 0);

    // Raising the event from inside still counts each run.
    engine::Event<int> typed;
    std::vector<int> seen;
    ObjectExtension::AddListener<int>(typed, [&](int v) {
        seen.push_back(v);
        // Invoke(1) records 1 and raises 2, which records 2 and raises 3, which records 3. The
        // count is then used up, so neither the nested Invoke(4) nor the later Invoke(10) records
        // anything.
        if (v < 5) typed.Invoke(v + 1);
    }, 3);
    typed.Invoke(1);
    typed.Invoke(10);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    // The wrapper leaves the event that calls it, also after that event was
    // moved; one that throws still counts its runs.
    engine::Event<> moved;
    int throws = 0;
    ObjectExtension::AddListener(moved, [&] {
        ++throws;
        throw std::runtime_error("listener");
    }, 2);
    // The wrapper asks for the event now invoking it instead of remembering where it was added, so
    // it removes itself from `target`.
    engine::Event<> target = std::move(moved);
    for (int i = 0; i < 3; ++i) target.Invoke();
    EXPECT_EQ(throws, 2);
    // Each throw is reported and the loop goes on. The count drops before the function is called,
    // so a run that throws is still used up.
    EXPECT_EQ(Errors("listener"), 2u);
    EXPECT_EQ(target.GetRuntimeListenerCount(), 0);

    // 0 or less: the function itself, for good.
    engine::Event<>::Function forever = [&] { ++calls; };
    auto kept = ObjectExtension::AddListener(e, forever, 0);
    for (int i = 0; i < 3; ++i) e.Invoke();
    // The 2 counted runs from the start plus 3 from this listener, which has no limit.
    EXPECT_EQ(calls, 5);
    // The returned listener is what RemoveListener needs. Taking it off also brings the run-time
    // count back to 0 for the last check.
    e.RemoveListener(kept);

    // Null: nothing added, the same shared listener each time.
    auto n1 = ObjectExtension::AddListener(e, nullptr, 2);
    // The function is tested for null before the count is looked at, so 2 and 0 give the same
    // result.
    auto n2 = ObjectExtension::AddListener(e, nullptr, 0);
    EXPECT_EQ(n1, n2);
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(e.GetRuntimeListenerCount(), 0);
}

TEST_F(Triggers, SetListenerReplacesWhatRunsOnTheEvent) {
    engine::Event<> e;
    std::vector<std::string> calls;
    // `name` is captured by value because the loop variable is gone by the time the event is
    // invoked.
    for (const char* name : {"p1", "p2", "p3"}) e.AddPersistentListener([&calls, name] { calls.push_back(name); });
    e.AddListener([&] { calls.push_back("runtime"); });
    ObjectExtension::SetListener(e, [&] { calls.push_back("call"); });
    e.Invoke();
    // Neither the run-time listener nor the three persistent ones are heard; only the replacement
    // runs.
    EXPECT_EQ(calls, (std::vector<std::string>{"call"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e.GetPersistentListenerState(i), engine::ListenerState::Off);

    // The one-argument form leaves persistent listeners alone.
    engine::Event<int> typed;
    calls.clear();
    typed.AddPersistentListener([&](int) { calls.push_back("persistent"); });
    typed.AddListener([&](int) { calls.push_back("runtime"); });
    ObjectExtension::SetListener<int>(typed, [&](int) { calls.push_back("call"); });
    typed.Invoke(1);
    // Only the run-time listener was replaced, and the persistent one still runs ahead of the new
    // one.
    EXPECT_EQ(calls, (std::vector<std::string>{"persistent", "call"}));
}

TEST_F(Triggers, EntriesAreMadeOnceAndRaisedWithTheData) {
    auto* trigger = engine::SceneObject::Create("button")->AddComponent<engine::EventTrigger>();
    using T = engine::EventTriggerType;
    engine::EventTrigger::Entry* click = ObjectExtension::GetEntry(trigger, T::PointerClick);
    // The second request must return the entry made by the first, not append another of the same
    // type.
    EXPECT_EQ(ObjectExtension::GetEntry(trigger, T::PointerClick), click);
    EXPECT_EQ(trigger->triggers().size(), 1u);

    std::vector<std::string> calls;
    auto data = rt::New<engine::BaseEventData>();
    ObjectExtension::AddListener(trigger, T::PointerClick, [&](rt::Ref<engine::BaseEventData> d) {
        // Compares references, so the listener must receive the very object that was raised.
        calls.push_back(d == data ? "click" : "click other");
    });
    ObjectExtension::AddListener(trigger, T::PointerDown, [&](rt::Ref<engine::BaseEventData>) { calls.push_back("down"); }, 1);
    EXPECT_EQ(trigger->triggers().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        trigger->Raise(T::PointerDown, data);
        trigger->Raise(T::PointerClick, data);
    }
    // "down" had a count of 1 and leaves during the first pass; "click" has no limit and runs in
    // both.
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "click", "click"}));

    calls.clear();
    // Replaces the earlier click listener and is itself limited to one call, so the second raise
    // finds nothing to run.
    ObjectExtension::SetListener(trigger, T::PointerClick, [&](rt::Ref<engine::BaseEventData>) { calls.push_back("new"); }, 1);
    trigger->Raise(T::PointerClick, data);
    trigger->Raise(T::PointerClick, data);
    EXPECT_EQ(calls, (std::vector<std::string>{"new"}));

    LogCapture log;
    engine::Object::DestroyImmediate(trigger->sceneObject());
    // The old pointer is passed on purpose: GetEntry must notice that the trigger is destroyed,
    // log it and return null without touching its entries.
    EXPECT_EQ(ObjectExtension::GetEntry(trigger, T::PointerClick), nullptr);
    EXPECT_EQ(log.Errors("no event trigger"), 1u);
}

}  // namespace
