// Stored event listeners: kept as target, method name and argument, bound by
// name when templates and scenes are restored.
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/SceneManager.h"
#include "engine/content/Template.h"
#include "engine/objects/Event.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace {

using engine::Handle;
using engine::PersistentCall;
using engine::PersistentListenerMode;
using engine::SceneObject;

// The two events differ in what they pass: onClick has no argument, so its listeners get stored
// ones, while onValue can hand its int on to them.
class Button : public engine::Behaviour {
public:
    engine::Event<> onClick;
    engine::Event<int> onValue;
};

// Each method appends a line to `heard`, so a test can check which listeners ran, in what order
// and with which arguments.
class Door : public engine::Behaviour {
public:
    std::vector<std::string> heard;
    void Open() { heard.push_back("open"); }
    void SetCount(int n) { heard.push_back("count " + std::to_string(n)); }
    void Rename(const std::string& s) { heard.push_back("name " + s); }
    void Lock(bool b) { heard.push_back(b ? "lock" : "unlock"); }
    void Aim(Handle<engine::Transform> t) { heard.push_back("aim " + (t ? t->name() : std::string("null"))); }
    // Throws without recording anything, so a call shows up in the error reports and not in
    // `heard`.
    void Fail() { throw std::runtime_error("jammed"); }
};

// The static initializer registers the types once per process, although the fixture is constructed
// anew for each test. This is a function of its own because ASSERT_TRUE returns from the enclosing
// function and cannot be used in a constructor.
void RegisterOnce() {
    static const bool ok = [] {
        rt::ModuleBuilder m("ListenerTests");
        engine::EventClass<engine::Event<int>>(m, "Listeners.IntEvent");
        engine::ComponentClass<Button>(m, "Listeners.Button")
            .Base<engine::Behaviour>()
            .Field("onClick", &Button::onClick)
            .Field("onValue", &Button::onValue);
        engine::ComponentClass<Door>(m, "Listeners.Door")
            .Base<engine::Behaviour>()
            .Method("Open", &Door::Open)
            .Method("SetCount", &Door::SetCount)
            .Method("Rename", &Door::Rename)
            .Method("Lock", &Door::Lock)
            .Method("Aim", &Door::Aim)
            .Method("Fail", &Door::Fail);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return bool(r);
    }();
    ASSERT_TRUE(ok);
}

class Listeners : public enginetest::EngineTest {
protected:
    // Runs before the test body, so the component types are known by the time a document naming
    // them is read.
    Listeners() { RegisterOnce(); }
};

// Panel (Button) / Leaf (Door). The button's click opens the door, counts 7,
// renames it, hides Leaf (SceneObject.SetActive false), aims at Leaf's
// transform; one listener is off and one names a method the door lacks.
const char* kPanel = R"({"objects": [{"id": 1, "name": "Panel",
  "components": [{"id": 2, "type": "Listeners.Button", "fields": {
     "onClick": {"persistentCalls": [
        {"target": {"ref": 12}, "methodName": "Open", "mode": 1},
        {"target": {"ref": 12}, "methodName": "SetCount", "mode": 3, "intArgument": 7},
        {"target": {"ref": 12}, "methodName": "Rename", "mode": 5, "stringArgument": "front"},
        {"target": {"ref": 12}, "methodName": "Aim", "mode": 2, "objectArgument": {"ref": 11}},
        {"target": {"ref": 12}, "methodName": "Open", "mode": 1, "callState": 0},
        {"target": {"ref": 12}, "methodName": "Slam", "mode": 1},
        {"target": {"ref": 12}, "methodName": "Open", "mode": 9},
        {"target": {"ref": 10}, "methodName": "SetActive", "mode": 6, "boolArgument": false}]},
     "onValue": {"persistentCalls": [
        {"target": {"ref": 12}, "methodName": "SetCount"},
        {"target": {"ref": 12}, "methodName": "Lock"}]}}}],
  "children": [{"id": 10, "name": "Leaf", "transform": {"id": 11},
     "components": [{"id": 12, "type": "Listeners.Door"}]}]}]})";

// Follows the same listeners through a template, a copy of a live copy and a document written from
// that copy, checking each time that a click reaches the door of its own tree.
TEST_F(Listeners, StoredClicksFollowTheCopyTheyBelongTo) {
    engine::Template* t = engine::Template::Load(kPanel, "panel.prefab");
    ASSERT_NE(t, nullptr);
    // The listener without a method is named once, when the document is read.
    EXPECT_EQ(Errors("panel.prefab: component Listeners.Button of 'Panel': field 'onClick' has a listener calling "
                     "'Slam()' on Listeners.Door, which has no such method; it will not be called"),
              1u);
    // The onValue listeners store no mode, so they are matched by name against the event's own
    // int: SetCount takes one, Lock takes a bool and is reported.
    EXPECT_EQ(Errors("calling 'Lock(System.Int32)' on Listeners.Door"), 1u);  // the event passes an int
    EXPECT_EQ(Errors("calling 'Open(with the unknown mode 9)'"), 1u);
    // The three are Slam, Lock and mode 9; the listener that is merely switched off is no error.
    EXPECT_EQ(Errors(), 3u);
    // Emptied so that the later counts cover only what instantiating and invoking report.
    reports.clear();

    SceneObject* a = engine::Instantiate(t);
    SceneObject* b = engine::Instantiate(t);
    auto* doorA = a->transform()->GetChild(0)->sceneObject()->GetComponent<Door>();
    auto* doorB = b->transform()->GetChild(0)->sceneObject()->GetComponent<Door>();
    Button* button = a->GetComponent<Button>();
    // Listeners that cannot be called are still stored and counted: four that the door records,
    // one off, Slam, mode 9 and SetActive make eight.
    EXPECT_EQ(button->onClick.GetPersistentEventCount(), 8);
    button->onClick.Invoke();
    // The entries follow the order of the stored listeners, and the off, missing and unknown-mode
    // ones leave no trace.
    EXPECT_EQ(doorA->heard, (std::vector<std::string>{"open", "count 7", "name front", "aim Leaf"}));
    EXPECT_TRUE(doorB->heard.empty());
    EXPECT_FALSE(doorA->sceneObject()->activeSelf());
    EXPECT_TRUE(doorB->sceneObject()->activeSelf());
    // Leaf was hidden by the click, yet its door still receives the call: an inactive target does
    // not stop a listener.
    button->onValue.Invoke(4);
    EXPECT_EQ(doorA->heard.back(), "count 4");
    EXPECT_EQ(Errors(), 0u);

    // A copy of the live copy keeps the listeners, pointed at its own door.
    doorA->sceneObject()->SetActive(true);
    // Leaf was switched on again first, since a copy takes over the stored active flag.
    SceneObject* c = engine::Instantiate(a);
    auto* doorC = c->transform()->GetChild(0)->sceneObject()->GetComponent<Door>();
    c->GetComponent<Button>()->onClick.Invoke();
    EXPECT_EQ(doorC->heard, (std::vector<std::string>{"open", "count 7", "name front", "aim Leaf"}));
    // Four entries from the first click plus "count 4"; a sixth would mean that the click on `c`
    // had reached the door of `a`.
    EXPECT_EQ(doorA->heard.size(), 5u);

    // And so does its document.
    engine::Template* back = engine::Template::Load(engine::Template::From(c)->ToJson(), "again.prefab");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Errors("'Slam()'"), 1u);  // written back as it came, so named again
    reports.clear();
    SceneObject* d = engine::Instantiate(back);
    auto* doorD = d->transform()->GetChild(0)->sceneObject()->GetComponent<Door>();
    d->GetComponent<Button>()->onClick.Invoke();
    // Again the four recordable listeners, so targets, modes and arguments survived being written
    // and read back.
    EXPECT_EQ(doorD->heard.size(), 4u);
    EXPECT_FALSE(doorD->sceneObject()->activeSelf());

    // A destroyed target silences its listeners; the others still run.
    engine::Object::DestroyImmediate(doorD);
    // Only the Door component is gone. Leaf itself still exists, so the SetActive listener keeps
    // its target, and the calls to the missing door are passed over without an error.
    d->GetComponent<Button>()->onClick.Invoke();
    EXPECT_EQ(Errors(), 0u);
}

// Covers calls added at run time: binding by name, switching by index, a listener that throws, and
// what a copy takes along.
TEST_F(Listeners, ListenersAddedFromCodeBindByName) {
    SceneObject* go = SceneObject::Create("Box");
    auto* button = go->AddComponent<Button>();
    auto* door = go->AddComponent<Door>();
    PersistentCall call;
    call.target = door;
    call.methodName = "Fail";
    call.mode = PersistentListenerMode::Void;
    EXPECT_TRUE(button->onClick.AddPersistentCall(call));
    call.methodName = "Nowhere";
    // False says that the name did not bind, but the call keeps its place in the list: Fail is 0,
    // Nowhere 1 and Open 2, which is why index 2 is used below.
    EXPECT_FALSE(button->onClick.AddPersistentCall(call));
    call.methodName = "Open";
    EXPECT_TRUE(button->onClick.AddPersistentCall(call));
    int plain = 0;
    button->onClick.AddPersistentListener([&] { ++plain; });
    button->onClick.SetPersistentListenerState(2, engine::ListenerState::Off);
    EXPECT_EQ(button->onClick.GetPersistentCall(2).callState, engine::ListenerState::Off);
    // Switched back on before the click, otherwise `heard` would stay empty.
    button->onClick.SetPersistentListenerState(2, engine::ListenerState::RuntimeOnly);
    button->onClick.Invoke();
    // The throwing one is reported and the rest still run.
    EXPECT_EQ(door->heard, (std::vector<std::string>{"open"}));
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(Errors("jammed"), 1u);

    // Copies carry the stored calls and their states, not the run-time listeners.
    int runtime = 0;
    button->onClick.AddListener([&] { ++runtime; });
    // Changed on the original before copying, so the copy's silent "Open" shows that the state was
    // copied too.
    button->onClick.SetPersistentListenerState(2, engine::ListenerState::Off);
    SceneObject* copy = engine::Instantiate(go);
    auto* copyDoor = copy->GetComponent<Door>();
    copy->GetComponent<Button>()->onClick.Invoke();
    EXPECT_EQ(runtime, 0);
    EXPECT_TRUE(copyDoor->heard.empty());  // "Fail" threw, "Open" is off
    // The reports were not cleared in between: one comes from the original's click and one from
    // the copy's.
    EXPECT_EQ(Errors("jammed"), 2u);
}

}  // namespace
