// The engine animator (states by name, Rebind) and the skeletal runtime's
// manual stepping with named update spacing.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/animation/Animator.h"
#include "engine/animation/Skeleton.h"
#include "engine/objects/SceneObject.h"

namespace {

using engine::Animator;
using engine::SceneObject;
using engine::SkeletonAnimation;
using engine::Skeletons;

class AnimationRuntime : public enginetest::EngineTest {
protected:
    AnimationRuntime() { Skeletons::ResetSpacing(); }
    ~AnimationRuntime() override {
        Skeletons::ResetSpacing();
        Skeletons::SetManual(false);
    }
};

TEST_F(AnimationRuntime, AnimatorPlaysStatesByNameAdvancesWhileEnabledAndRebindsToTheDefault) {
    auto* animator = SceneObject::Create("A")->AddComponent<Animator>();
    animator->runtimeAnimatorController(
        engine::AnimatorController::Create("c", {{"Idle", 1.0f, true}, {"Open", 0.5f, false}}));
    EXPECT_EQ(animator->currentStateName(), "Idle");

    EXPECT_TRUE(animator->Play("Open"));
    Frame(0.25);
    EXPECT_EQ(animator->currentStateName(), "Open");
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 0.5f);
    Frame(1.0);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 1.0f);  // a one-shot state stops at its end

    animator->enabled(false);
    animator->Play("Open", -1, 0.0f);
    Frame(0.25);
    EXPECT_FLOAT_EQ(animator->stateTime(), 0.0f);  // disabled: no time passes

    EXPECT_FALSE(animator->Play("Missing"));
    EXPECT_EQ(animator->currentStateName(), "Open");
    ASSERT_EQ(reports.size(), 1u);  // a warning
    EXPECT_NE(reports[0].text.find("Missing"), std::string::npos);

    animator->Rebind();
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_FLOAT_EQ(animator->stateTime(), 0.0f);
    EXPECT_EQ(animator->rebindCount(), 1);
}

TEST_F(AnimationRuntime, SpacingAdvancesSkeletonsEveryNPlusOneStepsWithoutLosingTime) {
    Skeletons::SetManual(true);
    auto* a = SceneObject::Create("A")->AddComponent<SkeletonAnimation>();
    auto* b = SceneObject::Create("B")->AddComponent<SkeletonAnimation>();
    b->timeScale = 2.0f;

    struct Step {
        const char* request;  // key=n before the step, or null
        int32_t spacing;      // the spacing in force
        int32_t advances;     // a's advances after the step
        float time;           // a's time after the step
    };
    const Step steps[] = {
        {nullptr, 0, 1, 0.1f},
        {"ShowPanelAsync=2", 2, 1, 0.1f},  // step 1 of the run: spaced out
        {nullptr, 2, 1, 0.1f},             // step 2: spaced out
        {"other=1", 2, 2, 0.4f},           // step 3: advances by the three steps' time
        {"ShowPanelAsync=0", 1, 3, 0.5f},  // step 4 with only "other" (1): 4 % 2 == 0
        {nullptr, 1, 3, 0.5f},
        {"other=0", 0, 4, 0.7f},
        {nullptr, 0, 5, 0.8f},
    };
    for (const Step& s : steps) {
        if (s.request) {
            std::string r = s.request;
            auto eq = r.find('=');
            Skeletons::SetUpdateSpacing(r.substr(0, eq), std::stoi(r.substr(eq + 1)));
        }
        Skeletons::Update(0.1f);
        SCOPED_TRACE(s.request ? s.request : "-");
        EXPECT_EQ(Skeletons::updateSpacing(), s.spacing);
        EXPECT_EQ(a->advances(), s.advances);
        EXPECT_NEAR(a->time(), s.time, 1e-5f);
    }
    EXPECT_NEAR(b->time(), 1.6f, 1e-5f);

    // Manual mode: frames leave the skeletons alone.
    Frame(0.5);
    EXPECT_NEAR(a->time(), 0.8f, 1e-5f);
    // A disabled skeleton is not stepped.
    a->enabled(false);
    Skeletons::Update(0.1f);
    EXPECT_NEAR(a->time(), 0.8f, 1e-5f);
    EXPECT_NEAR(b->time(), 1.8f, 1e-5f);

    Skeletons::DestroyAll();
    EXPECT_FALSE(engine::IsAlive(a));
    EXPECT_FALSE(engine::IsAlive(b));
}

TEST_F(AnimationRuntime, FrameLoopStepsSkeletonsWithTheSpacingOncePerFrame) {
    auto* a = SceneObject::Create("A")->AddComponent<SkeletonAnimation>();
    auto* b = SceneObject::Create("B")->AddComponent<SkeletonAnimation>();
    Skeletons::SetUpdateSpacing("k", 1);
    for (int i = 0; i < 4; ++i) Frame(0.1);
    // Two of four frames advance, both skeletons on the same frames.
    EXPECT_EQ(a->advances(), 2);
    EXPECT_EQ(b->advances(), 2);
}

}  // namespace
