// Scenes: membership of root objects, loads and unloads by name over frames.
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/SceneManager.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace {

using engine::LoadSceneMode;
using engine::SceneManager;
using engine::SceneObject;

// One list shared by the probes of a test, so the order of calls across different objects can be
// compared in a single expectation. The fixture's constructor empties it, and tests empty it again
// after their setup so that the lines of earlier loads do not count.
std::vector<std::string> g_log;
// The fixture's destructor resets it; a function left here would also run for the probes of the
// next test.
std::function<void(engine::Behaviour&)> g_onAwake;  // runs in every probe's Awake

// Logs its lifecycle by object name.
class Probe : public engine::Behaviour, public engine::IStoredFieldCallbacks {
public:
    void OnBeforeStore() override {}
    void OnAfterRestore() override { g_log.push_back("restore:" + name()); }
    void Awake() override {
        g_log.push_back("awake:" + name());
        if (g_onAwake) g_onAwake(*this);
    }
    void OnEnable() override { g_log.push_back("enable:" + name()); }
    void OnDisable() override { g_log.push_back("disable:" + name()); }
    void OnDestroy() override { g_log.push_back("destroy:" + name()); }
};

void RegisterOnce() {
    // The registry is one instance for the process while a fixture is made per test, so the static
    // runs the registration once and later fixtures reuse its result. A failed registration stays
    // false and fails the later tests too.
    static const bool ok = [] {
        rt::ModuleBuilder m("SceneTests");
        engine::ComponentClass<Probe>(m, "Scenes.Probe").Base<engine::Behaviour>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return bool(r);
    }();
    ASSERT_TRUE(ok);
}

// Builds a document with two roots, the first of which has one child, each object carrying a
// Probe. Level("A1", "A2") gives A1 with the child A1.kid, then A2. The names are pasted in as
// they are, so they must not need JSON escaping.
std::string Level(const char* a, const char* b) {
    return std::string(R"({"objects": [{"name": ")") + a + R"(", "components": [{"type": "Scenes.Probe"}],
        "children": [{"name": ")" + a + R"(.kid", "components": [{"type": "Scenes.Probe"}]}]},
        {"name": ")" + b + R"(", "components": [{"type": "Scenes.Probe"}]}]})";
}

class Scenes : public enginetest::EngineTest {
protected:
    Scenes() {
        RegisterOnce();
        g_log.clear();
        SceneManager::ClearBuild();
        // The order of these calls sets the build indices: A becomes 0 and B becomes 1, which the
        // tests rely on when they load by index 1 or check buildIndex.
        SceneManager::AddToBuild("Assets/Levels/A.scene", Level("A1", "A2"));
        SceneManager::AddToBuild("Assets/Levels/B.scene", Level("B1", "B2"));
    }
    ~Scenes() override {
        g_onAwake = nullptr;
        SceneManager::ClearBuild();
    }

    std::vector<std::string> Names(engine::Scene scene) const {
        std::vector<std::string> out;
        for (SceneObject* go : scene.GetRootObjects()) out.push_back(go->name());
        return out;
    }
};

TEST_F(Scenes, LoadingAloneOverFramesMakesTheNewSceneBeforeTheOldOneGoes) {
    ASSERT_TRUE(SceneManager::LoadScene("A"));
    SceneObject* kept = SceneObject::Create("Kept");
    // Kept also carries a Probe, so the exact log compared below would show an extra line if the
    // swap disabled or destroyed it.
    kept->AddComponent<Probe>();
    engine::Object::DontDestroyOnLoad(kept);
    engine::Scene a = SceneManager::GetActiveScene();
    EXPECT_EQ(a.name(), "A");
    g_log.clear();

    rt::Ref<engine::AsyncOperation> op = SceneManager::LoadSceneAsync("B");
    ASSERT_TRUE(op);
    int completed = 0;
    op->completed.AddListener([&] { ++completed; });
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(op->progress(), 0.0f);
    Frame();  // the document is read
    EXPECT_FALSE(op->isDone());
    // A progress of 0.9 marks the state between the two steps: the document has been read, but no
    // object of B exists and A is untouched.
    EXPECT_EQ(op->progress(), 0.9f);
    EXPECT_TRUE(g_log.empty());
    EXPECT_NE(SceneObject::Find("A1"), nullptr);
    Frame();  // the scene is made, the old one goes
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(completed, 1);
    // B's objects get their fields first, then A is torn down, and B wakes last, so no Awake in B
    // can still find an object of A. Within a root, the object and its child are disabled before
    // either is destroyed.
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "restore:B1", "restore:B1.kid", "restore:B2",                    // built, asleep
                         "disable:A1", "disable:A1.kid", "destroy:A1", "destroy:A1.kid",  // A goes, root by root
                         "disable:A2", "destroy:A2",
                         "awake:B1", "enable:B1", "awake:B1.kid", "enable:B1.kid", "awake:B2", "enable:B2"}));
    EXPECT_FALSE(a.IsValid());
    engine::Scene b = SceneManager::GetActiveScene();
    EXPECT_EQ(b.name(), "B");
    EXPECT_EQ(b.path(), "Assets/Levels/B.scene");
    EXPECT_EQ(b.buildIndex(), 1);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"B1", "B2"}));
    EXPECT_EQ(SceneObject::Find("B1.kid")->scene(), b);  // children are in their root's scene
    EXPECT_EQ(kept->scene().name(), "DontDestroyOnLoad");
    EXPECT_TRUE(engine::IsAlive(kept));
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(Scenes, AddedScenesUnloadByNameAndRootsKnowTheirScene) {
    ASSERT_TRUE(SceneManager::LoadScene("A"));
    engine::Scene a = SceneManager::GetActiveScene();
    rt::Ref<engine::AsyncOperation> load = SceneManager::LoadSceneAsync(1, LoadSceneMode::Additive);
    rt::Ref<engine::AsyncOperation> unload;
    // The unload is requested from inside the load's completion, during the second frame. It is
    // not carried out in that frame: A still has its roots afterwards, and the third frame removes
    // them.
    load->completed.AddListener([&] { unload = SceneManager::UnloadSceneAsync("A"); });
    Frame();
    Frame();
    ASSERT_TRUE(load->isDone());
    ASSERT_TRUE(unload);
    engine::Scene b = SceneManager::GetSceneByName("B");
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene(), a);  // added scenes leave the active one
    EXPECT_EQ(Names(a), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(Names(b), (std::vector<std::string>{"B1", "B2"}));

    // Objects made now join the active scene; a child that leaves its parent keeps its scene.
    SceneObject* made = SceneObject::Create("Made");
    SceneObject* b1kid = SceneObject::Find("B1.kid");
    b1kid->transform()->SetParent(nullptr);
    EXPECT_EQ(made->scene(), a);
    EXPECT_EQ(b1kid->scene(), b);
    SceneManager::MoveSceneObjectToScene(made, b);
    EXPECT_EQ(made->scene(), b);
    g_log.clear();

    Frame();  // the unload
    EXPECT_TRUE(unload->isDone());
    EXPECT_EQ(g_log, (std::vector<std::string>{"disable:A1", "disable:A1.kid", "destroy:A1", "destroy:A1.kid",
                                               "disable:A2", "destroy:A2"}));
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(SceneManager::GetActiveScene(), b);
    EXPECT_EQ(SceneManager::activeSceneName(), "Assets/Levels/B.scene");
    // Made comes before B1.kid although it joined B later. Made was a root first, so the order
    // follows when objects became roots, not when they entered the scene.
    EXPECT_EQ(Names(b), (std::vector<std::string>{"B1", "B2", "Made", "B1.kid"}));
    EXPECT_EQ(SceneManager::loadedScenes(), (std::vector<std::string>{"Assets/Levels/B.scene"}));

    // Nothing to unload, nothing to load: null, one line each.
    EXPECT_FALSE(SceneManager::UnloadSceneAsync("A"));
    EXPECT_FALSE(SceneManager::LoadSceneAsync("C"));
    EXPECT_EQ(Errors("UnloadSceneAsync: no loaded scene is named 'A'"), 1u);
    EXPECT_EQ(Errors("LoadSceneAsync: there is no scene named 'C' in the build"), 1u);
}

TEST_F(Scenes, OperationsRunInTheOrderAskedAndRoutinesWaitForThem) {
    struct Waiter : engine::Behaviour {
        std::vector<std::string>* log = nullptr;
        rt::Ref<engine::AsyncOperation> watched;
        rt::Routine Wait(rt::Ref<engine::AsyncOperation> op) {
            co_yield op;
            log->push_back(std::string("resumed, done=") + (op->isDone() ? "yes" : "no"));
        }
        void Update() override { Note("update"); }
        void LateUpdate() override { Note("late"); }
        void Note(const char* phase) {
            // While the watched operation runs, the bare phase is logged. The first call after it
            // finishes adds ", done" and drops the reference, so later frames log nothing.
            if (watched && !watched->isDone()) log->push_back(phase);
            else if (watched) log->push_back(std::string(phase) + ", done"), watched = nullptr;
        }
    };
    SceneObject* host = SceneObject::Create("Host");
    // Two of the loads below are Single and would otherwise take the host, and with it the
    // routine, away.
    engine::Object::DontDestroyOnLoad(host);
    auto* waiter = host->AddComponent<Waiter>();
    std::vector<std::string> phases;
    waiter->log = &phases;

    const std::string bytes = Level("X1", "X2");
    auto fromBytes = SceneManager::LoadSceneAsyncFromBytes(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "bundle/x.scene",
        LoadSceneMode::Additive);
    auto broken = SceneManager::LoadSceneAsyncFromText("{\"objects\": 5}", "bundle/broken.scene", LoadSceneMode::Single);
    auto single = SceneManager::LoadSceneAsync("A", LoadSceneMode::Single);
    waiter->StartCoroutine(waiter->Wait(single));
    waiter->watched = single;
    std::vector<std::string> done;
    fromBytes->completed.AddListener([&] { done.push_back("x"); });
    broken->completed.AddListener([&] { done.push_back("broken"); });
    single->completed.AddListener([&] { done.push_back("A"); });

    for (int i = 0; i < 6 && !single->isDone(); ++i) Frame();
    EXPECT_EQ(done, (std::vector<std::string>{"x", "broken", "A"}));
    // The scene that could not be read changed nothing; the single load after it took X away.
    EXPECT_EQ(Errors("bundle/broken.scene: not a template or scene document"), 1u);
    EXPECT_EQ(SceneObject::Find("X1"), nullptr);
    EXPECT_NE(SceneObject::Find("A1"), nullptr);
    EXPECT_EQ(SceneManager::activeSceneName(), "Assets/Levels/A.scene");
    // Operations advance after Update and before the routines and LateUpdate
    // of the frame: the routine resumed in the frame the load finished.
    EXPECT_EQ(phases, (std::vector<std::string>{"update", "late", "update", "late", "update", "resumed, done=yes",
                                                "late, done"}));
    // A lone load takes two frames in the tests above. Three requests finishing in three frames
    // show that a queued one does not need two full frames of its own after the others.
    EXPECT_EQ(engine::Time::frameCount(), 3);
}

TEST_F(Scenes, RunningOperationsEndWithThePlayer) {
    auto op = SceneManager::LoadSceneAsync("A");
    Frame();
    // The old player is destroyed before the new one is built; assigning make_unique directly
    // would have both alive for a moment. One frame has passed, so the load is stopped halfway,
    // with its document read.
    player.reset();
    player = std::make_unique<engine::Player>(clock);
    Frame();
    Frame();
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneObject::Find("A1"), nullptr);
    EXPECT_FALSE(SceneManager::GetActiveScene().IsValid());
    // A new load runs at once, not behind the dropped one.
    auto next = SceneManager::LoadSceneAsync("B");
    Frame();
    Frame();
    EXPECT_TRUE(next->isDone());
    EXPECT_NE(SceneObject::Find("B1"), nullptr);

    // Clearing the build list drops what is queued: it ends doing nothing.
    auto dropped = SceneManager::LoadSceneAsync("A");
    SceneManager::ClearBuild();
    Frame();
    // Unlike the load lost with its player, which stays unfinished, one dropped by ClearBuild does
    // report done, so a loop that polls isDone comes to an end.
    EXPECT_TRUE(dropped->isDone());
    Frame();
    EXPECT_EQ(SceneObject::Find("A1"), nullptr);
}

}  // namespace

namespace {

TEST_F(Scenes, ARootSwitchedOffByAnEarlierRootsAwakeStaysOff) {
    g_onAwake = [](engine::Behaviour& b) {
        // The hook runs in the Awake of A1.kid too; the name check limits the switch to A1, whose
        // turn comes before A2's.
        if (b.name() != "A1") return;
        for (SceneObject* go : b.sceneObject()->scene().GetRootObjects())
            if (go->name() == "A2") go->SetActive(false);
    };
    ASSERT_TRUE(SceneManager::LoadScene("A"));
    // A2 has its fields restored but logs neither awake nor enable. There is no disable line
    // either, because it was not yet enabled when A1 switched it off.
    EXPECT_EQ(g_log, (std::vector<std::string>{"restore:A1", "restore:A1.kid", "restore:A2", "awake:A1",
                                               "enable:A1", "awake:A1.kid", "enable:A1.kid"}));
    std::vector<SceneObject*> roots = SceneManager::GetActiveScene().GetRootObjects();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_FALSE(roots[1]->activeSelf());
    roots[1]->SetActive(true);  // it wakes when switched on
    EXPECT_EQ(g_log.back(), "enable:A2");
}

}  // namespace
