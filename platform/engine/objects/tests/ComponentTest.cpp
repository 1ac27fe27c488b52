/*
 * Exercises component lookup, delivery of messages by name, event listeners and the refusal to add
 * a component to a destroyed object. Door's handlers append a word to the component's own list, so
 * a test sends messages through a small scene tree and then compares the lists, order included.
 * Failures that the engine logs instead of throwing are counted with Errors(text). Frame() steps
 * the world once, and a deferred Destroy takes effect at the end of that step.
 */
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/Event.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::SceneObject;

// Has no engine base, so a lookup by this type must cross from the component's Behaviour side to
// its other base.
struct IDamageable {
    virtual ~IDamageable() = default;
    virtual void Hit() = 0;
};

struct Door : engine::Behaviour, IDamageable {
    std::vector<std::string> heard;
    void Hit() override { heard.push_back("hit"); }
    void Open() { heard.push_back("open"); }
    // The cast drops the fraction, so 3.0f is recorded as "damage 3" and not "damage 3.000000".
    void Damage(float f) { heard.push_back("damage " + std::to_string(static_cast<int>(f))); }
    // Takes the boxed argument as it is: "any+" means a value arrived, "any" a null one.
    void Any(const rt::Object& a) { heard.push_back(a.IsNull() ? "any" : "any+"); }
    void Follow(engine::Handle<SceneObject> who) { heard.push_back("follow " + (who ? who->name() : "null")); }
    // The table is a function-local static, built on the first call and shared by the instances,
    // so the returned pointer stays valid. Behaviour's own table is passed in as the base.
    const engine::MessageTable* messageTable() const override {
        static const engine::MessageTable table = engine::MessageTable::Builder<Door>(Behaviour::messageTable())
                                                      .Add("Open", &Door::Open)
                                                      .Add("Damage", &Door::Damage)
                                                      .Add("Any", &Door::Any)
                                                      .Add("Follow", &Door::Follow)
                                                      .Build();
        return &table;
    }
};

// Extends the table of its base.
struct LockedDoor : Door {
    void Unlock() { heard.push_back("unlock"); }
    // The base call is qualified on purpose: an unqualified messageTable() would dispatch back
    // into this override while its static is still being built. Through Door's table a LockedDoor
    // also answers to "Open", "Damage", "Any" and "Follow".
    const engine::MessageTable* messageTable() const override {
        static const engine::MessageTable table =
            engine::MessageTable::Builder<LockedDoor>(Door::messageTable()).Add("Unlock", &LockedDoor::Unlock).Build();
        return &table;
    }
};

struct Plain : engine::Behaviour {};

class Components : public enginetest::EngineTest {};

TEST_F(Components, LookupsByTypeAndInterface) {
    auto* root = SceneObject::Create("root");
    auto* mid = SceneObject::Create("mid");
    auto* leaf = SceneObject::Create("leaf");
    mid->transform()->SetParent(root->transform());
    leaf->transform()->SetParent(mid->transform());
    auto* plain = root->AddComponent<Plain>();
    auto* door = leaf->AddComponent<LockedDoor>();

    EXPECT_EQ(leaf->GetComponent<Door>(), door);
    // door converts to IDamageable* for the comparison, so the lookup must return the address of
    // that base part.
    EXPECT_EQ(leaf->GetComponent<IDamageable>(), door);
    EXPECT_EQ(leaf->GetComponent<engine::Transform>(), leaf->transform());
    EXPECT_EQ(root->GetComponent<Door>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<IDamageable>(), door);
    EXPECT_EQ(door->GetComponentInParent<Plain>(), plain);

    // Leaf's own flag stays set, but an inactive ancestor makes it inactive too, so lookups
    // without the `true` argument skip it.
    mid->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Door>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Door>(true), door);
    EXPECT_EQ(door->GetComponentInParent<Plain>(), plain);  // inactive leaf and mid are passed over
    // The search begins at door's own object. That object is inactive now, hence null here and
    // door itself once inactive objects are included.
    EXPECT_EQ(door->GetComponentInParent<Door>(), nullptr);
    EXPECT_EQ(door->GetComponentInParent<Door>(true), door);
    std::vector<engine::Behaviour*> all;
    root->GetComponentsInChildren(all, true);
    EXPECT_EQ(all, (std::vector<engine::Behaviour*>{plain, door}));
    // The vector still holds two entries from the call before; the result of one shows that it is
    // refilled, not appended to.
    root->GetComponentsInChildren(all);
    EXPECT_EQ(all, (std::vector<engine::Behaviour*>{plain}));

    EXPECT_EQ(engine::FindObjectsOfType<Door>(), std::vector<Door*>{});
    EXPECT_EQ(engine::FindObjectsOfType<Door>(true), std::vector<Door*>{door});
    mid->SetActive(true);
    EXPECT_EQ(engine::FindObjectsOfType<IDamageable>(), std::vector<IDamageable*>{door});
    engine::Object::Destroy(door);
    Frame();
    EXPECT_TRUE(engine::FindObjectsOfType<Door>(true).empty());
    // The one component left is the transform.
    EXPECT_EQ(leaf->components().size(), 1u);
}

TEST_F(Components, MessagesByName) {
    auto* root = SceneObject::Create("root");
    auto* child = SceneObject::Create("child");
    auto* hidden = SceneObject::Create("hidden");
    child->transform()->SetParent(root->transform());
    hidden->transform()->SetParent(root->transform());
    auto* a = root->AddComponent<LockedDoor>();
    auto* b = child->AddComponent<Door>();
    auto* c = hidden->AddComponent<Door>();
    hidden->SetActive(false);
    b->enabled(false);  // disabled components still hear messages

    root->SendMessage("Unlock");
    root->SendMessage("Damage", 3.0f);
    root->SendMessage("Damage", std::string("three"));  // wrong argument type
    // Unlike SendMessage, which stays on root, this also reaches the children: a and b both record
    // "open".
    root->BroadcastMessage("Open");
    root->BroadcastMessage("Any", 1);
    root->SendMessage("Follow", engine::Handle<SceneObject>(child));  // engine objects box as references
    EXPECT_EQ(a->heard, (std::vector<std::string>{"unlock", "damage 3", "open", "any+", "follow child"}));
    EXPECT_EQ(b->heard, (std::vector<std::string>{"open", "any+"}));
    EXPECT_TRUE(c->heard.empty());
    // The string sent to Damage is not converted: the handler does not run and one error is
    // logged.
    EXPECT_EQ(Errors("does not fit"), 1u);

    child->SendMessage("Unlock");  // Door has no such handler
    EXPECT_EQ(Errors("SendMessage Unlock has no receiver!"), 1u);
    child->SendMessage("Unlock", {}, engine::SendMessageOptions::DontRequireReceiver);
    hidden->SendMessage("Open");  // inactive objects hear nothing
    // The count is cumulative and matches part of the text: the earlier Unlock error plus this one
    // for Open make two. The send with DontRequireReceiver added none.
    EXPECT_EQ(Errors("no receiver"), 2u);
}

// Persistent listeners run before those from AddListener. The first kind is addressed by index,
// the second by the handle that AddListener returns.
TEST_F(Components, EventListeners) {
    engine::Event<int> e;
    std::vector<std::string> calls;
    auto* target = SceneObject::Create("target");
    e.AddPersistentListener([&](int v) { calls.push_back("p0:" + std::to_string(v)); });
    e.AddPersistentListener([&](int) { calls.push_back("p1"); }, target);
    auto r0 = e.AddListener([&](int) { calls.push_back("r0"); });
    // Declared ahead of the lambda, which captures it by reference; it is assigned before Invoke
    // first runs the lambda.
    engine::Event<int>::Listener self;
    self = e.AddListener([&](int) {
        calls.push_back("once");
        e.RemoveListener(self);  // removal during the call
    });
    // An exception is logged and the remaining listeners still run, so "last" is heard.
    e.AddListener([&](int) { throw std::runtime_error("listener failed"); });
    e.AddListener([&](int) { calls.push_back("last"); });
    EXPECT_EQ(e.GetPersistentEventCount(), 2);

    e.Invoke(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"p0:7", "p1", "r0", "once", "last"}));
    EXPECT_EQ(Errors("listener failed"), 1u);

    calls.clear();
    e.SetPersistentListenerState(0, engine::ListenerState::Off);
    e.RemoveListener(r0);
    engine::Object::DestroyImmediate(target);  // a destroyed target's listener is skipped
    e.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"last"}));

    calls.clear();
    // Drops the listeners from AddListener but keeps the persistent ones, so the count stays at
    // two although p1's target is gone.
    e.RemoveAllListeners();
    e.SetPersistentListenerState(0, engine::ListenerState::RuntimeOnly);
    e.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"p0:2"}));
    EXPECT_EQ(e.GetPersistentEventCount(), 2);

    engine::Event<> plain;
    int n = 0;
    plain.AddListener([&] { ++n; });
    plain.Invoke();
    EXPECT_EQ(n, 1);
}

TEST_F(Components, AddComponentToADestroyedObjectIsRefused) {
    auto* go = SceneObject::Create("x");
    engine::Object::DestroyImmediate(go);
    Frame();
    auto* again = SceneObject::Create("y");
    // Do not put a Frame() between this and the AddComponent call, or `again` would dangle.
    engine::Object::DestroyImmediate(again);
    EXPECT_EQ(again->AddComponent<Plain>(), nullptr);  // memory lives until the frame ends
    EXPECT_EQ(Errors("destroyed"), 1u);
}

}  // namespace
