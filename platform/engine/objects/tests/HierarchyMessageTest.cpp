/*
 * Checks which messages components hear when the transform tree changes, and how these are ordered
 * against enable, disable and destroy calls. Listener writes its calls to a shared log as
 * "object.call" and then runs an optional hook, through which a case can act in the middle of an
 * operation. A case builds its objects, empties the log with Take(), acts, and compares the next
 * Take() with the expected list. Log and hook are globals that outlive a test, so the fixture
 * resets them at both ends.
 */
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::SceneObject;
namespace msg = engine::messages;

std::vector<std::string> g_log;
// Called with the logged line after it is stored; empty when no case needs it.
std::function<void(const std::string& call)> g_hook;

// Records its lifecycle calls and every hierarchy message as "object.call".
class Listener : public engine::Behaviour {
public:
    void Awake() override { Rec("Awake"); }
    void OnEnable() override { Rec("OnEnable"); }
    void OnDisable() override { Rec("OnDisable"); }
    void OnDestroy() override { Rec("OnDestroy"); }
    void Before() { Rec("Before"); }
    void ParentChanged() { Rec("ParentChanged"); }
    void ChildrenChanged() { Rec("ChildrenChanged"); }
    void Size() { Rec("Size"); }
    void RectRemoved() { Rec("RectRemoved"); }
    void GroupChanged() { Rec("GroupChanged"); }
    void Hit(int damage, std::string by) { Rec("Hit " + std::to_string(damage) + " by " + by); }

    // Handlers are found by the registered text, not by the method's name, so
    // OnBeforeTransformParentChanged shows up in the log as "Before". "Hit" takes two arguments,
    // for the test of argument lists.
    const engine::MessageTable* messageTable() const override {
        static const engine::MessageTable table = engine::MessageTable::Builder<Listener>(Behaviour::messageTable())
                                                      .Add("OnBeforeTransformParentChanged", &Listener::Before)
                                                      .Add("OnTransformParentChanged", &Listener::ParentChanged)
                                                      .Add("OnTransformChildrenChanged", &Listener::ChildrenChanged)
                                                      .Add("OnRectTransformDimensionsChange", &Listener::Size)
                                                      .Add("OnRectTransformRemoved", &Listener::RectRemoved)
                                                      .Add("OnCanvasGroupChanged", &Listener::GroupChanged)
                                                      .Add("Hit", &Listener::Hit)
                                                      .Build();
        return &table;
    }

private:
    // The line is built and stored before the hook runs, because the hook may destroy this
    // component. Keep member access out of the code after the hook.
    void Rec(const std::string& call) {
        std::string line = name() + "." + call;
        g_log.push_back(line);
        if (g_hook) g_hook(line);
    }
};

using Calls = std::vector<std::string>;

class HierarchyMessages : public enginetest::EngineTest {
protected:
    HierarchyMessages() {
        g_log.clear();
        g_hook = nullptr;
    }
    // The order matters: listeners still alive record calls while the player is torn down. The
    // hook goes first so that it cannot run then, and the log is cleared last to drop those calls.
    ~HierarchyMessages() override {
        g_hook = nullptr;
        player.reset();
        g_log.clear();
    }
    // The parent is set before the Listener is added, so the new object does not hear its own
    // first move. The parent's Listener does, and the new one records Awake and OnEnable, so
    // callers empty the log before they act.
    static SceneObject* Make(const char* name, SceneObject* parent = nullptr, bool rect = false) {
        SceneObject* go = rect ? SceneObject::CreateUI(name) : SceneObject::Create(name);
        if (parent) go->transform()->SetParent(parent->transform());
        go->AddComponent<Listener>();
        return go;
    }
    // Hands over the log and leaves an empty one, so two calls in a row return different spans of
    // time.
    static Calls Take() { return std::exchange(g_log, {}); }
};

TEST_F(HierarchyMessages, ParentChangeOrderAgainstEnableAndDisable) {
    struct Case {
        const char* what;
        std::function<void()> act;
        Calls expected;
    };
    // Old parent A with child C (and its child G); new parents B (active) and Off (inactive).
    SceneObject *a, *b, *off, *c;
    // The cases capture these pointers by reference and read them when they run, so build() must
    // come before act().
    auto build = [&] {
        a = Make("A");
        b = Make("B");
        off = Make("Off");
        off->SetActive(false);
        c = Make("C", a);
        Make("G", c);
        Take();
    };
    const Case cases[] = {
        {"between active parents",
         [&] { c->transform()->SetParent(b->transform()); },
         {"C.Before", "G.Before", "C.ParentChanged", "G.ParentChanged", "A.ChildrenChanged", "B.ChildrenChanged"}},
        {"under an inactive parent: disabled before the after-messages, which it no longer hears",
         [&] { c->transform()->SetParent(off->transform()); },
         {"C.Before", "G.Before", "C.OnDisable", "G.OnDisable", "A.ChildrenChanged"}},
        {"to the root",
         [&] { c->transform()->SetParent(nullptr); },
         {"C.Before", "G.Before", "C.ParentChanged", "G.ParentChanged", "A.ChildrenChanged"}},
        {"out of an inactive parent: enabled first, then the after-messages",
         [&] {
             // This first move is preparation and its calls are discarded. C and G are inactive
             // when the second move starts, so neither records "Before".
             c->transform()->SetParent(off->transform());
             Take();
             c->transform()->SetParent(b->transform());
         },
         {"C.OnEnable", "G.OnEnable", "C.ParentChanged", "G.ParentChanged", "B.ChildrenChanged"}},
        {"sibling order: one message when the order changes, none when it does not",
         [&] {
             // D is added after C, so the first call below really moves C behind D. The second
             // finds C already last and sends nothing.
             Make("D", a);
             Take();
             c->transform()->SetAsLastSibling();
             c->transform()->SetAsLastSibling();
         },
         {"A.ChildrenChanged"}},
        {"a destroyed child tells its parent after its own calls",
         [&] {
             // Destroy is deferred, so the expected calls appear during the Frame() that follows.
             engine::Object::Destroy(c);
             Frame();
         },
         {"C.OnDisable", "G.OnDisable", "C.OnDestroy", "G.OnDestroy", "A.ChildrenChanged"}},
        {"a canvas group change reaches the active part of the subtree",
         [&] {
             // H is inactive and is missing from the expected calls, although it lies below C.
             Make("H", c)->SetActive(false);
             Take();
             c->BroadcastMessage(msg::OnCanvasGroupChanged, {}, engine::SendMessageOptions::DontRequireReceiver);
         },
         {"C.GroupChanged", "G.GroupChanged"}},
        {"a handler that destroys the moving object stops the move",
         [&] {
             engine::Handle<SceneObject> self(c);
             // The hook fires inside C's own "Before" handler. Destroying C there ends the move: G
             // records no "Before" and B no "ChildrenChanged", while the old parent A still learns
             // that it lost a child.
             g_hook = [self](const std::string& line) {
                 if (line == "C.Before") engine::Object::DestroyImmediate(self.get());
             };
             c->transform()->SetParent(b->transform());
             // Cleared because the next build uses the same object names.
             g_hook = nullptr;
         },
         {"C.Before", "C.OnDisable", "G.OnDisable", "C.OnDestroy", "G.OnDestroy", "A.ChildrenChanged"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        build();
        k.act();
        EXPECT_EQ(Take(), k.expected);
        EXPECT_EQ(Errors(), 0u);
        // Reset first: the assignment alone would construct the new Player while the old one was
        // still alive. Calls recorded during teardown are dropped by the Take() at the end of
        // build().
        player.reset();  // a fresh world for the next case
        player = std::make_unique<engine::Player>(clock);
    }
}

TEST_F(HierarchyMessages, RemovingARectTransformLeavesAPlainOneInItsPlace) {
    auto* p = Make("P", nullptr, true);
    auto* go = Make("C", p, true);
    auto* kid = Make("K", go, true);
    // A recognisable value, to show below that the replacement transform takes over the position.
    go->transform()->localPosition({3, 4, 5});
    engine::Handle<engine::RectTransform> rect(go->GetComponent<engine::RectTransform>());
    Take();
    engine::Object::Destroy(rect.get());
    EXPECT_TRUE(rect);  // deferred to the end of the frame
    Frame();
    // K, the child, records nothing, although the transform above it is replaced.
    EXPECT_EQ(Take(), (Calls{"C.RectRemoved"}));
    EXPECT_FALSE(rect);
    // Read again after the frame, since the object now has a different transform.
    engine::Transform* t = go->transform();
    EXPECT_EQ(dynamic_cast<engine::RectTransform*>(t), nullptr);
    EXPECT_EQ(t->parent(), p->transform());
    // The child's parent link must point at the replacement and not at the removed transform.
    EXPECT_EQ(kid->transform()->parent(), t);
    EXPECT_TRUE(t->localPosition() == engine::Vector3(3, 4, 5));
    // A plain transform still cannot be removed.
    engine::Object::Destroy(t);
    // The object must keep a transform, so destroying the plain one is refused with an error.
    EXPECT_EQ(Errors("transform cannot be removed"), 1u);
}

TEST_F(HierarchyMessages, MessagesCarryAnyNumberOfArguments) {
    auto* go = Make("A");
    Take();
    // Boxed in the order of the handler's parameters: int, then string.
    const rt::Object args[] = {rt::Object(7), rt::Object(std::string("rock"))};
    go->SendMessage(engine::MessageName::Of("Hit"), args);
    EXPECT_EQ(Take(), (Calls{"A.Hit 7 by rock"}));
    // Wrong count or types do not reach the handler and are reported.
    go->SendMessage(engine::MessageName::Of("Hit"), std::span(args, 1));
    // The count is right but the types are exchanged, so matching the number of arguments is not
    // enough.
    const rt::Object swapped[] = {args[1], args[0]};
    go->SendMessage(engine::MessageName::Of("Hit"), swapped);
    EXPECT_TRUE(Take().empty());
    // One error for the single argument, one for the swapped pair.
    EXPECT_EQ(Errors("does not fit"), 2u);
    // Handlers are registered by text while a sender may use the constant, as the canvas group
    // case does, so both forms have to name the same message.
    EXPECT_EQ(engine::MessageName::Find("OnTransformParentChanged"), msg::OnTransformParentChanged);
    EXPECT_EQ(msg::OnRectTransformDimensionsChange.text(), "OnRectTransformDimensionsChange");
}

}  // namespace
