/*
 * Checks when routines started on a behaviour are resumed, what stops them, and which time values
 * a frame gives. The routine tests put a Host on a scene object, hand it a coroutine through
 * StartCoroutine, step the engine with Frame, and compare what the coroutine recorded with the
 * expected result. A routine's first stretch runs inside StartCoroutine, which is why frame 0 can
 * appear among the marks. Tests that loop over a table rebuild the player, so one case's objects
 * and frame count don't leak into the next.
 */
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/loop/Time.h"
#include "engine/loop/WaitForSeconds.h"

namespace {

using engine::SceneObject;

struct Host : engine::Behaviour {
    // Null unless a test wants the callbacks recorded; the vector belongs to that test.
    std::vector<std::string>* order = nullptr;
    void Update() override {
        if (order) order->push_back("Update");
    }
    void LateUpdate() override {
        if (order) order->push_back("LateUpdate");
    }
};

// The frame numbers at which a routine passes each of its marks.
using Marks = std::vector<int>;

// Child routine of the nesting case. It holds marks by reference, so the vector must outlive its
// last resume.
rt::Routine Nested(Marks& marks) {
    marks.push_back(engine::Time::frameCount());
    co_yield nullptr;
    marks.push_back(engine::Time::frameCount());
}

struct TimingCase {
    const char* what;
    float timeScale;
    std::function<rt::Routine(Marks&)> routine;
    Marks expected;  // frame 0: before the first frame (inside StartCoroutine)
};

class Routines : public enginetest::EngineTest {};

TEST_F(Routines, TimingTable) {
    // Frames are 0.1 s of clock time apart.
    const TimingCase cases[] = {
        {"runs at once to the first yield; null resumes next frame", 1.0f,
         [](Marks& m) -> rt::Routine {
             m.push_back(engine::Time::frameCount());
             co_yield nullptr;
             m.push_back(engine::Time::frameCount());
             co_yield nullptr;
             m.push_back(engine::Time::frameCount());
         },
         {0, 1, 2}},
        {"WaitForSeconds counts scaled time", 1.0f,
         [](Marks& m) -> rt::Routine {
             m.push_back(engine::Time::frameCount());
             // Two frames give 0.2 s, short of 0.22, so the wait ends on frame 3.
             co_yield rt::MakeRef<engine::WaitForSeconds>(0.22f);
             m.push_back(engine::Time::frameCount());
         },
         {0, 3}},
        {"a wait of exactly two frames' time ends on the second frame", 1.0f,
         [](Marks& m) -> rt::Routine {
             co_yield rt::MakeRef<engine::WaitForSeconds>(0.2f);
             m.push_back(engine::Time::frameCount());
             // This wait begins on frame 2, so three more frames of 0.1 s end it on frame 5.
             co_yield rt::MakeRef<engine::WaitForSecondsRealtime>(0.3f);
             m.push_back(engine::Time::frameCount());
         },
         {2, 5}},
        {"WaitForSeconds at half time scale takes twice as many frames", 0.5f,
         [](Marks& m) -> rt::Routine {
             // Each frame adds only 0.05 s of scaled time: 0.20 after four, 0.25 after five, hence
             // frame 5.
             co_yield rt::MakeRef<engine::WaitForSeconds>(0.22f);
             m.push_back(engine::Time::frameCount());
         },
         {5}},
        {"WaitForSecondsRealtime ignores the time scale", 0.5f,
         [](Marks& m) -> rt::Routine {
             co_yield rt::MakeRef<engine::WaitForSecondsRealtime>(0.22f);
             m.push_back(engine::Time::frameCount());
         },
         {3}},
        {"WaitForSeconds never ends while time stands still", 0.0f,
         [](Marks& m) -> rt::Routine {
             // At scale 0 the scaled time gains nothing, so even this short wait leaves the marks
             // empty.
             co_yield rt::MakeRef<engine::WaitForSeconds>(0.01f);
             m.push_back(engine::Time::frameCount());
         },
         {}},
        {"WaitForSeconds(0) still waits a frame", 1.0f,
         [](Marks& m) -> rt::Routine {
             co_yield rt::MakeRef<engine::WaitForSeconds>(0.0f);
             m.push_back(engine::Time::frameCount());
         },
         {1}},
        {"a nested routine runs at once, and its end resumes the parent in the same step", 1.0f,
         [](Marks& m) -> rt::Routine {
             co_yield Nested(m);
             // The 100 tells the parent's mark from the child's: 101 means the parent went on in
             // frame 1, the frame in which the child ended.
             m.push_back(100 + engine::Time::frameCount());
         },
         {0, 1, 101}},
        {"WaitUntil is asked each frame", 1.0f,
         [](Marks& m) -> rt::Routine {
             co_yield rt::MakeRef<engine::WaitUntil>([] { return engine::Time::frameCount() >= 4; });
             m.push_back(engine::Time::frameCount());
         },
         {4}},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The old player has to go first; a plain assignment would construct the new one while the
        // old one still existed.
        player.reset();
        player = std::make_unique<engine::Player>(clock);
        engine::Time::timeScale(c.timeScale);
        Marks marks;
        auto* host = SceneObject::Create("host")->AddComponent<Host>();
        host->StartCoroutine(c.routine(marks));
        // Eight frames run past the latest expected mark, 5, so a late or repeated resume would
        // show up as well.
        for (int i = 0; i < 8; ++i) Frame(0.1);
        EXPECT_EQ(marks, c.expected);
    }
}

TEST_F(Routines, ResumeBetweenUpdateAndLateUpdate) {
    std::vector<std::string> order;
    auto* host = SceneObject::Create("host")->AddComponent<Host>();
    host->order = &order;
    // The lambda object dies at the end of this statement while the routine lives on. Its state
    // comes in as a parameter, which the coroutine frame keeps; a capture would dangle.
    host->StartCoroutine([](std::vector<std::string>& o) -> rt::Routine {
        co_yield nullptr;
        o.push_back("routine");
    }(order));
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"Update", "routine", "LateUpdate"}));
}

TEST_F(Routines, StoppedWithTheirComponentOrObject) {
    struct Case {
        const char* what;
        std::function<void(Host*)> stop;
        // StartCoroutine itself makes the first step. A routine that keeps running gains one in
        // each of the three frames: 1 + 3 = 4.
        int expectedSteps;
    };
    const Case cases[] = {
        {"StopCoroutine", nullptr, 1},
        {"StopAllCoroutines", [](Host* h) { h->StopAllCoroutines(); }, 1},
        {"deactivating the object", [](Host* h) { h->sceneObject()->SetActive(false); }, 1},
        {"destroying the component", [](Host* h) { engine::Object::Destroy(h); }, 1},
        {"destroying the object", [](Host* h) { engine::Object::DestroyImmediate(h->sceneObject()); }, 1},
        {"disabling the behaviour does not stop it", [](Host* h) { h->enabled(false); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player.reset();
        player = std::make_unique<engine::Player>(clock);
        int steps = 0;
        auto* host = SceneObject::Create("host")->AddComponent<Host>();
        auto handle = host->StartCoroutine([](int& n) -> rt::Routine {
            for (;;) {
                ++n;
                co_yield nullptr;
            }
        }(steps));
        // A null stop means StopCoroutine, which needs the handle made above. The host may be
        // destroyed here, so nothing below touches it.
        if (c.stop) c.stop(host);
        else host->StopCoroutine(handle);
        Frame();
        Frame();
        Frame();
        EXPECT_EQ(steps, c.expectedSteps);
    }
}

TEST_F(Routines, InactiveObjectRefusesAndThrowingRoutineEnds) {
    auto* host = SceneObject::Create("host")->AddComponent<Host>();
    host->sceneObject()->SetActive(false);
    // A refused start returns a handle that tests false and reports one error.
    EXPECT_FALSE(host->StartCoroutine([]() -> rt::Routine { co_yield nullptr; }()));
    EXPECT_EQ(Errors("inactive"), 1u);

    host->sceneObject()->SetActive(true);
    int after = 0;
    host->StartCoroutine([](int& n) -> rt::Routine {
        co_yield nullptr;
        throw std::runtime_error("routine broke");
        ++n;
    }(after));
    Frame();
    Frame();
    EXPECT_EQ(after, 0);
    // The exception must not escape from Frame. A single error after two frames shows that the
    // routine wasn't resumed after it threw.
    EXPECT_EQ(Errors("routine broke"), 1u);
}

TEST_F(Routines, RoutineMayDestroyItsOwnObject) {
    auto* host = SceneObject::Create("host")->AddComponent<Host>();
    bool resumed = false;
    host->StartCoroutine([](Host* h, bool& r) -> rt::Routine {
        co_yield nullptr;
        // The host goes away while its own routine is executing. The routine must still reach its
        // next yield, and h must not be used from here on.
        engine::Object::DestroyImmediate(h->sceneObject());
        co_yield nullptr;
        r = true;
    }(host, resumed));
    Frame();
    Frame();
    EXPECT_FALSE(resumed);
}

TEST_F(Routines, FrameTimeValues) {
    engine::Time::timeScale(2.0f);
    Frame(0.1);
    EXPECT_EQ(engine::Time::frameCount(), 1);
    EXPECT_FLOAT_EQ(engine::Time::unscaledDeltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(engine::Time::deltaTime(), 0.2f);
    Frame(1.0);  // capped by maximumDeltaTime before scaling
    // The 1.0 s frame is cut to 1/3 s, then doubled by the scale.
    EXPECT_FLOAT_EQ(engine::Time::deltaTime(), 2.0f / 3.0f);
    // Unscaled time takes the whole 0.1 + 1.0 s, while time below adds up the capped and scaled
    // steps.
    EXPECT_FLOAT_EQ(engine::Time::unscaledTime(), 1.1f);
    EXPECT_FLOAT_EQ(engine::Time::time(), 0.2f + 2.0f / 3.0f);
    EXPECT_GT(engine::Time::smoothDeltaTime(), 0.2f);
    EXPECT_LT(engine::Time::smoothDeltaTime(), 2.0f / 3.0f);
    clock.Advance(0.5);
    // No frame has run since the clock moved, yet the value is 0.1 + 1.0 + 0.5, so it follows the
    // clock and not the last frame.
    EXPECT_FLOAT_EQ(engine::Time::realtimeSinceStartup(), 1.6f);
    engine::Time::timeScale(-1.0f);
    // A negative scale is refused and the earlier value stays.
    EXPECT_EQ(engine::Time::timeScale(), 2.0f);
}

}  // namespace
