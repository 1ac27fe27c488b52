// Effect bindings moved once per late frame, and the two timed switch-offs
// on the framework's real time.
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "anim/EffectBindSystem.h"
#include "anim/EffectDuration.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/log/EngineLog.h"
#include "engine/objects/SceneObject.h"

namespace {

using BF::EffectBindSystem;
using engine::Vector3;

// Runs the effect helpers on a simulated clock. Step advances the engine frame, then the
// framework's time, then its timers, so a test counts steps instead of waiting. Two logs are
// watched separately: `log` holds what the framework reports, `engineErrors` what reaches the
// engine's own log. The constructor installs callbacks that point into the fixture, and the
// destructor takes them out again before the base class is torn down.
class EffectHelpers : public enginetest::EngineTest {
protected:
    EffectHelpers() {
        BF::TimerMgrObj::CreateInstance();
        // The real time comes from the fixture's clock, at ten million ticks a second. deltaTime
        // is a constant 0.1 and does not follow the length passed to Step.
        BF::TimeReal::SetFrameSource([this] {
            BF::FrameTimes t;
            t.deltaTime = 0.1f;
            t.realtimeSinceStartup = float(clock.NowTicks() / 1e7);
            return t;
        });
        // Reads the new source once, before the system under test is created.
        BF::TimeReal::Update();
        system = engine::SceneObject::Create("Effects")->AddComponent<EffectBindSystem>();
        // The callback captures this, so the token must be kept to unsubscribe before the fixture
        // goes.
        token = engine::EngineLog::Subscribe([this](const std::string& text, const std::string&,
                                                    engine::LogType) { engineErrors.push_back(text); });
    }
    ~EffectHelpers() override {
        engine::EngineLog::Unsubscribe(token);
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::TimeReal::SetFrameSource(nullptr);
    }
    // The order matters: the time is read after the engine's clock has moved, and the timers run
    // on that new time. Swapping them would shift every expected step number by a frame.
    void Step(double seconds = 0.1) {
        Frame(seconds);
        BF::TimeReal::Update();
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    engine::Transform* Make(const char* name, Vector3 at = {}) {
        engine::Transform* t = engine::SceneObject::Create(name)->transform();
        t->position(at);
        return t;
    }
    testsupport::LogCapture log;
    EffectBindSystem* system = nullptr;
    engine::EngineLog::Token token = 0;
    std::vector<std::string> engineErrors;  // the engine's own log
};

TEST_F(EffectHelpers, BindingsFollowTheirTargetsAndEndWithTheEffect) {
    EXPECT_FALSE(system->enabled()) << "off until the first binding";
    engine::Transform* target = Make("target", {1, 2, 3});
    engine::Transform* follower = Make("follower");
    engine::Transform* flat = Make("flat", {0, 3, 0});
    // A binding is known by the instance id of the effect's object, not of the target, so one
    // effect can have only one binding.
    const int32_t id = system->Bind(target, follower, {0, 1, 0});
    EXPECT_EQ(id, follower->sceneObject()->GetInstanceID());
    EXPECT_TRUE(system->enabled());
    // Binding the same effect again returns the old id and changes neither offset nor mode; the
    // only trace is one line in the engine's log.
    EXPECT_EQ(system->Bind(target, follower, {5, 5, 5}, EffectBindSystem::UpdateType::XZ), id);
    EXPECT_EQ(engineErrors, std::vector<std::string>{"id:" + std::to_string(id) + " repate!"});
    system->Bind(target, flat, {0, 10, 1}, EffectBindSystem::UpdateType::XZ);

    Step();
    // Target {1, 2, 3} plus the first offset {0, 1, 0}. Had the second Bind won, x would be 6.
    EXPECT_EQ(follower->position(), (Vector3{1, 3, 3})) << "the first offset stays";
    // x is 1 + 0 and z is 3 + 1. The height stays 3, so the 10 in the offset has no effect.
    EXPECT_EQ(flat->position(), (Vector3{1, 3, 4})) << "XZ keeps the effect's height";
    target->position({-2, 0, 0});
    Step();
    EXPECT_EQ(follower->position(), (Vector3{-2, 1, 0}));
    EXPECT_EQ(flat->position(), (Vector3{-2, 3, 1}));

    // An inactive target: the binding stays, nothing moves.
    target->sceneObject()->SetActive(false);
    target->position({7, 7, 7});
    Step();
    EXPECT_EQ(follower->position(), (Vector3{-2, 1, 0}));
    target->sceneObject()->SetActive(true);

    // Disabling the effect ends its binding; enabling does not bind again.
    follower->sceneObject()->SetActive(false);
    follower->sceneObject()->SetActive(true);
    // False because switching the object off already took the binding away.
    EXPECT_FALSE(system->Remove(id));
    Step();
    EXPECT_EQ(follower->position(), (Vector3{-2, 1, 0}));
    // The flat effect catches up with the move made while the target was inactive: x 7, z 7 + 1.
    // This shows that its binding outlived the pause.
    EXPECT_EQ(flat->position(), (Vector3{7, 3, 8}));
    EXPECT_EQ(system->Count(), 1);

    // Remove takes the effect's transform as well as an id, and reports whether a binding was
    // there.
    EXPECT_TRUE(system->Remove(flat));
    EXPECT_FALSE(system->Remove(flat));
    Step();
    EXPECT_FALSE(system->enabled()) << "off again once empty";
}

TEST_F(EffectHelpers, DestroyedTargetsAndEffectsEndSilentlyAndSwitchingOffDropsAll) {
    engine::Transform* target = Make("target");
    engine::Transform* a = Make("a");
    engine::Transform* b = Make("b");
    system->Bind(target, a, {});
    system->Bind(target, b, {});
    engine::Object::DestroyImmediate(b->sceneObject());
    // A destroyed effect leaves at once, before any step runs.
    EXPECT_EQ(system->Count(), 1);
    engine::Object::DestroyImmediate(target->sceneObject());
    // The destroyed target is dealt with by the time this step ends, and the binding of `a` goes
    // with it.
    Step();
    EXPECT_EQ(system->Count(), 0);
    EXPECT_FALSE(system->enabled());
    EXPECT_EQ(log.Errors(), 0u);
    EXPECT_TRUE(engineErrors.empty());

    // A missing target or effect gives id 0, with one error in the framework's log and not in the
    // engine's.
    EXPECT_EQ(system->Bind(nullptr, a, {}), 0);
    EXPECT_EQ(system->Bind(a, nullptr, {}), 0);
    EXPECT_EQ(log.Errors("EffectBindSystem.Bind: no target"), 1u);
    EXPECT_EQ(log.Errors("EffectBindSystem.Bind: no effect"), 1u);

    engine::Transform* t2 = Make("t2", {4, 0, 0});
    system->Bind(t2, a, {});
    system->enabled(false);
    EXPECT_EQ(system->Count(), 0);
    // The effect's TT stays; its later callbacks find nothing.
    a->sceneObject()->SetActive(false);
    engine::Object::DestroyImmediate(a->sceneObject());
    // Switched on with nothing bound, the system turns itself off within one step.
    system->enabled(true);
    Step();
    EXPECT_FALSE(system->enabled());
}

TEST_F(EffectHelpers, EffectDurationSwitchesOffAfterItsTimeUnlessItLoops) {
    struct Case {
        bool loop;
        float duration;
        // Steps are 0.1 s long, so a duration of 1.0 ends on step 10. A duration of 0 still needs
        // one step, since the object is not switched off during its own activation.
        int offAfterSteps;  // -1: never
    } cases[] = {{false, 1.0f, 10}, {false, 0.0f, 1}, {true, 0.5f, -1}};
    for (const Case& c : cases) {
        auto* go = engine::SceneObject::Create("fx");
        // Kept inactive while the fields are set, so that the component's first activation already
        // sees Loop, Duration and the handler.
        go->SetActive(false);
        auto* d = go->AddComponent<BF::EffectDuration>();
        d->Loop = c.loop;
        d->Duration = c.duration;
        int ends = 0;
        d->AddEndHandler([&] { ++ends; });
        go->SetActive(true);
        int offAt = -1;
        // The limit of 30 steps, 3 s, is what stands for "never" in the looping case.
        for (int i = 1; i <= 30 && offAt < 0; ++i) {
            Step();
            if (!go->activeSelf()) offAt = i;
        }
        EXPECT_EQ(offAt, c.offAfterSteps) << "duration " << c.duration;
        EXPECT_EQ(ends, offAt < 0 ? 0 : 1);
        if (offAt > 0) {
            // The handler stays for the next activation; the clock starts anew.
            go->SetActive(true);
            for (int i = 0; i < c.offAfterSteps; ++i) Step();
            // The handler was added once and has now run twice, once for each activation.
            EXPECT_EQ(ends, 2);
        }
    }
}

TEST_F(EffectHelpers, DisableDelayCallsOnceAndForgetsItsCallbackWhenSwitchedOff) {
    auto* go = engine::SceneObject::Create("fx");
    go->SetActive(false);
    auto* d = go->AddComponent<BF::DisableDelay>();
    go->SetActive(true);
    int calls = 0;
    d->onDisable = [&] { ++calls; };
    Step();
    EXPECT_FALSE(go->activeSelf()) << "time 0: off on the first step";
    EXPECT_EQ(calls, 1);
    // The callback is dropped after its one call, so a later activation needs a new one.
    EXPECT_FALSE(d->onDisable);

    d->time = 0.5f;
    go->SetActive(true);
    d->onDisable = [&] { ++calls; };
    Step();
    // Only one of the five steps has passed. Switching off from outside forgets the callback
    // without running it.
    go->SetActive(false);  // from outside, before its time
    EXPECT_FALSE(d->onDisable);
    go->SetActive(true);
    // Six steps cover the 0.5 s with one to spare. The object goes off again, but there is no
    // callback left to raise the count.
    for (int i = 0; i < 6; ++i) Step();
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(calls, 1) << "the dropped callback ran";

    // A throwing callback is reported by the frame runner and the object stays off.
    go->SetActive(true);
    // Set after the activation and still honoured: the object goes off on the next step, not after
    // 0.5 s.
    d->time = 0.0f;
    d->onDisable = [] { throw std::runtime_error("end failed"); };
    Step();
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(log.Count(engine::LogType::Exception, "end failed"), 1u);
}

}  // namespace
