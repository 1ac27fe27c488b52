// Templates, Instantiate, scenes and the engine types in the registry.
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/SceneManager.h"
#include "engine/content/AssetResolver.h"
#include "engine/objects/SceneObject.h"
#include "engine/content/Template.h"
#include "engine/objects/World.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"

namespace {

using engine::Handle;
using engine::SceneObject;
using engine::Transform;
using engine::Vector3;

// One list shared by the test components below, holding the order of calls and, for restores,
// whether a reference was already set. The fixture's constructor empties it; tests that build live
// objects first empty it again before the step they check.
std::vector<std::string> g_calls;

// The gap between 0 and 3 matters: a document stores the number, and 3 must come out as Fast,
// which a reader that took it as a position among the names would not manage.
enum class Mode { Slow = 0, Fast = 3 };

// Its fields cover plain numbers, an enum, a struct, text, a list, and references that point
// inside or outside the copied tree. The defaults matter too: tests tell a field that was skipped
// from one that was read by whether it still holds them.
class Hinge : public engine::Behaviour, public engine::IStoredFieldCallbacks {
public:
    float speed = 1.0f;
    Mode mode = Mode::Slow;
    Vector3 offset;
    std::string label;
    rt::ListOf<int> steps;
    Handle<Transform> pivot;
    Handle<Hinge> partner;
    Handle<SceneObject> outside;
    int secret = 0;  // non-public, marked stored
    int cache = 0;   // non-public, not stored

    void OnBeforeStore() override { g_calls.push_back("store:" + name()); }
    void OnAfterRestore() override {
        // Adding the state of pivot to the line shows that references are already connected when
        // this callback runs, not only plain values.
        g_calls.push_back("restore:" + name() + (pivot ? ":pivot" : ":no pivot"));
    }
    void Awake() override { g_calls.push_back("awake:" + name()); }
    void OnDestroy() override { g_calls.push_back("destroy:" + name()); }
};

// With no registered fields there is nothing to copy n from, so a copy has 7 again even when the
// original was changed.
class Plain : public engine::Behaviour {  // not registered
public:
    int n = 7;
};

// Its constructor throws while g_fragileThrows is set.
bool g_fragileThrows = false;
// The flag is read at each construction, so a test can load a template while it is off and make
// just the copies fail afterwards.
class Fragile : public engine::Behaviour {
public:
    Fragile() {
        if (g_fragileThrows) throw std::runtime_error("boom");
    }
    int n = 0;
};

// A stored struct whose construction throws while g_touchyThrows is set.
bool g_touchyThrows = false;
// Fails while a single field's value is being made, whereas Fragile fails as a whole component.
// The two lead to different reports and different amounts left out.
struct Touchy {
    Touchy() {
        if (g_touchyThrows) throw std::runtime_error("touchy");
    }
    int v = 0;
};
class Holder : public engine::Behaviour {
public:
    Touchy touchy;
    int n = 0;
};

// Holds an asset from outside the document.
class Spawner : public engine::Behaviour {
public:
    // A handle of a narrow type sits next to one that takes any object, so the same asset can be
    // refused by the first field and accepted by the second.
    Handle<engine::Template> prefab;
    Handle<engine::Object> any;
};

// A rect transform that reports its after-restore call.
class WatchedRect : public engine::RectTransform, public engine::IStoredFieldCallbacks {
public:
    void OnBeforeStore() override {}
    void OnAfterRestore() override {
        // The cast cuts off the fraction: a pivot x of 3 logs as 3, and anything from 0 to just
        // under 1 logs as 0.
        g_calls.push_back("rect-restore:" + name() + ":" + std::to_string(static_cast<int>(pivot().x)));
    }
};

// Registers the types once per process, on first use, since the registry outlives the fixtures.
// The names given to Field are the keys that documents use under "fields".
const rt::Module& TestTypes() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("EngineTests");
        rt::Enum<Mode>(m, "Tests.Mode").Value("Slow", Mode::Slow).Value("Fast", Mode::Fast);
        // NonPublic and Attr apply to the field named just before them in the chain. secret and
        // cache are both non-public, and the SerializeField attribute alone makes secret a stored
        // field.
        engine::ComponentClass<Hinge>(m, "Tests.Hinge")
            .Base<engine::Behaviour>()
            .Field("speed", &Hinge::speed)
            .Field("mode", &Hinge::mode)
            .Field("offset", &Hinge::offset)
            .Field("label", &Hinge::label)
            .Field("steps", &Hinge::steps)
            .Field("pivot", &Hinge::pivot)
            .Field("partner", &Hinge::partner)
            .Field("outside", &Hinge::outside)
            .Field("secret", &Hinge::secret).NonPublic().Attr<engine::SerializeField>()
            .Field("cache", &Hinge::cache).NonPublic();
        engine::ComponentClass<Fragile>(m, "Tests.Fragile").Base<engine::Behaviour>().Field("n", &Fragile::n);
        rt::Class<Touchy>(m, "Tests.Touchy").Field("v", &Touchy::v);
        engine::ComponentClass<Holder>(m, "Tests.Holder")
            .Base<engine::Behaviour>()
            .Field("touchy", &Holder::touchy)
            .Field("n", &Holder::n);
        engine::ComponentClass<Spawner>(m, "Tests.Spawner")
            .Base<engine::Behaviour>()
            .Field("prefab", &Spawner::prefab)
            .Field("any", &Spawner::any);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

class Templates : public enginetest::EngineTest {
protected:
    Templates() {
        TestTypes();
        g_calls.clear();
        // The flags are globals, and a test may end with one still set, for instance by stopping
        // at a failed ASSERT. Resetting them here and in the destructor keeps that from reaching
        // the next test.
        g_fragileThrows = false;
        g_touchyThrows = false;
        engine::SceneManager::ClearBuild();
    }
    ~Templates() override {
        g_fragileThrows = false;
        g_touchyThrows = false;
        // Undoes a maker set by a test, since it would otherwise be used for rect transforms made
        // in later tests.
        engine::testing::SetRectTransformMaker(nullptr);
        engine::SceneManager::ClearBuild();
    }
    size_t Lines(std::string_view part) const {
        size_t n = 0;
        // The comparison is added as 0 or 1, so a report counts once even if the text occurs in it
        // twice.
        for (auto& r : reports) n += r.text.find(part) != std::string::npos;
        return n;
    }
};

// Door (Hinge: pivot -> Arm's transform, partner -> Arm's Hinge) / Arm (Hinge).
const char* kDoor = R"({"objects": [
  {"id": 1, "name": "Door", "layer": 5,
   "transform": {"id": 2, "position": {"x": 1, "y": 2, "z": 3}, "scale": {"x": 2, "y": 2, "z": 2}},
   "components": [{"id": 3, "type": "Tests.Hinge",
       "fields": {"speed": 2.5, "mode": 3, "offset": {"x": 4, "z": 6}, "label": "main", "steps": [1, 2, 3],
                  "pivot": {"ref": 12}, "partner": {"ref": 13}, "secret": 9, "cache": 5, "unknown": 1}}],
   "children": [
     {"id": 11, "name": "Arm", "active": false,
      "transform": {"id": 12, "position": {"x": 0, "y": 1, "z": 0}},
      "components": [{"id": 13, "type": "Tests.Hinge", "enabled": false, "fields": {"pivot": {"ref": 2}}}]}]}]})";

TEST_F(Templates, EngineTypesAreRegisteredAndHandlesBox) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    const rt::Type* v3 = reg.FindType("OrrinEngine.Vector3");
    ASSERT_NE(v3, nullptr);
    rt::Object boxed(Vector3(1, 2, 3));
    EXPECT_EQ(v3->GetField("z")->GetValue(boxed).As<float>(), 3.0f);
    for (const char* name : {"OrrinEngine.Quaternion", "OrrinEngine.Matrix4x4", "OrrinEngine.Color32",
                             "OrrinEngine.Bounds", "OrrinEngine.Ray", "OrrinEngine.Rect", "OrrinEngine.Vector3Int",
                             "OrrinEngine.SceneObject", "OrrinEngine.Behaviour", "OrrinEngine.RectTransform",
                             "OrrinEngine.SerializeField"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
    EXPECT_TRUE(reg.FindType("OrrinEngine.Object")->IsAssignableFrom(reg.FindType("Tests.Hinge")));

    SceneObject* go = SceneObject::Create("Box");
    Hinge* h = go->AddComponent<Hinge>();
    // The box holds a handle and takes its type from the live component. It can be read as a base
    // class, but asking for an unrelated class such as Transform throws.
    rt::Object o{Handle<Hinge>(h)};
    EXPECT_EQ(o.GetType()->FullName(), "Tests.Hinge");
    EXPECT_EQ(o.As<Handle<engine::Behaviour>>().get(), h);
    EXPECT_THROW(o.As<Handle<Transform>>(), rt::InvalidCastException);
    // Because the box refers to the component and not to a copy of it, setting a field through it
    // changes h itself.
    o.GetType()->GetField("speed")->SetValue(o, rt::Object(4.0f));  // fields through the box
    EXPECT_EQ(h->speed, 4.0f);
    EXPECT_EQ(rt::Object(Handle<Transform>(go->transform())).GetType()->FullName(), "OrrinEngine.Transform");
    // Unregistered classes box as their nearest engine class.
    EXPECT_EQ(rt::Object(Handle<Plain>(go->AddComponent<Plain>())).GetType()->FullName(), "OrrinEngine.Behaviour");
    engine::Object::DestroyImmediate(go);
    // o was not touched, yet it reads as null once its component is destroyed, and the cast then
    // gives an empty handle instead of throwing.
    EXPECT_TRUE(o.IsNull());
    EXPECT_EQ(o.As<Handle<Hinge>>().get(), nullptr);
}

TEST_F(Templates, CopiesPointAtTheirOwnChildren) {
    engine::Template* t = engine::Template::Load(kDoor, "Door.prefab");
    ASSERT_NE(t, nullptr);
    // The document has a key "unknown" that Hinge does not register and a value for cache, which
    // is not stored. Neither is reported as an error.
    EXPECT_EQ(Errors(), 0u);
    SceneObject* parent = SceneObject::Create("Parent");
    parent->transform()->position(Vector3(10, 0, 0));
    SceneObject* a = engine::Instantiate(t);
    SceneObject* b = engine::Instantiate(t, parent->transform());
    ASSERT_TRUE(a && b);
    for (SceneObject* copy : {a, b}) {
        EXPECT_EQ(copy->name(), "Door(Clone)");
        EXPECT_EQ(copy->layer(), 5);
        Transform* arm = copy->transform()->Find("Arm");
        ASSERT_NE(arm, nullptr);
        EXPECT_FALSE(arm->sceneObject()->activeSelf());
        auto* hinge = copy->GetComponent<Hinge>();
        auto* armHinge = arm->sceneObject()->GetComponent<Hinge>();
        // The ids in the document are resolved separately for each copy: ref 12 becomes this
        // copy's Arm transform, ref 13 the Hinge on it, and the arm's ref 2 leads back to this
        // copy's root.
        EXPECT_EQ(hinge->pivot.get(), arm);
        EXPECT_EQ(hinge->partner.get(), armHinge);
        EXPECT_EQ(armHinge->pivot.get(), copy->transform());
        EXPECT_FALSE(armHinge->enabled());
        EXPECT_EQ(hinge->speed, 2.5f);
        EXPECT_EQ(hinge->mode, Mode::Fast);
        // The document gives x and z alone, so y keeps its default of 0.
        EXPECT_EQ(hinge->offset, Vector3(4, 0, 6));
        EXPECT_EQ(hinge->label, "main");
        ASSERT_EQ(hinge->steps.Count(), 3u);
        EXPECT_EQ(hinge->steps[2], 3);
        EXPECT_EQ(hinge->secret, 9);
        EXPECT_EQ(hinge->cache, 0);
        EXPECT_EQ(copy->transform()->localScale(), Vector3(2, 2, 2));
    }
    EXPECT_NE(a->GetComponent<Hinge>()->steps.Raw(), b->GetComponent<Hinge>()->steps.Raw());  // lists are per copy
    EXPECT_EQ(a->transform()->position(), Vector3(1, 2, 3));
    EXPECT_EQ(b->transform()->localPosition(), Vector3(1, 2, 3));  // under the parent, local values kept
    // The parent stands at x = 10 and the copy keeps its local (1, 2, 3), so its world position is
    // (10 + 1, 2, 3).
    EXPECT_EQ(b->transform()->position(), Vector3(11, 2, 3));
    // With the third argument true, (1, 2, 3) is kept as the world position and the parent's 10 is
    // not added.
    SceneObject* c = engine::Instantiate(t, parent->transform(), true);
    EXPECT_EQ(c->transform()->position(), Vector3(1, 2, 3));
}

TEST_F(Templates, LiveCopiesRemapInsideAndKeepOutsideReferences) {
    SceneObject* other = SceneObject::Create("Other");
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* child = SceneObject::Create("Child");
    child->transform()->SetParent(root->transform(), false);
    auto* h = root->AddComponent<Hinge>();
    auto* ch = child->AddComponent<Hinge>();
    h->pivot = child->transform();
    h->partner = ch;
    h->outside = other;
    h->steps = rt::ListOf<int>::New();
    h->steps.Add(5);
    h->cache = 4;
    root->AddComponent<Plain>()->n = 9;
    SceneObject* ui = SceneObject::CreateUI("Label");
    ui->transform()->SetParent(child->transform(), false);
    static_cast<engine::RectTransform*>(ui->transform())->pivot = engine::Vector2(0, 1);
    g_calls.clear();

    // What comes back is the matching component on the new object, not the object itself. ch has
    // no pivot set, hence the "no pivot" in the first restore line of the call list further down.
    auto* copy = engine::Instantiate(static_cast<const engine::Component*>(ch));  // a component copies its object
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->sceneObject()->name(), "Child(Clone)");
    EXPECT_NE(copy, ch);

    // The (Clone) suffix is added to the topmost object of a copy; its child is still plain Child.
    // That is why the call list below has both Child(Clone), from the copy above, and Child.
    SceneObject* dup = engine::Instantiate(root);
    ASSERT_NE(dup, nullptr);
    auto* dh = dup->GetComponent<Hinge>();
    Transform* dchild = dup->transform()->GetChild(0);
    EXPECT_EQ(dh->pivot.get(), dchild);
    EXPECT_EQ(dh->partner.get(), dchild->sceneObject()->GetComponent<Hinge>());
    EXPECT_EQ(dh->outside.get(), other);
    EXPECT_EQ(dh->steps[0], 5);
    // The list object is copied, not shared, so a change to the steps of one leaves the other
    // alone.
    EXPECT_NE(dh->steps.Raw(), h->steps.Raw());
    EXPECT_EQ(dh->cache, 0);
    ASSERT_NE(dup->GetComponent<Plain>(), nullptr);  // unregistered: made with its defaults
    EXPECT_EQ(dup->GetComponent<Plain>()->n, 7);
    auto* label = dynamic_cast<engine::RectTransform*>(dchild->Find("Label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pivot, engine::Vector2(0, 1));
    // Before-store on the originals, then after-restore on the copies, then Awake.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"store:Child", "restore:Child(Clone):no pivot", "awake:Child(Clone)",
                                                 "store:Root", "store:Child", "restore:Root(Clone):pivot",
                                                 "restore:Child:no pivot", "awake:Root(Clone)", "awake:Child"}));

    // Round trip through a document.
    engine::Template* t = engine::Template::From(root);
    ASSERT_NE(t, nullptr);
    engine::Template* back = engine::Template::Load(t->ToJson(), "round.prefab");
    ASSERT_NE(back, nullptr);
    SceneObject* again = engine::Instantiate(back);
    auto* ah = again->GetComponent<Hinge>();
    EXPECT_EQ(ah->pivot.get(), again->transform()->GetChild(0));
    EXPECT_EQ(ah->outside.get(), nullptr);  // outside a document's reach
    EXPECT_EQ(ah->steps[0], 5);
    auto* backLabel = dynamic_cast<engine::RectTransform*>(again->transform()->Find("Child/Label"));
    ASSERT_NE(backLabel, nullptr);
    EXPECT_EQ(backLabel->pivot, engine::Vector2(0, 1));
}

TEST_F(Templates, BeforeStoreMayChangeTheComponentsItWalks) {
    struct Counter : engine::Behaviour, engine::IStoredFieldCallbacks {
        int stores = 0;
        void OnBeforeStore() override { ++stores; }
        void OnAfterRestore() override {}
    };
    struct Dropper : engine::Behaviour, engine::IStoredFieldCallbacks {
        Counter* victim = nullptr;
        void OnBeforeStore() override {
            // The exchange clears victim before the destroy, so a second OnBeforeStore would find
            // null and not destroy it twice. Dropper was added before its victim, so the destroyed
            // component is one the walk has not reached yet.
            if (victim) engine::Object::DestroyImmediate(std::exchange(victim, nullptr));
        }
        void OnAfterRestore() override {}
    };
    struct Grower : engine::Behaviour, engine::IStoredFieldCallbacks {
        void OnBeforeStore() override {
            // Adding components while the object's components are being walked can make their list
            // grow and move, so the walk cannot rely on iterators or references into it.
            for (int i = 0; i < 8; ++i) sceneObject()->AddComponent<Plain>();
        }
        void OnAfterRestore() override {}
    };
    SceneObject* go = SceneObject::Create("Box");
    auto* dropper = go->AddComponent<Dropper>();
    dropper->victim = go->AddComponent<Counter>();
    auto* kept = go->AddComponent<Counter>();
    SceneObject* child = SceneObject::Create("Grows");
    child->transform()->SetParent(go->transform());
    child->AddComponent<Grower>();

    SceneObject* copy = engine::Instantiate(go);
    ASSERT_NE(copy, nullptr);
    // Neither skipped nor called twice, although a component before it in the list disappeared
    // during the walk.
    EXPECT_EQ(kept->stores, 1);
    std::vector<Counter*> counters;
    copy->GetComponents(counters);
    EXPECT_EQ(counters.size(), 1u);
    std::vector<Plain*> plains;
    copy->transform()->GetChild(0)->sceneObject()->GetComponents(plains);
    // The components added by the callback are in the copy, so what to copy is settled after the
    // OnBeforeStore calls have run.
    EXPECT_EQ(plains.size(), 8u);
}

TEST_F(Templates, AfterRestoreRunsBeforeAwakeOnInstantiateAndSceneLoad) {
    engine::Template* t = engine::Template::Load(kDoor, "Door.prefab");
    engine::Instantiate(t);
    // The arm is inactive: restored, but not awake.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"restore:Door(Clone):pivot", "restore:Arm:pivot", "awake:Door(Clone)"}));
    g_calls.clear();
    ASSERT_TRUE(engine::SceneManager::LoadSceneFromText(kDoor, "door.scene", engine::LoadSceneMode::Additive));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"restore:Door:pivot", "restore:Arm:pivot", "awake:Door"}));
}

TEST_F(Templates, SceneLoadsKeepKeptObjectsAndDestroyTheRest) {
    const char* kLevel = R"({"objects": [{"name": "A", "components": [{"type": "Tests.Hinge"}]}, {"name": "B"}]})";
    engine::SceneManager::AddToBuild("Assets/Levels/first.scene", kDoor);
    engine::SceneManager::AddToBuild("Assets/Levels/level.scene", kLevel);
    ASSERT_TRUE(engine::SceneManager::LoadScene(0));
    SceneObject* kept = SceneObject::Create("Kept");
    engine::Object::DontDestroyOnLoad(kept);
    // Handles are used for the objects that are expected to die: they turn false on destruction,
    // where a raw pointer would be left dangling.
    Handle<SceneObject> door = SceneObject::Find("Door");
    // An object made by code joins the active scene, so the next single load takes it away as
    // well.
    Handle<SceneObject> loose = SceneObject::Create("Loose");
    ASSERT_TRUE(door);
    g_calls.clear();

    // This load destroys Arm too, but the list below has no line for it: its object was inactive
    // and never woke, so its OnDestroy is not called.
    ASSERT_TRUE(engine::SceneManager::LoadScene("level"));
    EXPECT_FALSE(door);
    EXPECT_FALSE(loose);
    EXPECT_TRUE(engine::IsAlive(kept));
    EXPECT_NE(SceneObject::Find("A"), nullptr);
    EXPECT_NE(SceneObject::Find("B"), nullptr);
    // The new scene is made before the old one goes; it wakes after.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"restore:A:no pivot", "destroy:Door", "awake:A"}));
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "Assets/Levels/level.scene");

    ASSERT_TRUE(engine::SceneManager::LoadScene(0, engine::LoadSceneMode::Additive));
    EXPECT_NE(SceneObject::Find("A"), nullptr);
    EXPECT_NE(SceneObject::Find("Door"), nullptr);
    EXPECT_EQ(engine::SceneManager::loadedScenes().size(), 2u);

    // Unknown scenes and unreadable documents change nothing.
    EXPECT_FALSE(engine::SceneManager::LoadScene("nowhere"));
    EXPECT_FALSE(engine::SceneManager::LoadScene(7));
    EXPECT_FALSE(engine::SceneManager::LoadSceneFromText("{", "broken.scene"));
    EXPECT_NE(SceneObject::Find("A"), nullptr);
    EXPECT_EQ(Errors("no scene named 'nowhere'"), 1u);
    EXPECT_EQ(Errors("build index 7"), 1u);
    EXPECT_EQ(Errors("broken.scene"), 1u);
}

// error is matched as a part of the report. speed is the marker that reading went on: rows that
// put 3 in the document expect 3 in the copy, and rows that give none, or a bad one, expect
// Hinge's default of 1.
struct BadCase {
    const char* what;
    const char* text;
    bool loads;         // a template comes out
    const char* error;  // a part of the error line (after the file name)
    size_t objects;     // objects in the template
    float speed = 1;    // the Hinge's speed in the copy
};

// A row ends in one of two ways: no template at all, or a template with the bad part left out. For
// "bad child" the entry 7 is dropped and R and C remain, so 2 objects; for "two roots" R alone is
// kept, so 1.
TEST_F(Templates, BadDocumentsReportWhatWasSkippedAndLoadTheRest) {
    const BadCase cases[] = {
        {"malformed", R"({"objects": [)", false, "not a valid document", 0},
        {"no objects", R"({"things": []})", false, "no \"objects\" array", 0},
        {"empty", R"({"objects": []})", false, "no readable object", 0},
        {"unknown type", R"({"objects": [{"name": "R", "components": [{"type": "Tests.Nope"}, {"type": "Tests.Hinge"}]}]})",
         true, "'R' has a component of unknown type 'Tests.Nope'", 1},
        {"missing id", R"({"objects": [{"name": "R", "components": [{"type": "Tests.Hinge", "fields": {"pivot": {"ref": 99}, "speed": 3}}]}]})",
         true, "refers to the id 99, which is not in the document", 1, 3},
        {"skipped owner", R"({"objects": [{"name": "R", "components": [{"id": 5, "type": "Tests.Nope"},
            {"type": "Tests.Hinge", "fields": {"partner": {"ref": 5}, "speed": 3}}]}]})",
         true, "'partner' refers to the id 5, the component of unknown type 'Tests.Nope' of 'R', which was skipped", 1, 3},
        // Values of a JSON type the reader does not expect, where it once threw.
        {"rect of the wrong type", R"({"objects":[{"transform":{"rect":0}}]})", true,
         "'': \"transform rect\" should be a bool but is a number", 1},
        {"rect and fields of the wrong type", R"({"objects":[{"name": "R", "transform":{"rect":"yes","fields":{"pivot":1}},
            "components": [{"type": "Tests.Hinge", "fields": {"speed": 3}}]}]})", true,
         "'R': \"transform rect\" should be a bool but is a string", 1, 3},
        {"asset not found", R"({"objects": [{"name": "R", "components": [{"type": "Tests.Hinge",
            "fields": {"outside": {"asset": "Assets/none.prefab"}, "speed": 3}}]}]})",
         true, "component Tests.Hinge of 'R': field 'outside' refers to the asset 'Assets/none.prefab', which was not found", 1, 3},
        {"asset path not text", R"({"objects": [{"name": "R", "components": [{"type": "Tests.Hinge",
            "fields": {"outside": {"asset": 4}, "speed": 3}}]}]})",
         true, "field 'outside' expects a reference", 1, 3},
        {"wrong kind of object", R"({"objects": [{"id": 1, "name": "R", "components": [{"type": "Tests.Hinge", "fields": {"pivot": {"ref": 1}}}]}]})",
         true, "a OrrinEngine.SceneObject, where a OrrinEngine.Transform is needed", 1},
        {"wrong value", R"({"objects": [{"name": "R", "components": [{"type": "Tests.Hinge", "fields": {"speed": "fast", "secret": 3000000000}}]}]})",
         true, "field 'speed' expects a number in range (System.Single) but holds a string", 1},
        {"bad child", R"({"objects": [{"name": "R", "children": [7, {"name": "C"}]}]})", true,
         "an entry under 'R' is a number, not an object", 2},
        {"duplicate id", R"({"objects": [{"id": 4, "name": "R", "children": [{"id": 4, "name": "C"}]}]})", true,
         "the id 4 is used twice", 2},
        {"two roots", R"({"objects": [{"name": "R"}, {"name": "S"}]})", true, "1 further objects after 'R'", 1},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        engine::Template* t = engine::Template::Load(c.text, "bad.prefab");
        EXPECT_EQ(t != nullptr, c.loads);
        EXPECT_EQ(Errors(c.error), 1u) << (reports.empty() ? "" : reports[0].text);
        EXPECT_EQ(Errors("bad.prefab: "), Errors());  // every line names the file
        if (!t) continue;
        EXPECT_EQ(t->objectCount(), c.objects);
        SceneObject* go = engine::Instantiate(t);
        ASSERT_NE(go, nullptr);
        if (auto* h = go->GetComponent<Hinge>()) {
            // No row gives pivot a reference that can be used, so it must be empty whatever else
            // went wrong.
            EXPECT_EQ(h->pivot.get(), nullptr);
            EXPECT_EQ(h->speed, c.speed);
        }
    }
}

TEST_F(Templates, DeeplyNestedValuesAreReportedNotFollowed) {
    // Downloads may nest arrays far deeper than any stack: in an id, in a
    // field and in the children.
    const size_t depth = 200000;
    // 200,000 brackets opened and closed again; a reader that recursed once per level would need a
    // stack frame for each.
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    std::string children;
    for (int i = 0; i < 100; ++i) children += R"({"name": "C", "children": [)";
    for (int i = 0; i < 100; ++i) children += "]}";
    std::string text = R"({"objects": [{"name": "R", "id": )" + nested +
                       R"(, "components": [{"type": "Tests.Hinge", "fields": {"speed": )" + nested +
                       R"(}}], "children": [)" + children + "]}]}";
    engine::Template* t = engine::Template::Load(text, "deep.prefab");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Errors("which is not a positive number"), 1u);
    EXPECT_EQ(Errors("field 'speed' expects"), 1u);
    EXPECT_EQ(Errors("nested deeper than 64 levels"), 1u);
    // The root plus 64 levels of children below it, 1 + 64 = 65; the rest of the 100 nested
    // children are dropped with one line.
    EXPECT_EQ(t->objectCount(), 65u);
}

TEST_F(Templates, WhatThrowsWhileADocumentIsReadIsOneLineAndTheRestLoads) {
    const char* text = R"({"objects": [{"name": "R", "components": [
        {"type": "Tests.Holder", "fields": {"touchy": {"v": 4}, "n": 5}}, {"type": "Tests.Hinge", "fields": {"speed": 3}}]}]})";
    g_touchyThrows = true;
    engine::Template* t = engine::Template::Load(text, "touchy.prefab");
    // Switched off before Instantiate, because a Holder contains a Touchy: left on, the component
    // itself could not be constructed and the test would show a different failure.
    g_touchyThrows = false;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Errors("touchy.prefab: component Tests.Holder of 'R': field 'touchy' could not be read (touchy); it was "
                     "skipped"), 1u);
    EXPECT_EQ(Errors(), 1u);
    SceneObject* copy = engine::Instantiate(t);
    EXPECT_EQ(copy->GetComponent<Holder>()->n, 5);
    // The 4 from the document is lost with the field, while n after it and the Hinge after the
    // component are read as usual.
    EXPECT_EQ(copy->GetComponent<Holder>()->touchy.v, 0);
    EXPECT_EQ(copy->GetComponent<Hinge>()->speed, 3.0f);
}

// Root (Hinge, Spawner: any -> the child's Fragile) / Child (Fragile, Hinge).
const char* kFragile = R"({"objects": [{"id": 1, "name": "Root",
   "components": [{"id": 2, "type": "Tests.Hinge", "fields": {"speed": 2}},
                  {"type": "Tests.Spawner", "fields": {"any": {"ref": 4}}}],
   "children": [{"id": 3, "name": "Child",
      "components": [{"id": 4, "type": "Tests.Fragile"}, {"id": 5, "type": "Tests.Hinge", "fields": {"speed": 3}}]}]}]})";

TEST_F(Templates, AComponentWhoseConstructorThrowsIsLeftOut) {
    engine::Template* t = engine::Template::Load(kFragile, "fragile.prefab");
    ASSERT_NE(t, nullptr);
    // The template was read without trouble; the constructor fails from here on, when the copy is
    // made.
    g_fragileThrows = true;
    SceneObject* copy = engine::Instantiate(t);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->activeInHierarchy());
    SceneObject* child = copy->transform()->GetChild(0)->sceneObject();
    EXPECT_EQ(child->GetComponent<Fragile>(), nullptr);
    ASSERT_NE(child->GetComponent<Hinge>(), nullptr);
    EXPECT_EQ(child->GetComponent<Hinge>()->speed, 3.0f);
    // Spawner's reference named the component that could not be made, so it is empty, and this
    // gets a report of its own beside the one for the component. That makes the two errors counted
    // below.
    EXPECT_EQ(copy->GetComponent<Spawner>()->any.get(), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"restore:Root(Clone):no pivot", "restore:Child:no pivot",
                                                 "awake:Root(Clone)", "awake:Child"}));
    EXPECT_EQ(Errors("fragile.prefab: 'Root/Child': the component Tests.Fragile could not be made (boom); it was skipped"), 1u);
    EXPECT_EQ(Errors("fragile.prefab: component Tests.Spawner of 'Root': field 'any' refers to the component "
                     "Tests.Fragile of 'Root/Child', which was skipped"), 1u);
    EXPECT_EQ(Errors(), 2u);
    // Nothing half-built is left behind: only the copy's two objects exist.
    EXPECT_EQ(engine::FindObjectsOfType<Hinge>(true).size(), 2u);

    // A copy of the live copy, and a scene load, go the same way.
    reports.clear();
    ASSERT_NE(engine::Instantiate(copy), nullptr);
    EXPECT_EQ(Errors(), 0u);  // the live copy has no Fragile left to make
    ASSERT_TRUE(engine::SceneManager::LoadSceneFromText(kFragile, "fragile.scene", engine::LoadSceneMode::Single));
    EXPECT_EQ(Errors("fragile.scene: 'Root/Child': the component Tests.Fragile could not be made"), 1u);
    ASSERT_NE(SceneObject::Find("Root"), nullptr);
    // The single load removed both earlier copies, so the two found belong to the scene's own Root
    // and Child.
    EXPECT_EQ(engine::FindObjectsOfType<Hinge>(true).size(), 2u);
}

// Acts as if memory ran out while objects are being made, with the signature that
// SetRectTransformMaker takes.
std::unique_ptr<engine::RectTransform> FailingRect() { throw std::runtime_error("no memory"); }

TEST_F(Templates, ASceneThatCannotBeBuiltLeavesTheOldOneInPlace) {
    engine::SceneManager::AddToBuild("old.scene", kDoor);
    // "rect": true makes Canvas need a RectTransform, so building this scene calls the failing
    // maker.
    engine::SceneManager::AddToBuild("ui.scene", R"({"objects": [{"name": "Canvas", "transform": {"rect": true},
        "components": [{"type": "Tests.Hinge"}]}, {"name": "Other"}]})");
    ASSERT_TRUE(engine::SceneManager::LoadScene("old"));
    g_calls.clear();
    engine::testing::SetRectTransformMaker(&FailingRect);
    EXPECT_FALSE(engine::SceneManager::LoadScene("ui"));
    EXPECT_EQ(Errors("ui.scene: the objects could not be made (no memory); nothing was loaded"), 1u);
    EXPECT_TRUE(g_calls.empty());  // nothing of the old scene was disabled or destroyed
    EXPECT_NE(SceneObject::Find("Door"), nullptr);
    EXPECT_EQ(SceneObject::Find("Canvas"), nullptr);
    EXPECT_EQ(engine::FindObjectsOfType<Hinge>(true).size(), 2u);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "old.scene");
}

TEST_F(Templates, RepeatedErrorsAreCollapsed) {
    // 20,000 children of one unknown type, each also pointing at a missing id.
    std::string text = R"({"objects": [{"name": "R", "children": [)";
    for (int i = 0; i < 20000; ++i)
        text += std::string(i ? "," : "") +
                R"({"name": "C", "components": [{"type": "Tests.Nope"}, {"type": "Tests.Hinge", "fields": {"pivot": {"ref": 99}}}]})";
    text += "]}]}";
    engine::Template* t = engine::Template::Load(text, "flood.prefab");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->objectCount(), 20001u);
    // The first three lines of a kind are printed in full, and 3 + 19997 = 20000. The summary is
    // not matched here, because the searched text has the object directly after the file name.
    EXPECT_EQ(Lines("flood.prefab: 'R/C' has a component of unknown type 'Tests.Nope'; it was skipped"), 3u);
    EXPECT_EQ(Lines("flood.prefab: ... and 19997 more lines like \"'R/C' has a component of unknown type"), 1u);
    // Three full lines and the summary, which quotes the start of the line it stands for and so
    // matches too.
    EXPECT_EQ(Lines("refers to the id 99"), 4u);
    // Two kinds of error with three lines and one summary each: 2 x 4 = 8.
    EXPECT_EQ(reports.size(), 8u);

    // The same when the copies are made: one kind of failure, a few lines.
    reports.clear();
    std::string fragile = R"({"objects": [{"name": "R", "children": [)";
    for (int i = 0; i < 2000; ++i) fragile += std::string(i ? "," : "") + R"({"name": "C", "components": [{"type": "Tests.Fragile"}]})";
    fragile += "]}]}";
    t = engine::Template::Load(fragile, "fragile.prefab");
    g_fragileThrows = true;
    ASSERT_NE(engine::Instantiate(t), nullptr);
    // Three full lines and the summary that quotes them, which then stands for 2000 - 3 = 1997.
    EXPECT_EQ(Lines("the component Tests.Fragile could not be made"), 4u);
    EXPECT_EQ(Lines("fragile.prefab: ... and 1997 more lines like"), 1u);
    EXPECT_EQ(reports.size(), 4u);
}

TEST_F(Templates, AssetReferencesResolveThroughTheResolver) {
    engine::Template* door = engine::Template::Load(kDoor, "Door.prefab");
    SceneObject* lamp = SceneObject::Create("Lamp");
    std::vector<std::string> asked;
    // A static pointer can be used in the lambda without being captured. It points at this test's
    // table, so later changes to the table are seen by the resolver.
    static std::unordered_map<std::string, engine::Object*>* assets = nullptr;
    std::unordered_map<std::string, engine::Object*> table{{"Assets/door.prefab", door}, {"Assets/lamp", lamp}};
    assets = &table;
    // asked is captured by reference and table is local, so the previous resolver has to be back
    // before these go out of scope.
    engine::AssetResolver previous = engine::SetAssetResolver([&asked](std::string_view path, const rt::Type*) {
        asked.emplace_back(path);
        auto it = assets->find(std::string(path));
        return it == assets->end() ? nullptr : it->second;
    });
    const char* text = R"({"objects": [{"name": "Root", "children": [{"name": "Arm", "components": [{"type": "Tests.Spawner",
        "fields": {"prefab": {"asset": "Assets/door.prefab"}, "any": {"asset": "Assets/lamp"}}},
        {"type": "Tests.Spawner", "fields": {"prefab": {"asset": "Assets/lamp"}, "any": {"asset": "Assets/gone"}}}]}]}]})";
    engine::Template* t = engine::Template::Load(text, "spawner.prefab");
    ASSERT_NE(t, nullptr);
    // Four references give four questions in document order, Assets/lamp twice, so an answer is
    // not remembered between fields.
    EXPECT_EQ(asked, (std::vector<std::string>{"Assets/door.prefab", "Assets/lamp", "Assets/lamp", "Assets/gone"}));
    EXPECT_EQ(Errors("spawner.prefab: component Tests.Spawner of 'Root/Arm': field 'prefab' refers to the asset "
                     "'Assets/lamp', a OrrinEngine.SceneObject, where a OrrinEngine.Template is needed"), 1u);
    EXPECT_EQ(Errors("spawner.prefab: component Tests.Spawner of 'Root/Arm': field 'any' refers to the asset "
                     "'Assets/gone', which was not found; it is left empty"), 1u);
    EXPECT_EQ(Errors(), 2u);

    SceneObject* copy = engine::Instantiate(t);
    std::vector<Spawner*> spawners;
    copy->transform()->GetChild(0)->sceneObject()->GetComponents(spawners);
    ASSERT_EQ(spawners.size(), 2u);
    EXPECT_EQ(spawners[0]->prefab.get(), door);
    EXPECT_EQ(spawners[0]->any.get(), lamp);
    EXPECT_EQ(spawners[1]->prefab.get(), nullptr);
    EXPECT_EQ(spawners[1]->any.get(), nullptr);
    // Written back as it came: by path.
    std::string json = t->ToJson();
    EXPECT_NE(json.find(R"({"asset":"Assets/door.prefab"})"), std::string::npos) << json;
    // A path that found nothing is still kept in the template, so it survives being written back.
    EXPECT_NE(json.find(R"({"asset":"Assets/gone"})"), std::string::npos) << json;
    // An asset unloaded since the read is asked for again when a copy is made.
    engine::Object::DestroyImmediate(lamp);
    engine::Template* lamp2 = engine::Template::Load(kDoor, "Lamp.prefab");
    table["Assets/lamp"] = lamp2;
    copy = engine::Instantiate(t);
    copy->transform()->GetChild(0)->sceneObject()->GetComponents(spawners);
    EXPECT_EQ(spawners[0]->any.get(), lamp2);
    engine::SetAssetResolver(std::move(previous));
    assets = nullptr;
}

TEST_F(Templates, TransformsGetTheAfterRestoreCallbackBeforeTheirComponents) {
    // Each rect transform made from here on is a WatchedRect, so the order of transforms and
    // components can be read from one list.
    engine::testing::SetRectTransformMaker([]() -> std::unique_ptr<engine::RectTransform> {
        return std::make_unique<WatchedRect>();
    });
    const char* text = R"({"objects": [{"name": "Panel", "transform": {"rect": true, "fields": {"pivot": {"x": 3}}},
        "components": [{"type": "Tests.Hinge"}],
        "children": [{"name": "Label", "transform": {"rect": true}, "components": [{"type": "Tests.Hinge"}]}]}]})";
    engine::Template* t = engine::Template::Load(text, "panel.prefab");
    ASSERT_NE(t, nullptr);
    SceneObject* copy = engine::Instantiate(t);
    ASSERT_NE(copy, nullptr);
    // Fields are set first, every after-restore call comes before any Awake.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"rect-restore:Panel(Clone):3", "restore:Panel(Clone):no pivot",
                                                 "rect-restore:Label:0", "restore:Label:no pivot", "awake:Panel(Clone)",
                                                 "awake:Label"}));
    g_calls.clear();
    ASSERT_TRUE(engine::SceneManager::LoadSceneFromText(text, "panel.scene", engine::LoadSceneMode::Additive));
    EXPECT_EQ(g_calls.front(), "rect-restore:Panel:3");
}

TEST_F(Templates, RootsStayInOrderWhileManyComeAndGo) {
    // Removed roots leave holes that are closed later; order and sibling
    // places must read as if each had been erased at once.
    std::vector<Handle<SceneObject>> made;
    for (int i = 0; i < 300; ++i) made.push_back(SceneObject::Create("R" + std::to_string(i)));
    // Removing the even ones leaves 150 roots, R1, R3 and so on up to R299.
    for (int i = 0; i < 300; i += 2) engine::Object::DestroyImmediate(made[i].get());
    made[1]->transform()->SetParent(made[3]->transform());  // a root moves under another
    // R1 is now a child of R3, so the roots begin R3, R5, and R5 has index 1.
    EXPECT_EQ(made[5]->transform()->GetSiblingIndex(), 1);
    made[299]->transform()->SetSiblingIndex(0);
    const auto& roots = engine::detail::World::Get().roots();
    // 300 made, 150 destroyed and one moved under another root leaves 149; moving R299 to the
    // front reorders them without changing the count.
    ASSERT_EQ(roots.size(), 149u);
    EXPECT_EQ(roots[0]->name(), "R299");
    EXPECT_EQ(roots[1]->name(), "R3");
    EXPECT_EQ(roots[2]->name(), "R5");
    EXPECT_EQ(roots.back()->name(), "R297");
    made[1]->transform()->SetParent(nullptr);
    // A child that becomes a root again goes to the end, not back to the place it once had.
    EXPECT_EQ(engine::detail::World::Get().roots().back()->name(), "R1");
    EXPECT_EQ(SceneObject::Find("R297"), made[297].get());
    EXPECT_EQ(SceneObject::Find("R296"), nullptr);
}

}  // namespace
