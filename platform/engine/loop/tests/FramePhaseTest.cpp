/*
 * Checks the frame loop through the fixture's player and clock. Behaviours and phase listeners
 * push names onto one global list, and the tests step frames and compare what was pushed with the
 * expected sequence. Covered are the order of phases and of listeners within them, the number of
 * fixed steps at two frame rates, listeners changed while their phase runs, and the refusal of bad
 * fixed steps.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::FramePhase;
using engine::SceneObject;

std::vector<std::string> g_calls;

struct Full : engine::Behaviour {
    void Start() override { g_calls.push_back("Start"); }
    void FixedUpdate() override {
        g_calls.push_back("FixedUpdate");
        EXPECT_TRUE(engine::Time::inFixedTimeStep());
        EXPECT_FLOAT_EQ(engine::Time::deltaTime(), engine::Time::fixedDeltaTime());
    }
    void Update() override { g_calls.push_back("Update"); }
    void LateUpdate() override { g_calls.push_back("LateUpdate"); }
    void OnGUI() override { g_calls.push_back("OnGUI"); }
};
struct Plain : engine::Behaviour {};  // no FixedUpdate or OnGUI of its own: not called

class FramePhases : public enginetest::EngineTest {
protected:
    FramePhases() { g_calls.clear(); }
    ~FramePhases() override { g_calls.clear(); }
    // The name is captured by value because the listener outlives this call.
    void Listen(FramePhase phase, int order, std::string name) {
        player->AddPhaseListener(phase, order, [name] { g_calls.push_back(name); });
    }
    // Empties the list as it returns it, so each expectation sees only what was pushed since the
    // last Take.
    std::vector<std::string> Take() { return std::exchange(g_calls, {}); }
};

TEST_F(FramePhases, TableNamesEveryPhaseInFrameOrder) {
    std::vector<std::string> names;
    for (const auto& p : engine::FramePhases()) {
        // The enum value must equal the row index, since FramePhaseName looks names up by it.
        EXPECT_EQ(static_cast<int>(p.phase), static_cast<int>(names.size()));
        names.push_back(p.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Input", "Start", "FixedUpdate", "Update", "Routines", "LateUpdate",
                                               "BeforeRender", "CanvasUpdate", "Render", "Gui", "EndOfFrame"}));
}

TEST_F(FramePhases, OneFrameRunsEveryPhaseWithItsListenersInOrder) {
    auto* full = SceneObject::Create("full")->AddComponent<Full>();
    SceneObject::Create("plain")->AddComponent<Plain>();
    // The push follows a yield, so it is recorded only once the routine is resumed. The lambda
    // captures nothing, as its closure is gone after this statement while the coroutine lives on.
    full->StartCoroutine([]() -> rt::Routine {
        co_yield nullptr;
        g_calls.push_back("routine");
    }());
    player->inputHook = [] { g_calls.push_back("inputHook"); };
    player->renderHook = [] { g_calls.push_back("renderHook"); };
    player->onBeforeRender.AddListener([] { g_calls.push_back("onBeforeRender"); });
    // The engine's own work sits at order 0: lower orders before it, the rest after.
    Listen(FramePhase::Update, 1, "update+1");
    // Added after update+1 but expected before it, which shows that the order number outranks the
    // order of adding; the two listeners at 1 show that adding order settles ties.
    Listen(FramePhase::Update, -1, "update-1");
    Listen(FramePhase::Update, 1, "update+1 second");
    Listen(FramePhase::FixedUpdate, 5, "fixed+5");
    Listen(FramePhase::LateUpdate, -3, "late-3");
    // The extreme order numbers must sort like others, which holds because the player compares
    // orders instead of subtracting them.
    Listen(FramePhase::CanvasUpdate, INT_MIN, "canvas");
    Listen(FramePhase::BeforeRender, INT_MAX, "beforeRender last");
    Listen(FramePhase::Input, -1, "input-1");
    Listen(FramePhase::Gui, 1, "gui+1");
    Listen(FramePhase::EndOfFrame, -1, "endOfFrame-1");
    Listen(FramePhase::EndOfFrame, 1, "endOfFrame+1");
    Listen(FramePhase::Routines, -1, "routines-1");
    Listen(FramePhase::Start, 1, "start+1");
    struct Doomed : engine::Behaviour {
        void OnDestroy() override { g_calls.push_back("OnDestroy"); }
    };
    // The destroy is deferred: OnDestroy is expected between the two EndOfFrame listeners, where
    // the engine's own entry runs.
    engine::Object::Destroy(SceneObject::Create("doomed")->AddComponent<Doomed>());
    // Discards whatever the setup recorded, so the comparison covers exactly one frame.
    Take();
    Frame(1.0 / 30);  // one fixed step of 1/50 s
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "input-1", "inputHook", "Start", "start+1", "FixedUpdate", "fixed+5", "update-1", "Update",
                          "update+1", "update+1 second", "routines-1", "routine", "late-3", "LateUpdate",
                          "onBeforeRender", "beforeRender last", "canvas", "renderHook", "OnGUI", "gui+1",
                          "endOfFrame-1", "OnDestroy", "endOfFrame+1"}));
}

TEST_F(FramePhases, FixedStepsFollowTheFrameTime) {
    for (int rate : {30, 144}) {
        SCOPED_TRACE(::testing::Message() << rate << " frames per second");
        // The old player must go first. Otherwise the new one would be reported as a second
        // player, and the old one's destructor would then destroy the world's objects under it.
        player.reset();
        player = std::make_unique<engine::Player>(clock);
        // Set after the player is made, because its construction resets the time state.
        engine::Time::fixedDeltaTime(1.0f / 50);
        SceneObject::Create("full")->AddComponent<Full>();
        Frame(0);  // Start; no time has passed, so no step
        Take();
        int total = 0;
        for (int k = 1; k <= 3 * rate; ++k) {
            Frame(1.0 / rate);
            int steps = 0;
            for (const auto& c : Take()) steps += c == "FixedUpdate";
            // Steps due by the end of frame k: whole 1/50 s periods in k/rate seconds.
            int expected = (50 * k) / rate - (50 * (k - 1)) / rate;
            // At 30 frames per second the expected counts begin 1, 2, 2; at 144 they begin 0, 0,
            // 1.
            ASSERT_EQ(steps, expected) << "frame " << k;
            total += steps;
        }
        EXPECT_EQ(total, 150);
        // The tolerance relies on the step being kept as decimal 0.02: a widened float would be
        // off by about 7e-8 after 150 steps.
        EXPECT_NEAR(engine::Time::fixedTimeAsDouble(), 3.0, 1e-9);
        EXPECT_FALSE(engine::Time::inFixedTimeStep());
    }
}

TEST_F(FramePhases, ListenersAddedOrRemovedWhileTheirPhaseRuns) {
    engine::PhaseListener second, third;
    int firstRuns = 0;
    engine::PhaseListener first = player->AddPhaseListener(FramePhase::Update, 1, [&] {
        ++firstRuns;
        g_calls.push_back("first");
        if (firstRuns == 1) {
            player->RemovePhaseListener(second);  // before its turn: it does not run
            // Order -5 lies ahead of the listener now running. Inserted at once, it would shift
            // the list and make "first" run twice, so it is expected only from the next frame.
            third = player->AddPhaseListener(FramePhase::Update, -5, [] { g_calls.push_back("third"); });
        }
        // Thrown on every run: the listener at order 3 must still be called, and the listener
        // itself must stay registered for the next frame.
        throw std::runtime_error("listener failure");
    });
    second = player->AddPhaseListener(FramePhase::Update, 2, [] { g_calls.push_back("second"); });
    player->AddPhaseListener(FramePhase::Update, 3, [] { g_calls.push_back("after the throw"); });
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"first", "after the throw"}));
    EXPECT_EQ(Errors("listener failure"), 1u);
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"third", "first", "after the throw"}));

    // A removed listener's handle goes stale, also once its slot is given again.
    EXPECT_FALSE(player->RemovePhaseListener(second));
    EXPECT_TRUE(player->RemovePhaseListener(first));
    EXPECT_FALSE(player->RemovePhaseListener(first));
    // Freed slots are reused last in, first out, so this one gets the slot that "first" just left.
    // Only the generation tells the two handles apart.
    engine::PhaseListener reused = player->AddPhaseListener(FramePhase::Update, 0, [] { g_calls.push_back("reused"); });
    EXPECT_FALSE(player->RemovePhaseListener(first));
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"third", "reused", "after the throw"}));
    EXPECT_TRUE(player->RemovePhaseListener(reused));

    // A listener that removes itself while it runs is not called again.
    engine::PhaseListener self;
    self = player->AddPhaseListener(FramePhase::LateUpdate, 0, [&] {
        g_calls.push_back("self");
        // The function is not destroyed until the phase has ended, so its captures stay valid for
        // the rest of this call.
        player->RemovePhaseListener(self);
    });
    Frame();
    Frame();
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "self"), 1);
}

TEST_F(FramePhases, FixedStepsTooShortOrNotANumberAreRefused) {
    // NaN is caught by the negated comparison; infinity passes that and is caught by the isfinite
    // test.
    for (float bad : {0.0f, -1.0f, 1e-6f, NAN, INFINITY}) engine::Time::fixedDeltaTime(bad);
    EXPECT_EQ(Errors("fixedDeltaTime"), 5u);
    EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime(), 0.02f);
    // The limit itself is accepted, as only values below it are refused.
    engine::Time::fixedDeltaTime(0.0001f);
    EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime(), 0.0001f);
}

}  // namespace
