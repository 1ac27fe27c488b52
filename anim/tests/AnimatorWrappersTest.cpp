// The uniform animator players: the factory, the agent's merged requests,
// end checks and base animation, fan-out with one end callback, release.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "anim/AnimatorWrappers.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/animation/Animator.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace {

using BF::AnimatorAgent;
using BF::AnimatorFactory;
using BF::Animators;
using BF::EmptyAnimator;
using BF::IAnimator;
using engine::Animator;
using engine::SceneObject;

class AnimatorWrappers : public enginetest::EngineTest {
protected:
    AnimatorWrappers() { BF::TimerMgrObj::CreateInstance(); }
    ~AnimatorWrappers() override { BF::TimerMgrObj::Instance()->DestroySelf(); }

    // A figure with one animator: Idle and Walk loop, Attack is a 1 s one-shot.
    Animator* Figure(const char* name = "figure") {
        auto* go = SceneObject::Create(name);
        auto* a = go->AddComponent<Animator>();
        a->runtimeAnimatorController(engine::AnimatorController::Create(
            "c", {{"Idle", 1.0f, true}, {"Attack", 1.0f, false}, {"Walk", 0.5f, true}}));
        return a;
    }
    // One frame: the animators advance, then the late groups run.
    void Step(double seconds = 0.1) {
        Frame(seconds);
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    static rt::Ref<AnimatorAgent> Agent(rt::Ref<IAnimator> a) {
        return rt::Ref<AnimatorAgent>(dynamic_cast<AnimatorAgent*>(a.get()));
    }
};

TEST_F(AnimatorWrappers, ARootWithoutAnimatorsGivesTheSharedEmptyPlayer) {
    auto* root = SceneObject::Create("bare");
    rt::Ref<IAnimator> a = AnimatorFactory::Create(root);
    EXPECT_EQ(a.get(), EmptyAnimator::instance().get());
    EXPECT_EQ(AnimatorFactory::Create(root).get(), a.get());
    int called = 0;
    a->Play("Attack", 0, [&] { ++called; });
    a->CrossFade("Attack", 0.2f, [&] { ++called; });
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(a->HasAnim("Attack"));
    EXPECT_EQ(a->GetAnimTime("Attack"), -1.0f);
    EXPECT_TRUE(a->allAnimNames().empty());
    EXPECT_EQ(a->animSpeed(), 0.0f);

    // Inactive objects are not looked into.
    Animator* hidden = Figure("hidden");
    hidden->sceneObject()->SetActive(false);
    EXPECT_EQ(AnimatorFactory::Create(hidden->sceneObject()).get(), EmptyAnimator::instance().get());
}

TEST_F(AnimatorWrappers, TheAgentAnswersFromItsFirstAnimatorsController) {
    Animator* a = Figure();
    auto agent = Agent(AnimatorFactory::Create(a->sceneObject()));
    ASSERT_TRUE(agent);
    EXPECT_FALSE(a->logWarnings);
    EXPECT_EQ(a->cullingMode, engine::AnimatorCullingMode::AlwaysAnimate);
    EXPECT_TRUE(agent->HasAnim("Walk"));
    EXPECT_FALSE(agent->HasAnim("Jump"));
    EXPECT_EQ(agent->allAnimNames(), (std::vector<std::string>{"Attack", "Idle", "Walk"}));
    EXPECT_FLOAT_EQ(agent->GetAnimTime("Walk"), 0.5f);
    EXPECT_EQ(agent->GetAnimTime("walk"), -1.0f);
    agent->Play("Jump", 0, nullptr);  // warnings are off: no line
    EXPECT_TRUE(reports.empty());

    // The speed reaches every animator, once it changes.
    a->speed = 3.0f;
    agent->animSpeed(1.0f);
    EXPECT_EQ(a->speed, 3.0f);
    agent->animSpeed(2.0f);
    EXPECT_EQ(a->speed, 2.0f);
    agent->enabled(false);
    EXPECT_FALSE(agent->enabled());

    // Hot code reaches the players by name, the interface in its slot order.
    auto& reg = rt::Registry::Instance();
    for (const std::string& e : reg.FrameworkErrors()) ADD_FAILURE() << e;
    const rt::Type* i = reg.FindType("BF.IAnimator");
    ASSERT_NE(i, nullptr);
    EXPECT_TRUE(i->IsInterface());
    EXPECT_NE(reg.FindType("BF.AnimatorFactory"), nullptr);
}

TEST_F(AnimatorWrappers, LoopingStatesNeverCallBackAndOneShotsEndNearTheirEnd) {
    Animator* a = Figure();
    auto agent = Agent(AnimatorFactory::Create(a->sceneObject()));
    int called = 0;
    agent->Play("Walk", 0, [&] { ++called; });
    EXPECT_EQ(agent->CurrentName, "");                     // carried out at once
    EXPECT_FALSE(agent->elements[0]->frame_update_onend);  // already current and looping
    agent->Play("Walk", 0, [&] { ++called; });
    EXPECT_FALSE(agent->elements[0]->frame_update_onend);
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(called, 0);

    // A one-shot with a callback: once, at 0.9 s, and it stays.
    a->Play("Idle");
    agent->Play("Attack", 0, [&] { ++called; });
    Step(0.1);  // (the frame that follows the play's frame)
    int frames = 1;
    while (called == 0 && frames < 30) {
        Step(0.1);
        ++frames;
    }
    EXPECT_EQ(called, 1);
    EXPECT_GE(a->normalizedTime(), 0.9f - 1e-4f);
    EXPECT_LE(a->normalizedTime(), 0.95f);
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(called, 1);
    EXPECT_EQ(a->currentStateName(), "Attack");
}

// A one-shot near its end, cross-faded into itself: the end check waits for
// the new instance instead of ending on the old one.
TEST_F(AnimatorWrappers, ACrossFadeIntoTheSameOneShotWaitsForTheNewInstance) {
    Animator* a = Figure();
    a->autoAdvance = false;
    auto agent = Agent(AnimatorFactory::Create(a->sceneObject()));
    agent->CrossFade("Attack", 0.0f, nullptr);
    a->Step(0.95f);  // 0.05 s left
    BF::TimerMgrObj::Instance()->LateUpdate();
    int called = 0;
    agent->CrossFade("Attack", 0.5f, [&] { ++called; });
    ASSERT_TRUE(a->IsInTransition(0));
    float played = 0.0f;  // seconds into the new instance
    BF::TimerMgrObj::Instance()->LateUpdate();
    while (called == 0 && played < 2.0f) {
        a->Step(0.1f);
        played += 0.1f;
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    EXPECT_EQ(called, 1);
    EXPECT_NEAR(played, 0.9f, 1e-4f);
    EXPECT_FALSE(a->IsInTransition(0));
}

// A play that cannot happen (a state the animator lacks, or no controller)
// registers no end check, and its callback never runs.
TEST_F(AnimatorWrappers, APlayOfAMissingStateRegistersNoEndCheck) {
    Animator* a = Figure();
    auto* bare = SceneObject::Create("bare")->AddComponent<Animator>();
    a->logWarnings = bare->logWarnings = false;
    int called = 0;
    struct Case {
        Animator* animator;
        const char* state;
        bool crossFade;
    };
    for (const Case& c : {Case{a, "Jump", false}, Case{a, "Jump", true}, Case{bare, "Attack", false},
                          Case{bare, "Attack", true}}) {
        SCOPED_TRACE(std::string(c.state) + (c.crossFade ? " cross-fade" : " play"));
        BF::AnimHeler h(c.animator);
        if (c.crossFade)
            h.CrossFade(c.state, 0.2f, [&] { ++called; });
        else
            h.Play(c.state, 0, [&] { ++called; });
        EXPECT_FALSE(h.frame_update_onend);
        for (int i = 0; i < 20; ++i) Step();
    }
    EXPECT_EQ(called, 0);
}

TEST_F(AnimatorWrappers, AOneShotWithoutCallbackReturnsToTheBaseAnimation) {
    struct Case {
        bool crossFade;
        bool fadeSeen;  // the return cross-fades
    };
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.crossFade ? "cross-fade" : "play");
        Animator* a = Figure();
        a->autoAdvance = false;
        auto agent = Agent(AnimatorFactory::Create(a->sceneObject()));
        agent->baseAnimName("Idle");
        if (c.crossFade)
            agent->CrossFade("Attack", 0.0f, nullptr);
        else
            agent->Play("Attack", 0, nullptr);
        EXPECT_EQ(a->currentStateName(), "Attack");
        a->Step(0.85f);
        BF::TimerMgrObj::Instance()->LateUpdate();
        EXPECT_EQ(a->currentStateName(), "Attack");  // 0.15 s left
        a->Step(0.06f);                              // 0.09 s left: the first late frame ends it
        BF::TimerMgrObj::Instance()->LateUpdate();
        EXPECT_EQ(a->IsInTransition(0), c.fadeSeen);
        if (c.crossFade) {
            EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("Idle"));
            EXPECT_FLOAT_EQ(agent->fadeTime, 0.2f);
            a->Step(0.25f);
        }
        EXPECT_EQ(a->currentStateName(), "Idle");
    }
}

TEST_F(AnimatorWrappers, RequestsWithoutAnAnimatorMergeAndLaterOnesWaitForTheLateFrame) {
    auto agent = rt::MakeRef<AnimatorAgent>();
    agent->Play("Attack", 0, nullptr);
    agent->Play("Walk", 0, nullptr);
    EXPECT_EQ(agent->CurrentName, "Walk");  // pending, replaced
    Animator* a = Figure();
    agent->AddAnimator(a);
    agent->Play("Attack", 0.5f, nullptr);  // replaces the pending one; runs in the next late frame
    EXPECT_EQ(a->currentStateName(), "Idle");
    agent->Play("Walk", 0, nullptr);
    BF::TimerMgrObj::Instance()->LateUpdate();
    EXPECT_EQ(a->currentStateName(), "Walk");  // the last request of the frame won
    EXPECT_EQ(agent->CurrentName, "");
    agent->Play("Attack", 0, nullptr);  // nothing pending: at once
    EXPECT_EQ(a->currentStateName(), "Attack");
}

TEST_F(AnimatorWrappers, ThreeMembersCallBackOnceAfterTheThird) {
    for (bool crossFade : {false, true}) {
        SCOPED_TRACE(crossFade ? "cross-fade" : "play");
        auto all = rt::MakeRef<Animators>();
        std::vector<Animator*> figures;
        for (int i = 0; i < 3; ++i) {
            figures.push_back(Figure());
            figures.back()->speed = 1.0f + 0.5f * float(i);  // they end at different frames
            all->animators.push_back(AnimatorFactory::Create(figures.back()->sceneObject()));
        }
        int called = 0;
        if (crossFade)
            all->CrossFade("Attack", 0.0f, [&] { ++called; });
        else
            all->Play("Attack", 0, [&] { ++called; });
        int endedAt = -1;
        for (int i = 0; i < 20; ++i) {
            Step();
            if (called && endedAt < 0) endedAt = i;
        }
        EXPECT_EQ(called, 1);
        EXPECT_GE(endedAt, 7);  // the slowest member (speed 1) ends last
        all->Release();
        EXPECT_TRUE(all->animators.empty());
    }
    auto none = rt::MakeRef<Animators>();
    EXPECT_THROW(none->enabled(), std::out_of_range);
    EXPECT_THROW(none->GetAnimTime("x"), std::out_of_range);
    int called = 0;
    none->Play("Attack", 0, [&] { ++called; });
    EXPECT_EQ(called, 0);
    auto empty = rt::MakeRef<AnimatorAgent>();
    EXPECT_FALSE(empty->HasAnim("x"));
    EXPECT_THROW(empty->enabled(), std::out_of_range);
    EXPECT_THROW(empty->allAnimNames(), std::out_of_range);
}

// A null member is skipped: the others still call back once, and an answer
// from a null first member says so.
TEST_F(AnimatorWrappers, NullMembersAreSkippedAndNamedAsTheCause) {
    auto all = rt::MakeRef<Animators>();
    all->animators.push_back(AnimatorFactory::Create(Figure()->sceneObject()));
    all->animators.push_back(nullptr);
    all->animators.push_back(AnimatorFactory::Create(Figure()->sceneObject()));
    int called = 0;
    all->Play("Attack", 0, [&] { ++called; });
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(called, 1);

    auto nullFirst = rt::MakeRef<Animators>();
    nullFirst->animators.push_back(nullptr);
    nullFirst->animators.push_back(AnimatorFactory::Create(Figure()->sceneObject()));
    try {
        (void)nullFirst->enabled();
        ADD_FAILURE() << "no throw";
    } catch (const rt::NullReferenceException& e) {
        EXPECT_NE(std::string(e.what()).find("the first member is null"), std::string::npos) << e.what();
    }
}

TEST_F(AnimatorWrappers, NothingFiresAfterRelease) {
    Animator* a = Figure();
    auto agent = Agent(AnimatorFactory::Create(a->sceneObject()));
    agent->baseAnimName("Idle");
    int called = 0;
    agent->Play("Attack", 0, [&] { ++called; });
    agent->Release();
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(called, 0);
    EXPECT_EQ(a->currentStateName(), "Attack");  // no return to the base animation either

    // A deferred request is dropped by Release too.
    auto waiting = rt::MakeRef<AnimatorAgent>();
    waiting->Play("Walk", 0, nullptr);
    waiting->AddAnimator(a);
    waiting->Play("Walk", 0, [&] { ++called; });
    waiting->Release();
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(a->currentStateName(), "Attack");

    // An agent dropped with a pending end check leaves nothing behind.
    auto other = Agent(AnimatorFactory::Create(a->sceneObject()));
    other->Play("Attack", 0, [&] { ++called; });
    other = nullptr;
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(called, 0);

    // A destroyed animator ends its end check without a call.
    auto third = Agent(AnimatorFactory::Create(a->sceneObject()));
    third->Play("Attack", 0, [&] { ++called; });
    engine::Object::DestroyImmediate(a->sceneObject());
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_EQ(called, 0);
}

}  // namespace
