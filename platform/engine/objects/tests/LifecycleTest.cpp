/*
 * Pins the order of a component's callbacks through creation, activation, frames, destruction and
 * quitting, and checks what handles and instance ids report meanwhile. Probe logs its callbacks as
 * "object.call" and then runs a global hook, which lets a case act from inside a callback. A test
 * builds a scene, steps it with Frame() and compares the calls returned by Take() with the
 * expected ones. Log and hook are shared by the tests, so the fixture clears them at the start and
 * removes the hook before it tears the player down.
 */
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/loop/Application.h"
#include "engine/objects/SceneObject.h"
#include "engine/loop/Time.h"

namespace {

using engine::Object;
using engine::SceneObject;

std::vector<std::string> g_log;
// Runs on every recorded call, after it is logged: lets a case act from inside a callback.
std::function<void(class Probe&, const std::string& call)> g_hook;

class Probe : public engine::Behaviour {
public:
    void Awake() override { Rec("Awake"); }
    void OnEnable() override { Rec("OnEnable"); }
    void Start() override { Rec("Start"); }
    void Update() override { Rec("Update"); }
    void LateUpdate() override { Rec("LateUpdate"); }
    void OnDisable() override { Rec("OnDisable"); }
    void OnDestroy() override { Rec("OnDestroy"); }
    void OnApplicationQuit() override { Rec("Quit"); }

private:
    // Logs first, so a call stays on record even if the hook destroys the component. Nothing of
    // the component is used after the hook returns.
    void Rec(const char* call) {
        g_log.push_back(name() + "." + call);
        if (g_hook) g_hook(*this, call);
    }
};

class Lifecycle : public enginetest::EngineTest {
protected:
    Lifecycle() {
        g_log.clear();
        g_hook = nullptr;
    }
    // Probes still alive record OnDisable and OnDestroy during the reset. The hook is removed
    // first because it may refer to locals of a test body that has already ended.
    ~Lifecycle() override {
        g_hook = nullptr;
        player.reset();
    }

public:
    // The calls since the last Take().
    std::vector<std::string> Take() { return std::exchange(g_log, {}); }
};

using Calls = std::vector<std::string>;

// A row of OrderTable: setup runs first, then two frames, and the log is compared after each of
// these three steps.
struct Case {
    const char* what;
    // Builds the scene; returns the calls expected during building.
    std::function<void(Lifecycle&)> setup;
    // What is left in the log after setup. A setup that calls Take() itself has the calls before
    // that point left out.
    Calls duringSetup;
    // Calls of the frame that runs with the hook from setup still in place.
    Calls firstFrame;
    // Calls of a further frame with the hook removed, which shows the lasting effect of what the
    // hook did.
    Calls secondFrame;
};

TEST_F(Lifecycle, OrderTable) {
    const Case cases[] = {
        {"creation on an active object",
         [](Lifecycle&) { SceneObject::Create("A")->AddComponent<Probe>(); },
         {"A.Awake", "A.OnEnable"},
         {"A.Start", "A.Update", "A.LateUpdate"},
         {"A.Update", "A.LateUpdate"}},
        {"creation on an inactive object waits for activation",
         [](Lifecycle& t) {
             auto* go = SceneObject::Create("A");
             go->SetActive(false);
             go->AddComponent<Probe>();
             // Empties the log, so the calls compared afterwards come from the activation alone.
             t.Take();
             go->SetActive(true);
         },
         {"A.Awake", "A.OnEnable"},
         {"A.Start", "A.Update", "A.LateUpdate"},
         {"A.Update", "A.LateUpdate"}},
        {"a child deactivated from its parent's OnEnable never wakes",
         [](Lifecycle& t) {
             auto* p = SceneObject::Create("P");
             auto* c = SceneObject::Create("C");
             c->transform()->SetParent(p->transform());
             // P is inactive before the components are added, so neither of them wakes until
             // SetActive(true) below.
             p->SetActive(false);
             p->AddComponent<Probe>();
             c->AddComponent<Probe>();
             engine::Handle<SceneObject> child(c);
             // Runs in the middle of P's activation, before C has been woken. C is then inactive
             // itself and gets neither Awake nor OnEnable.
             g_hook = [child](Probe& probe, const std::string& call) {
                 if (probe.name() == "P" && call == "OnEnable") child->SetActive(false);
             };
             p->SetActive(true);
         },
         {"P.Awake", "P.OnEnable"},
         {"P.Start", "P.Update", "P.LateUpdate"},
         {"P.Update", "P.LateUpdate"}},
        {"deactivating a parent disables every enabled component below it",
         [](Lifecycle& t) {
             auto* p = SceneObject::Create("P");
             p->AddComponent<Probe>();
             auto* c = SceneObject::Create("C");
             c->transform()->SetParent(p->transform());
             c->AddComponent<Probe>();
             auto* d = SceneObject::Create("D");
             d->transform()->SetParent(p->transform());
             // D is disabled by its own flag and has had its OnDisable already, so deactivating P
             // does not call it again.
             d->AddComponent<Probe>()->enabled(false);
             t.Take();
             p->SetActive(false);
         },
         {"P.OnDisable", "C.OnDisable"},
         {},
         {}},
        {"destroy during Update stops the target's calls; it goes at the end of the frame",
         [](Lifecycle& t) {
             SceneObject::Create("A")->AddComponent<Probe>();
             auto* b = SceneObject::Create("B")->AddComponent<Probe>();
             engine::Handle<Probe> target(b);
             // Both Starts run before the first Update, so B.Start is logged although A destroys
             // B's component in its Update. B then gets no Update or LateUpdate, and its OnDisable
             // and OnDestroy wait for the end of the frame.
             g_hook = [target](Probe& p, const std::string& call) {
                 if (p.name() == "A" && call == "Update" && target) Object::Destroy(target.get());
             };
             t.Take();
         },
         {},
         {"A.Start", "B.Start", "A.Update", "A.LateUpdate", "B.OnDisable", "B.OnDestroy"},
         {"A.Update", "A.LateUpdate"}},
        {"disabling itself inside OnEnable",
         [](Lifecycle&) {
             // OnDisable follows at once, nested inside the enabling, and the component gets no
             // Start in the frames after.
             g_hook = [](Probe& p, const std::string& call) {
                 if (call == "OnEnable") p.enabled(false);
             };
             SceneObject::Create("A")->AddComponent<Probe>();
         },
         {"A.Awake", "A.OnEnable", "A.OnDisable"},
         {},
         {}},
        {"destroying itself immediately inside Awake",
         [](Lifecycle&) {
             g_hook = [](Probe& p, const std::string& call) {
                 if (call == "Awake") Object::DestroyImmediate(&p);
             };
             // The component was not enabled yet, so OnDestroy comes without OnDisable, and
             // AddComponent returns null instead of a pointer to the destroyed component.
             EXPECT_EQ(SceneObject::Create("A")->AddComponent<Probe>(), nullptr);
         },
         {"A.Awake", "A.OnDestroy"},
         {},
         {}},
        {"a component added during Update starts on the next frame",
         [](Lifecycle&) {
             auto* a = SceneObject::Create("A");
             a->AddComponent<Probe>();
             // N wakes at once, inside A.Update, but gets no LateUpdate in that frame. On the next
             // frame N.Start runs ahead of the Updates, A's included.
             g_hook = [](Probe& p, const std::string& call) {
                 if (call == "Update" && p.name() == "A" && !SceneObject::Find("N")) {
                     SceneObject::Create("N")->AddComponent<Probe>();
                 }
             };
         },
         {"A.Awake", "A.OnEnable"},
         {"A.Start", "A.Update", "N.Awake", "N.OnEnable", "A.LateUpdate"},
         {"N.Start", "A.Update", "N.Update", "A.LateUpdate", "N.LateUpdate"}},
        {"destroying itself immediately inside Update",
         [](Lifecycle&) {
             SceneObject::Create("A")->AddComponent<Probe>();
             // DestroyImmediate does not wait for the end of the frame: both final calls come
             // straight after Update, and LateUpdate is dropped.
             g_hook = [](Probe& p, const std::string& call) {
                 if (call == "Update") Object::DestroyImmediate(&p);
             };
         },
         {"A.Awake", "A.OnEnable"},
         {"A.Start", "A.Update", "A.OnDisable", "A.OnDestroy"},
         {}},
        {"disabling itself inside Start: no Update",
         [](Lifecycle&) {
             SceneObject::Create("A")->AddComponent<Probe>();
             // Disabling in Start also takes the component out of the Update and LateUpdate of the
             // same frame.
             g_hook = [](Probe& p, const std::string& call) {
                 if (call == "Start") p.enabled(false);
             };
         },
         {"A.Awake", "A.OnEnable"},
         {"A.Start", "A.OnDisable"},
         {}},
        {"destroying an object immediately: OnDisable for the tree, then OnDestroy",
         [](Lifecycle& t) {
             auto* p = SceneObject::Create("P");
             p->AddComponent<Probe>();
             auto* c = SceneObject::Create("C");
             c->transform()->SetParent(p->transform());
             c->AddComponent<Probe>();
             t.Take();
             // Works in two passes over the tree: C is disabled before P gets OnDestroy, so no
             // OnDestroy runs while part of the tree is still enabled.
             Object::DestroyImmediate(p);
         },
         {"P.OnDisable", "C.OnDisable", "P.OnDestroy", "C.OnDestroy"},
         {},
         {}},
        {"disable and enable again: Start still runs once",
         [](Lifecycle& t) {
             auto* a = SceneObject::Create("A")->AddComponent<Probe>();
             // Switching off and on before the first frame repeats OnDisable and OnEnable but
             // neither uses up Start nor adds a second one.
             a->enabled(false);
             a->enabled(true);
         },
         {"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnEnable"},
         {"A.Start", "A.Update", "A.LateUpdate"},
         {"A.Update", "A.LateUpdate"}},
        {"a disabled component never starts and never updates",
         [](Lifecycle&) { SceneObject::Create("A")->AddComponent<Probe>()->enabled(false); },
         {"A.Awake", "A.OnEnable", "A.OnDisable"},
         {},
         {}},
        {"quit at the end of the frame",
         [](Lifecycle&) {
             SceneObject::Create("A")->AddComponent<Probe>();
             g_hook = [](Probe&, const std::string& call) {
                 // Quit is a request: the frame finishes its LateUpdate before "Quit" is recorded.
                 // Another Frame() still updates the scene and does not record "Quit" again.
                 if (call == "Update") engine::Application::Quit();
             };
         },
         {"A.Awake", "A.OnEnable"},
         {"A.Start", "A.Update", "A.LateUpdate", "A.Quit"},
         {"A.Update", "A.LateUpdate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old world is torn down before the new one is built, so that two players do not exist
        // at once. Calls made by the teardown are dropped by the Take() below.
        player.reset();
        player = std::make_unique<engine::Player>(clock);
        g_hook = nullptr;
        Take();
        c.setup(*this);
        EXPECT_EQ(Take(), c.duringSetup);
        Frame();
        EXPECT_EQ(Take(), c.firstFrame);
        // Must come after the first comparison and before the second frame, as the expected lists
        // assume.
        g_hook = nullptr;
        Frame();
        EXPECT_EQ(Take(), c.secondFrame);
        player.reset();
        // Drops the OnDisable and OnDestroy calls that tearing down the player has just logged.
        g_log.clear();
    }
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(Lifecycle, HandleReadsNullOnlyAfterTheFrameEnds) {
    auto* go = SceneObject::Create("A");
    auto* probe = go->AddComponent<Probe>();
    engine::Handle<SceneObject> h(go);
    engine::Handle<Probe> hp(probe);
    engine::Handle<engine::Transform> ht(go->transform());
    Object::Destroy(go);
    // Destroy without a delay only marks the object: handles to it and to its component still
    // resolve until the frame ends.
    EXPECT_TRUE(h);
    EXPECT_TRUE(hp);
    EXPECT_EQ(h.get(), go);
    Frame();
    EXPECT_FALSE(h);
    EXPECT_FALSE(hp);
    EXPECT_FALSE(ht);
    EXPECT_TRUE(h == nullptr);
    // The handle keeps its id after the object is gone, but the id no longer leads to an object.
    EXPECT_EQ(Object::FindByInstanceID(h.id()), nullptr);
}

TEST_F(Lifecycle, InstanceIdsStartAgainWithoutTakingLiveOnesOrWakingOldHandles) {
    auto* kept = SceneObject::Create("kept");
    auto* gone = SceneObject::Create("gone");
    engine::Handle<SceneObject> old(gone);
    const int32_t keptId = kept->GetInstanceID(), goneId = gone->GetInstanceID();
    // An object and its transform take one id each, so the next unused id is two past that of
    // "mark".
    const int32_t highWater = SceneObject::Create("mark")->GetInstanceID() + 2;
    Object::DestroyImmediate(gone);

    // The id of a destroyed object may be given again; its old handles stay null.
    engine::testing::SetNextInstanceId(goneId);
    auto* again = SceneObject::Create("again");
    EXPECT_EQ(again->GetInstanceID(), goneId);
    // `again` now has the very id stored in `old`, so a handle has to tell objects apart by more
    // than the number.
    EXPECT_FALSE(old);
    EXPECT_TRUE(engine::Handle<SceneObject>(again));

    // The id of a live object is passed over.
    engine::testing::SetNextInstanceId(keptId);
    // The counter points at a live object's id here, so creation must move on to a free one
    // instead of replacing `kept` in the lookup.
    auto* fresh = SceneObject::Create("fresh");
    EXPECT_NE(fresh->GetInstanceID(), keptId);
    EXPECT_EQ(Object::FindByInstanceID(keptId), kept);
    EXPECT_EQ(fresh->name(), "fresh");
    EXPECT_EQ(Object::FindByInstanceID(fresh->GetInstanceID()), fresh);

    // After the largest id the count starts again low (at the first free one from 1).
    engine::testing::SetNextInstanceId(0x7FFFFFFF);
    auto* last = SceneObject::Create("last");
    EXPECT_EQ(last->GetInstanceID(), 0x7FFFFFFF);
    // The object took the largest id, so its transform is the first to be numbered after the count
    // starts again.
    const int32_t low = last->transform()->GetInstanceID();
    EXPECT_GE(low, 1);
    // The ids of `fresh` and of its transform are taken, so if everything below is taken too, the
    // first free id is `fresh` plus two.
    EXPECT_LE(low, fresh->GetInstanceID() + 2);
    EXPECT_EQ(Object::FindByInstanceID(low), last->transform());
    // The restart left the counter low; this puts it back past "mark" and its transform.
    engine::testing::SetNextInstanceId(highWater);
}

TEST_F(Lifecycle, DelayedDestroyWaitsForScaledTime) {
    auto* go = SceneObject::Create("A");
    engine::Handle<SceneObject> h(go);
    Frame();  // t = 0.1
    // Due at 0.1 + 0.25 = 0.35, so the frame at 0.3 leaves the object alive and the one at 0.4
    // removes it.
    Object::Destroy(go, 0.25f);
    Frame();  // 0.2
    Frame();  // 0.3
    EXPECT_TRUE(h);
    Frame();  // 0.4 > 0.35
    EXPECT_FALSE(h);

    // A delay of exactly two frames' time ends with the second frame.
    auto* exact = SceneObject::Create("B");
    engine::Handle<SceneObject> he(exact);
    // Due at 0.4 + 0.2 = 0.6, the time of the second frame from here. A step of 0.1 has no exact
    // binary form, so rounding in the summed time must not cost a third frame.
    Object::Destroy(exact, 0.2f);
    Frame();
    EXPECT_TRUE(he);
    Frame();
    EXPECT_FALSE(he);
}

TEST_F(Lifecycle, DestroyingATransformIsRefused) {
    auto* go = SceneObject::Create("A");
    Object::Destroy(go->transform());
    Object::DestroyImmediate(go->transform());
    Frame();
    EXPECT_TRUE(engine::IsAlive(go->transform()));
    // The deferred and the immediate form are both refused, with one error each.
    EXPECT_EQ(Errors("transform cannot be removed"), 2u);
}

TEST_F(Lifecycle, ExceptionsInCallbacksAreReportedAndTheFrameGoesOn) {
    struct Thrower : engine::Behaviour {
        void Update() override { throw std::runtime_error("bad update"); }
    };
    // Created before the Probe, so that A's calls show the frame going on after the exception.
    SceneObject::Create("T")->AddComponent<Thrower>();
    SceneObject::Create("A")->AddComponent<Probe>();
    // Drops A's Awake and OnEnable, which were logged at creation.
    g_log.clear();
    Frame();
    EXPECT_EQ(g_log, (Calls{"A.Start", "A.Update", "A.LateUpdate"}));
    EXPECT_EQ(Errors("bad update"), 1u);
}

TEST_F(Lifecycle, ApplicationFocusAndPauseReachActiveBehaviours) {
    struct App : engine::Behaviour {
        std::vector<std::string> seen;
        void OnApplicationFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
        void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
    };
    auto* on = SceneObject::Create("on")->AddComponent<App>();
    auto* off = SceneObject::Create("off")->AddComponent<App>();
    off->sceneObject()->SetActive(false);
    engine::Application::NotifyFocus(false);
    engine::Application::NotifyPause(true);
    EXPECT_EQ(on->seen, (std::vector<std::string>{"blur", "pause"}));
    EXPECT_TRUE(off->seen.empty());
    EXPECT_FALSE(engine::Application::isFocused());
    // Puts back the focus state that NotifyFocus(false) changed.
    engine::Application::NotifyFocus(true);
}

}  // namespace

namespace {

TEST_F(Lifecycle, FramePhasesRunInOrder) {
    auto* a = SceneObject::Create("A")->AddComponent<Probe>();
    // The body runs up to co_yield when it is started, so "routine" is logged on the first resume,
    // between Update and LateUpdate. The lambda must stay free of captures: the temporary closure
    // is gone after this statement, while the coroutine lives on.
    a->StartCoroutine([]() -> rt::Routine {
        co_yield nullptr;
        g_log.push_back("routine");
    }());
    player->inputHook = [] { g_log.push_back("input"); };
    player->renderHook = [] { g_log.push_back("render"); };
    player->onBeforeRender.AddListener([] { g_log.push_back("beforeRender"); });
    // The destroy is asked for in LateUpdate, yet OnDisable and OnDestroy come after the render
    // hook, which places the deferred removal at the very end of the frame.
    g_hook = [](Probe& p, const std::string& call) {
        if (call == "LateUpdate") Object::Destroy(&p);
    };
    Take();
    Frame();
    EXPECT_EQ(Take(), (Calls{"input", "A.Start", "A.Update", "routine", "A.LateUpdate", "beforeRender", "render",
                             "A.OnDisable", "A.OnDestroy"}));
}

TEST_F(Lifecycle, RunStepsUntilQuit) {
    int frames = 0;
    struct Quitter : engine::Behaviour {
        // Set through the pointer that AddComponent returns, before Run() makes the first Update
        // read it.
        int* frames = nullptr;
        void Update() override {
            if (++*frames == 3) engine::Application::Quit();
        }
    };
    SceneObject::Create("q")->AddComponent<Quitter>()->frames = &frames;
    EXPECT_TRUE(engine::Application::isPlaying());
    // The callback advances the clock by one step and says whether to go on. The bound of 100 ends
    // the loop if Quit does not; with Quit working, the third Update is the last.
    player->Run([&] {
        clock.Advance(0.1);
        return frames < 100;
    });
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(engine::Application::isPlaying());
    EXPECT_EQ(engine::Time::frameCount(), 3);
}

}  // namespace

namespace {

// A destroy without delay takes the object's tree as it is at the end of the
// frame: the marks that stop a doomed object's calls follow later moves.
TEST_F(Lifecycle, DestroyMarksFollowTheHierarchyUntilTheFrameEnds) {
    auto* p = SceneObject::Create("P");
    p->AddComponent<Probe>();
    auto* c = SceneObject::Create("C");
    c->transform()->SetParent(p->transform());
    auto* cp = c->AddComponent<Probe>();
    auto* d = SceneObject::Create("D");
    d->AddComponent<Probe>();
    // Uses up the Starts, so that the frame under test shows Updates and later calls alone.
    Frame();
    engine::Handle<SceneObject> child(c), parent(p), other(d);

    // During P's Update: destroy P, move C out of it and D into it.
    g_hook = [&](Probe& probe, const std::string& call) {
        if (probe.name() != "P" || call != "Update") return;
        Object::Destroy(parent.get());
        child->transform()->SetParent(nullptr);
        other->transform()->SetParent(parent->transform());
    };
    Take();
    Frame();
    // The hook refers to the local handles and reads `parent`, which is null from here on.
    g_hook = nullptr;
    EXPECT_EQ(Take(), (Calls{"P.Update", "C.Update", "C.LateUpdate", "P.OnDisable", "D.OnDisable", "P.OnDestroy",
                             "D.OnDestroy"}));
    EXPECT_FALSE(parent);
    EXPECT_FALSE(other);
    // An ASSERT, because `child` is dereferenced below.
    ASSERT_TRUE(child);

    // The survivor keeps every call, routines and components added later included.
    cp->StartCoroutine([]() -> rt::Routine {
        for (;;) {
            g_log.push_back("C.routine");
            co_yield nullptr;
        }
    }());
    // A second Probe on the same object, logged under the same name. Update and LateUpdate
    // therefore appear twice, but Start once, since the older Probe has already had its own.
    child->AddComponent<Probe>();
    // Drops the new Probe's Awake and OnEnable and the line the routine logged when it was
    // started.
    Take();
    Frame();
    EXPECT_EQ(Take(), (Calls{"C.Start", "C.Update", "C.Update", "C.routine", "C.LateUpdate", "C.LateUpdate"}));
}

}  // namespace
