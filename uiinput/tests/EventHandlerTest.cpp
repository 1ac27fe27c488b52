// The hook layer: vetoes, one-shot hooks, ids, hooks added during a run,
// nested hierarchy deliveries and the event mask.
#include <gtest/gtest.h>

#include <stdexcept>

#include "UiEventFixture.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace uievents {
namespace {

using V = std::vector<std::string>;
using BF::EventHandler;

// Checks EventHandler by the order of strings in a shared log: hooks and Recorders append to it,
// and Take() hands back what has gathered since the last call. Most tests call Chain first, add
// hooks to the click list, then deliver either to one object with Execute or up the parents with
// ExecuteHierarchy. In the chain only root and mid carry a Recorder, so a click sent to leaf has
// to climb to mid. A hook's return value decides whether it stays registered; a veto is a separate
// flag in the hook's Data.
class EventHandlerTest : public UiEventTest {
protected:
    EventHandlerTest() { data = rt::MakeRef<PointerEventData>(); }
    // root > mid > leaf, each with a Recorder.
    void Chain() {
        root = SceneObject::Create("root");
        root->AddComponent<Recorder>();
        mid = SceneObject::Create("mid");
        mid->transform()->SetParent(root->transform(), false);
        mid->AddComponent<Recorder>();
        leaf = SceneObject::Create("leaf");
        leaf->transform()->SetParent(mid->transform(), false);
    }
    // A reference to the handler's own hook list, not a copy: hooks added here are the ones
    // Execute runs, and it still takes new hooks after EventHandler::Release().
    EventHandler::HandlerBase& clicks = EventHandler::pointerClickHandler();
    rt::Ref<PointerEventData> data;
    SceneObject *root = nullptr, *mid = nullptr, *leaf = nullptr;
};

TEST_F(EventHandlerTest, AVetoStopsLaterHooksTheHandlerAndPostHooks) {
    Chain();
    // The comma expression logs and then yields true, which keeps the hook for the next run. The
    // last argument is the priority, and higher numbers run first.
    clicks.Add([](SceneObject* go, BaseEventData&) { return Log().push_back("pre30:" + go->name()), true; }, 30);
    clicks.Add(
        [](EventHandler::Data& d) {
            Log().push_back("veto:" + d.go->name());
            // False is the veto, so only mid is refused. The true returned below merely keeps the
            // hook registered.
            d.isOutValue = d.go->name() != "mid";
            return true;
        },
        20);
    clicks.Add([](SceneObject* go, BaseEventData&) { return Log().push_back("pre10:" + go->name()), true; }, 10);
    clicks.AddEnd([](SceneObject* go, BaseEventData&) { return Log().push_back("post:" + go->name()), true; }, 0);

    // A vetoed delivery still reports true although mid's Recorder never ran: the veto counts as
    // handling the event.
    EXPECT_TRUE(EventHandler::Execute(mid, *data, ExecuteEvents::pointerClickHandler()));
    EXPECT_EQ(Take(), (V{"pre30:mid", "veto:mid"}));

    // Up the chain from the leaf (no handler there): the veto at mid makes mid the handler.
    EXPECT_EQ(EventHandler::ExecuteHierarchy(leaf, *data, ExecuteEvents::pointerClickHandler()), mid);
    // At leaf nothing is vetoed, so both pre hooks and the post hook run even though no handler is
    // there, and the walk moves up. At mid the veto at 20 cuts off pre10, the Recorder and the
    // post hook, and root is never visited.
    EXPECT_EQ(Take(), (V{"pre30:leaf", "veto:leaf", "pre10:leaf", "post:leaf", "pre30:mid", "veto:mid"}));
}

TEST_F(EventHandlerTest, WithoutAVetoTheHandlerRunsBetweenPreAndPostHooks) {
    Chain();
    clicks.Add([](SceneObject*, BaseEventData&) { return Log().push_back("pre"), true; }, 0);
    clicks.AddEnd([](SceneObject*, BaseEventData&) { return Log().push_back("post"), true; }, 0);
    EXPECT_EQ(EventHandler::ExecuteHierarchy(leaf, *data, ExecuteEvents::pointerClickHandler()), mid);
    // The first "pre", "post" pair belongs to leaf, which has no handler to run between them. The
    // second pair encloses mid's click, and the walk ends there, so root logs nothing.
    EXPECT_EQ(Take(), (V{"pre", "post", "pre", "mid:Click", "post"}));
    // Execute does not climb: hooks alone do not make leaf a handler, so the result is false.
    EXPECT_FALSE(EventHandler::Execute(leaf, *data, ExecuteEvents::pointerClickHandler()));
}

TEST_F(EventHandlerTest, OneShotHooksRunOnceAndIdsRestartAfterRelease) {
    Chain();
    int once = 0;
    // Returning false removes the hook after this call, so the count stays at 1 over the three
    // deliveries below.
    int id = clicks.Add([&](SceneObject*, BaseEventData&) { return ++once, false; }, 0);
    EXPECT_EQ(id, 1);
    for (int i = 0; i < 3; ++i) EventHandler::Execute(mid, *data, ExecuteEvents::pointerClickHandler());
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(clicks.Remove(id)) << "a one-shot hook is gone once it ran";

    int kept = clicks.Add([](SceneObject*, BaseEventData&) { return true; }, 0);
    // The list is empty again by now, yet the id is 2: ids are not reused while the handler lives
    // on, so an old id cannot remove a newer hook.
    EXPECT_EQ(kept, 2);
    EXPECT_TRUE(clicks.Remove(kept));
    EXPECT_FALSE(clicks.Remove(kept));
    // Real ids start at 1, which leaves 0 free to mean that no hook was added.
    EXPECT_EQ(clicks.Add(EventHandler::HookFn{}, 0), 0) << "an empty function adds nothing";

    EventHandler::Release();
    EXPECT_EQ(clicks.Add([](SceneObject*, BaseEventData&) { return true; }, 0), 1);
}

TEST_F(EventHandlerTest, AHookAddedDuringARunJoinsFromTheNextRun) {
    Chain();
    // A(10) adds C(20) on its first call and removes itself; B(5) must still run once.
    bool added = false;
    clicks.Add(
        [&](SceneObject*, BaseEventData&) {
            Log().push_back("A");
            if (!added) {
                added = true;
                // C is added with priority 20 while the hook at 10 is running, so its place in the
                // order lies before the one being run.
                clicks.Add([](SceneObject*, BaseEventData&) { return Log().push_back("C"), true; }, 20);
            }
            return false;
        },
        10);
    clicks.Add([](SceneObject*, BaseEventData&) { return Log().push_back("B"), true; }, 5);
    EventHandler::Execute(root, *data, ExecuteEvents::pointerClickHandler());
    // The first run keeps to the hooks it began with: C is absent, and A's removal does not make
    // the run skip B.
    EXPECT_EQ(Take(), (V{"A", "B", "root:Click"}));
    EventHandler::Execute(root, *data, ExecuteEvents::pointerClickHandler());
    // Now C at 20 comes before B at 5 although it was added later, and A is gone.
    EXPECT_EQ(Take(), (V{"C", "B", "root:Click"}));
}

TEST_F(EventHandlerTest, AThrowingHookIsReportedAndTheDeliveryGoesOn) {
    Chain();
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    clicks.Add([](SceneObject*, BaseEventData&) -> bool { throw std::runtime_error("hook failed"); }, 10);
    clicks.Add([](SceneObject*, BaseEventData&) { return Log().push_back("next"), true; }, 0);
    // An exception is not a veto: the hook at 0 and mid's Recorder still run, and the failure
    // shows up as one logged error.
    EXPECT_TRUE(EventHandler::Execute(mid, *data, ExecuteEvents::pointerClickHandler()));
    EXPECT_EQ(Take(), (V{"next", "mid:Click"}));
    EXPECT_EQ(Errors("hook failed"), 1u);
}

TEST_F(EventHandlerTest, ANestedHierarchyDeliveryLeavesTheOuterWalkIntact) {
    Chain();
    // other > otherChild: a separate chain the hook walks from inside the outer walk.
    SceneObject* other = SceneObject::Create("other");
    other->AddComponent<Recorder>();
    SceneObject* otherChild = SceneObject::Create("otherChild");
    // otherChild has no Recorder, so the inner walk must climb a step as well, just like the outer
    // one.
    otherChild->transform()->SetParent(other->transform(), false);
    bool forwarding = false;
    clicks.Add(
        [&](SceneObject* go, BaseEventData& e) {
            Log().push_back("visit:" + go->name());
            // Only the visit to leaf starts the inner walk; the flag keeps a repeated visit to
            // leaf from starting another one inside it.
            if (go == leaf && !forwarding) {
                forwarding = true;
                EXPECT_EQ(EventHandler::ExecuteHierarchy(otherChild, e, ExecuteEvents::pointerClickHandler()), other);
                forwarding = false;
            }
            return true;
        },
        0);
    EXPECT_EQ(EventHandler::ExecuteHierarchy(leaf, *data, ExecuteEvents::pointerClickHandler()), mid);
    // The inner walk finishes entirely before the outer one goes on from leaf to mid. If both used
    // the same list of parents, the outer walk would lose its place after the inner one.
    EXPECT_EQ(Take(), (V{"visit:leaf", "visit:otherChild", "visit:other", "other:Click", "visit:mid", "mid:Click"}));
}

TEST_F(EventHandlerTest, EventMaskStopsBubbling) {
    Chain();
    leaf->AddComponent<BF::EventMask>();
    using K = EventTriggerType;
    // Runs through the kinds by number, so it relies on their values being consecutive from
    // PointerEnter to Cancel.
    for (int k = int(K::PointerEnter); k <= int(K::Cancel); ++k) {
        const EventFunctionBase& f = ExecuteEvents::ForKind(K(k));
        rt::Ref<BaseEventData> d;
        if (K(k) == K::Move)
            d = rt::MakeRef<AxisEventData>();
        else
            d = rt::MakeRef<PointerEventData>();
        // The mask itself counts as the handler for each kind, so the walk ends at leaf before the
        // Recorders on mid and root are asked.
        EXPECT_EQ(EventHandler::ExecuteHierarchy(leaf, *d, f), leaf) << k;
    }
    EXPECT_TRUE(Take().empty()) << "no parent received anything";
}

TEST_F(EventHandlerTest, UIEventHandlerCallsItsFieldsAndClearsThemOnDestroy) {
    auto* go = SceneObject::Create("h");
    auto* h = go->AddComponent<BF::UIEventHandler>();
    int clicksSeen = 0;
    h->OnPointerClick_ = [&](PointerEventData&) { ++clicksSeen; };
    EventHandler::Execute(go, *data, ExecuteEvents::pointerClickHandler());
    EventHandler::Execute(go, *data, ExecuteEvents::pointerDownHandler());  // no field: nothing
    EXPECT_EQ(clicksSeen, 1);
    Object::DestroyImmediate(h);
    // Destroying the component must not call the field, so the count is still 1.
    EXPECT_EQ(clicksSeen, 1);
}

}  // namespace
}  // namespace uievents


namespace uievents {
namespace {

TEST_F(EventHandlerTest, HotCodeAddsAndRemovesHooksByName) {
    Chain();
    const rt::Type* t = rt::Registry::Instance().FindType("BF.EventHandler");
    ASSERT_NE(t, nullptr);
    std::vector<std::string> seen;
    // The delegate gets its arguments boxed, with the target object first, and returns a boxed
    // true so that the hook stays for an explicit Remove.
    auto veto = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object> args) {
            auto target = args[0].As<Handle<SceneObject>>();
            seen.push_back(target ? target->name() : "null");
            return rt::Object(true);
        },
        "Hot", "OnClick");
    const int32_t click = int32_t(EventTriggerType::PointerClick);
    // The empty first object stands in for an instance, as Add is called without one; the event
    // kind is passed as a plain integer.
    rt::Object id = t->GetMethod("Add")->Call(rt::Object(), click, veto, 0);
    ASSERT_EQ(id.As<int32_t>(), 1);
    EventHandler::Execute(mid, *data, ExecuteEvents::pointerClickHandler());
    EXPECT_EQ(seen, (V{"mid"}));
    // Removal takes the kind and the id returned above. It also matters for lifetime, since the
    // delegate holds a reference to the local list of names.
    EXPECT_TRUE(t->GetMethod("Remove")->Call(rt::Object(), click, 1).As<bool>());
    // An unknown kind is refused with id 0 and one logged error rather than an exception.
    EXPECT_EQ(t->GetMethod("Add")->Call(rt::Object(), 99, veto, 0).As<int32_t>(), 0);
    EXPECT_EQ(Errors("no event kind 99"), 1u);
}

}  // namespace
}  // namespace uievents
