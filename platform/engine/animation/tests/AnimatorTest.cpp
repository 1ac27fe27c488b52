// The engine animator over a controller: states by name and hash, cross-fades,
// its own advance and the manual one, parameters, animation events, the
// controller's stored form through a bundle, and refused controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/BundleBuilder.h"
#include "engine/loop/Time.h"
#include "engine/objects/Message.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::AnimationEvent;
using engine::Animator;
using engine::AnimatorController;
using engine::AnimatorControllerParameter;
using engine::AnimatorControllerParameterType;
using engine::AnimatorState;
using engine::SceneObject;

// Collects the animation events it is sent, with their argument.
struct Listener : engine::Behaviour {
    std::vector<std::string> got;
    bool destroyOnEvent = false;
    void OnStep(const rt::Object& arg) {
        got.push_back(arg.IsNull()            ? "-"
                      : arg.Is<std::string>() ? arg.As<std::string>()
                                              : std::to_string(arg.As<int32_t>()));
        if (destroyOnEvent) engine::Object::DestroyImmediate(sceneObject());
    }
    const engine::MessageTable* messageTable() const override {
        static const engine::MessageTable table =
            engine::MessageTable::Builder<Listener>(Behaviour::messageTable())
                .Add("OnStep", &Listener::OnStep)
                .Build();
        return &table;
    }
};

AnimationEvent Event(float time, rt::Object arg = {}) {
    AnimationEvent e;
    e.time = time;
    e.functionName = "OnStep";
    e.argument = std::move(arg);
    return e;
}

class AnimatorTest : public enginetest::EngineTest {
protected:
    ~AnimatorTest() override { engine::Time::timeScale(1.0f); }
    Animator* Make(std::vector<AnimatorState> states, std::vector<AnimatorControllerParameter> params = {}) {
        auto* c = AnimatorController::Create("test", std::move(states), std::move(params));
        EXPECT_NE(c, nullptr);
        auto* a = SceneObject::Create("A")->AddComponent<Animator>();
        a->runtimeAnimatorController(c);
        return a;
    }
    size_t Warnings(std::string_view part = {}) const {
        size_t n = 0;
        for (auto& r : reports)
            if (r.level == engine::LogType::Warning && r.text.find(part) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(AnimatorTest, StatesAdvanceByTheFrameTimeScaledOrUnscaledOrOnlyByHand) {
    Animator* a = Make({{"Idle", 1.0f, true}, {"Attack", 1.0f, false}});
    EXPECT_EQ(a->currentStateName(), "Idle");
    ASSERT_TRUE(a->Play("Attack"));
    Frame(0.25);  // frames under the engine's largest frame time
    Frame(0.25);
    auto info = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Attack"));
    EXPECT_FALSE(info.loop);
    EXPECT_FLOAT_EQ(info.length, 1.0f);
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.5f);
    for (int i = 0; i < 4; ++i) Frame(0.25);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);  // a one-shot stops at its end

    // Play by hash at a normalised time; looping states count on past 1.
    ASSERT_TRUE(a->Play(Animator::StringToHash("Idle"), 0, 0.25f));
    for (int i = 0; i < 4; ++i) Frame(0.25);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.25f);
    EXPECT_FLOAT_EQ(a->normalizedTime(), 0.25f);

    engine::Time::timeScale(0.5f);
    a->Play("Attack");
    Frame(0.25);
    EXPECT_FLOAT_EQ(a->stateTime(), 0.125f);
    a->updateMode = engine::AnimatorUpdateMode::UnscaledTime;
    Frame(0.25);
    EXPECT_FLOAT_EQ(a->stateTime(), 0.375f);  // unscaled: the time scale does not apply

    a->autoAdvance = false;
    a->Play("Attack");
    Frame(0.25);
    EXPECT_FLOAT_EQ(a->stateTime(), 0.0f);
    a->Step(0.3f);
    EXPECT_FLOAT_EQ(a->stateTime(), 0.3f);

    a->speed = 2.0f;
    a->Step(0.1f);
    EXPECT_FLOAT_EQ(a->stateTime(), 0.5f);

    a->Rebind();
    EXPECT_EQ(a->currentStateName(), "Idle");
    EXPECT_FLOAT_EQ(a->stateTime(), 0.0f);
    EXPECT_EQ(a->rebindCount(), 1);
    EXPECT_TRUE(a->HasState(0, Animator::StringToHash("Attack")));
    EXPECT_FALSE(a->HasState(0, Animator::StringToHash("Run")));
    EXPECT_FALSE(a->HasState(1, Animator::StringToHash("Attack")));
}

TEST_F(AnimatorTest, ACrossFadeReportsTheStateBeingLeftUntilItEnds) {
    Animator* a = Make({{"Idle", 2.0f, true}, {"Run", 1.0f, true}});
    a->autoAdvance = false;
    // 0.25 of the state being left: 0.5 s.
    ASSERT_TRUE(a->CrossFade("Run", 0.25f));
    EXPECT_TRUE(a->IsInTransition(0));
    a->Step(0.3f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("Run"));
    EXPECT_FLOAT_EQ(a->GetNextAnimatorStateInfo(0).normalizedTime, 0.3f);
    a->Step(0.2f);
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Run"));
    EXPECT_FLOAT_EQ(a->stateTime(), 0.5f);  // the target ran during the fade

    // No length to go by, or a fade of 0: at once.
    ASSERT_TRUE(a->CrossFade("Idle", 0.0f));
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_EQ(a->currentStateName(), "Idle");
}

TEST_F(AnimatorTest, UnknownStatesAndParametersWarnUnlessWarningsAreOff) {
    Animator* a = Make({{"Idle", 1.0f, true}}, {{"speed", AnimatorControllerParameterType::Float, 1.5f}});
    EXPECT_FALSE(a->Play("Missing"));
    EXPECT_FALSE(a->CrossFade("Missing", 0.2f));
    EXPECT_FALSE(a->Play("Idle", 3));
    a->SetInteger("speed", 2);  // another type
    EXPECT_EQ(a->GetInteger("nope"), 0);
    EXPECT_EQ(Warnings("Missing"), 2u);
    EXPECT_EQ(Warnings("layer 3"), 1u);
    EXPECT_EQ(Warnings("speed"), 1u);
    EXPECT_EQ(Warnings("nope"), 1u);
    EXPECT_FLOAT_EQ(a->GetFloat("speed"), 1.5f);
    EXPECT_EQ(a->currentStateName(), "Idle");

    reports.clear();
    a->logWarnings = false;
    EXPECT_FALSE(a->Play("Missing"));
    a->SetFloat("nope", 1.0f);
    EXPECT_TRUE(reports.empty());
}

TEST_F(AnimatorTest, IntegerBoolAndTriggerParameters) {
    Animator* a = Make({{"Idle", 1.0f, true}}, {{"count", AnimatorControllerParameterType::Int, 0, 3},
                                                {"on", AnimatorControllerParameterType::Bool, 0, 0, true},
                                                {"jump", AnimatorControllerParameterType::Trigger}});
    EXPECT_EQ(a->GetInteger("count"), 3);
    EXPECT_TRUE(a->GetBool("on"));
    a->SetInteger(Animator::StringToHash("count"), -7);
    EXPECT_EQ(a->GetInteger("count"), -7);
    a->SetBool("on", false);
    EXPECT_FALSE(a->GetBool("on"));
    EXPECT_FALSE(a->GetBool("jump"));
    a->SetTrigger("jump");
    Frame(0.1);
    EXPECT_TRUE(a->GetBool("jump"));  // set until reset
    a->ResetTrigger("jump");
    EXPECT_FALSE(a->GetBool("jump"));
    EXPECT_TRUE(reports.empty());
    // A new controller starts from its defaults.
    a->runtimeAnimatorController(a->runtimeAnimatorController());
    EXPECT_EQ(a->GetInteger("count"), 3);
}

TEST_F(AnimatorTest, EventsReachTheObjectsMethodOncePerPassAlsoWhenAFrameStepsOverThem) {
    Animator* a = Make({{"Walk", 1.0f, true, {Event(0.3f, rt::Object(std::string("left")))}},
                        {"Hit", 0.5f, false, {Event(0.0f, rt::Object(int32_t(7))), Event(0.5f)}}});
    auto* l = a->sceneObject()->AddComponent<Listener>();
    a->autoAdvance = false;

    a->Step(0.2f);
    EXPECT_TRUE(l->got.empty());
    a->Step(0.2f);  // 0.4: passed 0.3
    EXPECT_EQ(l->got, std::vector<std::string>({"left"}));
    a->Step(0.5f);  // 0.9
    EXPECT_EQ(l->got.size(), 1u);
    a->Step(2.6f);  // 3.5: three more passes over 0.3 in one step
    EXPECT_EQ(l->got.size(), 4u);

    l->got.clear();
    a->Play("Hit");
    a->Step(0.0f);  // no time: nothing passes
    EXPECT_TRUE(l->got.empty());
    a->Step(0.6f);  // the event at the start and the one at the end, once
    EXPECT_EQ(l->got, std::vector<std::string>({"7", "-"}));
    a->Step(1.0f);
    EXPECT_EQ(l->got.size(), 2u);

    // Through the frame's own advance too, after many frames.
    l->got.clear();
    a->autoAdvance = true;
    a->Play("Walk");
    for (int i = 0; i < 100; ++i) Frame(0.1);
    EXPECT_EQ(l->got.size(), 10u);
}

// A looping state deep into a long run still moves by a frame's time and
// still sends its events: its time stays within one pass.
TEST_F(AnimatorTest, ALoopingStateKeepsItsFrameTimeAfterAVeryLongRun) {
    Animator* a = Make({{"Walk", 1.0f, true, {Event(0.5f)}}});
    auto* l = a->sceneObject()->AddComponent<Listener>();
    a->autoAdvance = false;
    a->Play("Walk", -1, 600000.0f);  // 600,000 passes (about a week) in
    for (int i = 0; i < 45; ++i) a->Step(1.0f / 60);
    EXPECT_NEAR(a->normalizedTime(), 0.75f, 1e-4f);
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 600000.75f, 0.1f);
    EXPECT_EQ(l->got.size(), 1u);  // the event at 0.5
    a->Step(0.5f);                 // over the pass's end
    EXPECT_NEAR(a->normalizedTime(), 0.25f, 1e-4f);
}

// Times far out of range: refused or clamped with one line each, and a
// looping state's pass count saturates instead of overflowing.
TEST_F(AnimatorTest, TimesOutOfRangeAreClampedAndThePassCountSaturates) {
    Animator* a = Make({{"Walk", 1.0f, true}, {"Hit", 0.5f, false}, {"Tick", 0.001f, true}});
    a->autoAdvance = false;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float normalized;
        const char* logged;
    };
    for (const Case& c :
         {Case{"huge", 3e38f, "out of range"}, Case{"infinite", inf, "not finite"},
          Case{"NaN", std::nanf(""), "not finite"}, Case{"huge negative", -3e38f, "out of range"}}) {
        SCOPED_TRACE(c.what);
        reports.clear();
        ASSERT_TRUE(a->Play("Walk", -1, c.normalized));
        EXPECT_EQ(Errors(c.logged), 1u);
        const float n = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
        EXPECT_TRUE(std::isfinite(n));
        EXPECT_LE(std::fabs(n), 1.1e9f);
        EXPECT_GE(a->normalizedTime(), 0.0f);
        EXPECT_LT(a->normalizedTime(), 1.0f);
        ASSERT_TRUE(a->CrossFade("Walk", 0.5f, -1, c.normalized));
        EXPECT_EQ(Errors(c.logged), 2u);
    }
    // Huge steps: clamped once per run of them; the passes stop at their limit.
    a->Play("Walk");
    reports.clear();
    for (int i = 0; i < 3; ++i) a->Step(3e38f);
    EXPECT_EQ(Errors("out of range"), 1u);
    a->Play("Tick");  // a billion passes a step: past the pass limit
    for (int i = 0; i < 1200; ++i) a->Step(3e38f);
    EXPECT_EQ(Errors("out of range"), 1u);
    const float n = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
    EXPECT_TRUE(std::isfinite(n));
    EXPECT_GT(n, 1e12f);
    a->Step(0.0005f);  // half a pass on from where the saturated count left it
    EXPECT_TRUE(std::isfinite(a->normalizedTime()));
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, n);
    a->Play("Walk");
    a->Step(inf);
    a->speed = std::nanf("");
    for (int i = 0; i < 5; ++i) a->Step(0.1f);
    EXPECT_EQ(Errors("not a finite time"), 1u);
    a->speed = 1.0f;
    a->Step(0.25f);  // still moves by a frame's time
    EXPECT_TRUE(std::isfinite(a->normalizedTime()));
    a->Play("Hit", -1, 3e38f);
    EXPECT_FLOAT_EQ(a->normalizedTime(), 1.0f);
}

// Steps its object's animator from the event handler.
struct Stepper : engine::Behaviour {
    int got = 0;
    float step = 0.2f;
    void OnStep(const rt::Object&) {
        ++got;
        sceneObject()->GetComponent<Animator>()->Step(step);
    }
    const engine::MessageTable* messageTable() const override {
        static const engine::MessageTable table =
            engine::MessageTable::Builder<Stepper>(Behaviour::messageTable())
                .Add("OnStep", &Stepper::OnStep)
                .Build();
        return &table;
    }
};

// Events made due by a step inside a handler are sent in the same step, a
// bounded number of rounds.
TEST_F(AnimatorTest, EventsDueFromAStepInAHandlerAreSentInTheSameStep) {
    Animator* a = Make({{"Chain", 1.0f, false, {Event(0.1f), Event(0.3f), Event(0.5f)}},
                        {"Loop", 1.0f, true, {Event(0.5f)}}});
    auto* s = a->sceneObject()->AddComponent<Stepper>();
    a->autoAdvance = false;
    a->Step(0.2f);  // 0.1, then 0.3 and 0.5 from the handler's steps
    EXPECT_EQ(s->got, 3);
    EXPECT_EQ(Errors(), 0u);

    // A handler that always steps past the next event: bounded, one line.
    a->Play("Loop");
    s->got = 0;
    s->step = 1.0f;
    a->Step(0.6f);
    EXPECT_EQ(s->got, 16);
    EXPECT_EQ(Errors("rounds"), 1u);
    s->step = 0.0f;
    a->Step(0.0f);  // the one left waiting goes with the next step
    EXPECT_EQ(s->got, 17);
}

TEST_F(AnimatorTest, AHandlerThatDestroysTheAnimatorEndsTheEventsSafely) {
    Animator* a = Make({{"Burst", 1.0f, false, {Event(0.1f), Event(0.2f), Event(0.3f)}}});
    auto* l = a->sceneObject()->AddComponent<Listener>();
    l->destroyOnEvent = true;
    a->autoAdvance = false;
    engine::Handle<Animator> h(a);
    a->Step(1.0f);
    EXPECT_FALSE(h);
}

TEST_F(AnimatorTest, AControllerThroughABundleReadsBackEqual) {
    const char* text = R"({"states": [
        {"name": "Idle", "clip": {"name": "idle", "length": 1.5, "loop": true,
                                  "events": [{"time": 0.5, "function": "OnStep", "argument": "l"},
                                             {"time": 1.0, "function": "OnStep", "argument": 4}]}},
        {"name": "Die", "clip": {"length": 0.75}}],
      "parameters": [{"name": "speed", "type": "float", "default": 1.25},
                     {"name": "n", "type": "int", "default": 2}, {"name": "go", "type": "trigger"}]})";
    engine::bundle::Builder b;
    b.AddText("Assets/Anim/hero.controller", text);
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromMemory(b.Build("anim"));
    ASSERT_NE(bundle, nullptr);
    auto* c = bundle->LoadAsset<AnimatorController>("Assets/Anim/hero.controller");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name(), "hero");
    ASSERT_EQ(c->animationClips().size(), 2u);
    EXPECT_EQ(c->animationClips()[0].name, "idle");
    EXPECT_EQ(c->animationClips()[1].name, "Die");
    EXPECT_FLOAT_EQ(c->animationClips()[1].length, 0.75f);
    EXPECT_EQ(c->states()[0].nameHash, Animator::StringToHash("Idle"));
    ASSERT_EQ(c->animationClips()[0].events.size(), 2u);
    EXPECT_EQ(c->animationClips()[0].events[1].argument.As<int32_t>(), 4);

    auto* again = AnimatorController::FromJson(c->ToJson(), "again");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->ToJson(), c->ToJson());
    auto* a = SceneObject::Create("A")->AddComponent<Animator>();
    a->runtimeAnimatorController(again);
    EXPECT_FLOAT_EQ(a->GetFloat("speed"), 1.25f);
    EXPECT_EQ(a->GetInteger("n"), 2);
    bundle->Unload(true);
}

TEST_F(AnimatorTest, DamagedControllersAreRefusedNamingTheFault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<AnimatorState> states;
        std::vector<AnimatorControllerParameter> params;
        const char* says;
    };
    const Case cases[] = {
        {"no states", {}, {}, "no states"},
        {"duplicate state", {{"A", 1.0f}, {"A", 2.0f}}, {}, "'A' is there twice"},
        {"negative length", {{"A", -1.0f}}, {}, "length"},
        {"NaN length", {{"A", nan}}, {}, "length"},
        {"NaN event time", {{"A", 1.0f, false, {Event(nan)}}}, {}, "time"},
        {"negative event time", {{"A", 1.0f, false, {Event(-0.1f)}}}, {}, "time"},
        {"event past the end", {{"A", 1.0f, false, {Event(1.5f)}}}, {}, "time"},
        {"duplicate parameter", {{"A", 1.0f}}, {{"p"}, {"p"}}, "'p' is there twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        EXPECT_EQ(AnimatorController::Create("bad", c.states, c.params), nullptr);
        EXPECT_EQ(Errors(c.says), 1u);
    }
    const char* texts[] = {
        "not json",
        "[]",
        R"({"states": 3})",
        R"({"states": [{"clip": {}}]})",
        R"({"states": [{"name": "A", "clip": {"length": "long"}}]})",
        R"({"states": [{"name": "A", "clip": {"length": 1, "events": [{"time": 2, "function": "F"}]}}]})",
        R"({"states": [{"name": "A"}], "parameters": [{"name": "p", "type": "colour"}]})",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        reports.clear();
        EXPECT_EQ(AnimatorController::FromJson(t, "bad.controller"), nullptr);
        EXPECT_EQ(Errors("bad.controller"), 1u);
    }
    // An animator without a controller, or whose controller is gone, answers
    // empty and does not move.
    auto* a = SceneObject::Create("A")->AddComponent<Animator>();
    a->logWarnings = false;
    a->Step(1.0f);
    EXPECT_EQ(a->currentStateName(), "");
    EXPECT_FALSE(a->Play("A"));
    auto* c = AnimatorController::Create("gone", {{"A", 1.0f}});
    a->runtimeAnimatorController(c);
    engine::Object::DestroyImmediate(c);
    a->Step(1.0f);
    EXPECT_EQ(a->currentStateName(), "");
    EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).length, 0.0f);
}

}  // namespace

namespace {

// Counts the animation-applied messages its object gets.
struct AppliedListener : engine::Behaviour {
    int applied = 0;
    void OnApplied() { ++applied; }
    const engine::MessageTable* messageTable() const override {
        static const engine::MessageTable table =
            engine::MessageTable::Builder<AppliedListener>(Behaviour::messageTable())
                .Add(engine::messages::OnDidApplyAnimationProperties.text(), &AppliedListener::OnApplied)
                .Build();
        return &table;
    }
};

TEST_F(AnimatorTest, EachStepThatAdvancesAPlayingStateSaysItAppliedItsProperties) {
    Animator* a = Make({{"Idle", 1.0f, true}});
    a->autoAdvance = false;
    auto* heard = a->sceneObject()->AddComponent<AppliedListener>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        float seconds;
        int applied;  // total after the step
    } steps[] = {{0.1f, 1}, {0.0f, 1}, {-1.0f, 1}, {nan, 1}, {0.5f, 2}};
    for (const Step& s : steps) {
        a->Step(s.seconds);
        EXPECT_EQ(heard->applied, s.applied) << s.seconds;
    }
    // Without a controller nothing plays and nothing is said.
    a->runtimeAnimatorController(nullptr);
    a->Step(0.1f);
    EXPECT_EQ(heard->applied, 2);
}

}  // namespace
