// Panel open and close animations: the factory's choice, the two-section
// player, the adapter over one set, and the hand-driven player with its
// generation stop.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/AnimatorSetPanel.h"
#include "anim/tests/AnimFixture.h"
#include "ui/panels/HotPanelAnim.h"
#include "ui/panels/PanelAnimFactory.h"
#include "ui/panels/PanelAnimator.h"
#include "ui/panels/PanelDefaultAnim.h"

namespace {

using animtest::Probe;
using zel::Animator::AnimatorSet;

// Builds animator sets out of recording probes, so that a test can move time with Step or Frame
// and read back what each section was told. Players work on the set and never on the probes, which
// makes the probes' text independent evidence. A second MakeSet points `probes` at the new object,
// and Calls then reads that one.
class PanelAnimTest : public animtest::AnimTest {
protected:
    // A set on a new object with `sections` sections, each one probe of 1 s.
    AnimatorSet* MakeSet(int32_t sections, float duration = 1.0f) {
        engine::SceneObject* go = engine::SceneObject::Create("Panel");
        engine::SceneObject* objects[] = {go};
        AnimatorSet* set = nullptr;
        AnimatorSet::GetOrCreateSections<Probe>(go->AddComponent<animtest::Counter>(), objects, set, sections);
        go->GetComponents<Probe>(probes);
        for (Probe* p : probes) {
            // With this easing the progress equals time over duration, so 0.5 s of a 1 s probe
            // reads as "p0.5".
            p->easing->type = 1;
            p->duration->SetValue(duration);
        }
        set->StopPlay();
        // Comes after the loop, because the probes' durations have only just been changed there.
        set->ResetTimeLength();
        // Drops what the setup itself made the probes record, so that each test starts from empty
        // text.
        for (Probe* p : probes) p->Take();
        return set;
    }
    // Reading also clears the record, so each expectation covers only the calls since the last
    // read of that probe.
    std::string Calls(size_t probe) { return probes[probe]->Take(); }
    std::vector<Probe*> probes;
};

// Only exactly two sections give the default player. One or three go to the adapter, and a root
// without usable data, like a null root, gives null.
TEST_F(PanelAnimTest, FactoryPicksByTheNumberOfSections) {
    struct Case {
        int32_t sections;  // -1: no set; 0: a set without animator data
        const char* kind;
    } cases[] = {{-1, "none"}, {0, "none"}, {1, "adapter"}, {2, "default"}, {3, "adapter"}};
    for (const Case& c : cases) {
        engine::SceneObject* root = nullptr;
        if (c.sections < 0) {
            root = engine::SceneObject::Create("Bare");
        } else if (c.sections == 0) {
            root = engine::SceneObject::Create("NoData");
            root->AddComponent<AnimatorSet>();
        } else {
            root = MakeSet(c.sections)->sceneObject();
        }
        std::unique_ptr<BF::IPanelAnim> anim = BF::PanelAnimFactory::Create(root);
        // Null is tested first, and a player of an unknown type becomes "other", which matches no
        // row and so fails the case.
        const char* kind = !anim                                                           ? "none"
                           : dynamic_cast<BF::PanelDefaultAnim*>(anim.get())               ? "default"
                           : dynamic_cast<zel::Animator::AnimatorSetPanel*>(anim.get()) ? "adapter"
                                                                                          : "other";
        EXPECT_STREQ(kind, c.kind) << c.sections;
    }
    EXPECT_EQ(BF::PanelAnimFactory::Create(nullptr), nullptr);
}

TEST_F(PanelAnimTest, DefaultAnimPlaysOneSectionAtATimeAndKeepsTheTimeAcrossASwitch) {
    AnimatorSet* set = MakeSet(2);
    // Starts at 1 so that the check for 0 below proves that the player cleared it.
    set->stateByEnable = 1;
    BF::PanelDefaultAnim anim(set);
    int ends = 0;
    anim.Init([&] { ++ends; });
    EXPECT_EQ(set->stateByEnable, 0);
    EXPECT_EQ(set->playingState, 0);
    EXPECT_EQ(anim.animatorType, BF::AnimatorType::Null);
    EXPECT_FLOAT_EQ(set->GetDuration(), 0.0f);  // both sections off

    anim.PlayOpen();
    EXPECT_FLOAT_EQ(set->GetDuration(), 1.0f);
    Step(0.5f);
    EXPECT_EQ(Calls(0), "start p0.5");
    EXPECT_EQ(Calls(1), "");
    // 0.5 s and 0.6 s pass the 1 s length, so the section is told "end" instead of a progress
    // above 1, and the callback runs once.
    Step(0.6f);
    EXPECT_EQ(Calls(0), "end");
    EXPECT_EQ(ends, 1);

    anim.PlayClose();
    Step(0.25f);
    EXPECT_EQ(Calls(1), "start p0.25");
    EXPECT_EQ(Calls(0), "");
    // Back to open from the current point: the open section goes on from 0.25.
    anim.NowToOpenEnd();
    EXPECT_EQ(anim.animatorType, BF::AnimatorType::Open);
    // The open section goes from 0.25 to 0.5 without a new "start", although it had already ended
    // once.
    Step(0.25f);
    EXPECT_EQ(Calls(0), "p0.5");
    EXPECT_EQ(Calls(1), "");

    // Jumps report nothing.
    anim.SetCloseEndNow();
    EXPECT_EQ(Calls(1), "end");
    anim.SetOpenEndNow();
    EXPECT_EQ(Calls(0), "end");
    anim.ResetToStart();
    EXPECT_EQ(Calls(0), "start");
    // Still 1: the close was turned round before its end, and the jumps did not call back.
    EXPECT_EQ(ends, 1);
}

TEST_F(PanelAnimTest, AdapterPlaysForwardsToOpenAndBackwardsToClose) {
    AnimatorSet* set = MakeSet(1);
    // Switched off first, so that the check after Init shows that the adapter enables the set.
    set->enabled(false);
    zel::Animator::AnimatorSetPanel anim(set);
    int ends = 0;
    anim.Init([&] { ++ends; });
    EXPECT_TRUE(set->enabled());
    EXPECT_EQ(set->stateByEnable, 0);
    EXPECT_EQ(set->playingState, 0);

    anim.PlayOpen();
    Step(0.5f);
    anim.NowToCloseEnd();  // turns round where it is
    // Forwards to 0.5, then 0.25 s backwards, which shows 0.25 on the same probe.
    Step(0.25f);
    EXPECT_EQ(Calls(0), "start p0.5 p0.25");
    Step(0.5f);
    EXPECT_EQ(Calls(0), "start");
    EXPECT_EQ(ends, 1);

    // The set already stands at the start, yet a full close first jumps to the end and plays back
    // from there: "end p0.5 start".
    anim.PlayClose();
    Step(0.5f);
    Step(0.6f);
    EXPECT_EQ(Calls(0), "end p0.5 start");
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(set->sceneObject()->activeSelf());  // the object stays active at the start

    anim.SetOpenEndNow();
    anim.SetCloseEndNow();
    anim.NowToOpenEnd();
    Step(0.5f);
    EXPECT_EQ(Calls(0), "end start p0.5");
    // The last play has only reached 0.5, so no further end is reported.
    EXPECT_EQ(ends, 2);
}

TEST_F(PanelAnimTest, HandDrivenPlayerStopsWhenTheGenerationMovesOnAndJumpsOverLengthZero) {
    AnimatorSet* set = MakeSet(1);
    BF::PanelAnimator player(set);
    EXPECT_FALSE(set->enabled());
    EXPECT_EQ(set->stateByEnable, 0);

    int32_t generation = 1;
    // The routine compares the generation as it runs. The lambda refers to the local variable,
    // which therefore has to outlive the routine.
    rt::Routine play = player.PlayAnim([&] { return generation; });
    EXPECT_TRUE(play.MoveNext());
    EXPECT_EQ(Calls(0), "start");
    Frame(0.25);
    EXPECT_TRUE(play.MoveNext());
    EXPECT_EQ(Calls(0), "p0.25");
    generation = 2;  // another play took over
    Frame(0.25);
    // The generation is now 2 and no longer the 1 it began with, so the routine finishes without
    // showing 0.5 and leaves the probe to the newer play.
    EXPECT_FALSE(play.MoveNext());
    EXPECT_EQ(Calls(0), "");

    // Reverse: nothing while playClose is off; with it, from the end to the start.
    rt::Routine none = player.PlayReverse([&] { return generation; });
    EXPECT_FALSE(none.MoveNext());
    player.playClose = true;
    rt::Routine back = player.PlayReverse([&] { return generation; });
    EXPECT_TRUE(back.MoveNext());
    int steps = 0;
    do {
        // The cap of 10 ends the loop even if the routine never finishes, and the count below then
        // fails.
        Frame(0.4);
        ++steps;
    } while (back.MoveNext() && steps < 10);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(Calls(0), "p1 p0.6 p0");  // shown at 1, 0.6, then 0

    AnimatorSet* empty = MakeSet(1, 0.0f);
    BF::PanelAnimator instant(empty);
    // Without a generation function nothing can cut the play short. A length of 0 shows no
    // progress value, only "start" and then "end".
    rt::Routine jump = instant.PlayAnim(nullptr);
    EXPECT_TRUE(jump.MoveNext());
    Frame(0.1);
    EXPECT_FALSE(jump.MoveNext());
    EXPECT_EQ(Calls(0), "start end");

    BF::PanelAnimator unset(nullptr);
    rt::Routine nothing = unset.PlayAnim(nullptr);
    EXPECT_FALSE(nothing.MoveNext());
}

TEST_F(PanelAnimTest, HotAnimRunsOnlyTheActionsTheHotCodeSet) {
    BF::HotPanelAnim anim(nullptr);
    std::vector<std::string> calls;
    std::function<void()> end;
    // Init hands its end callback to the hot code, which keeps it and decides when a play is over.
    anim.onInit = [&](std::function<void()> onEnd) { end = std::move(onEnd); };
    anim.onPlayOpen = [&] { calls.push_back("open"); };
    int ends = 0;
    anim.Init([&] { ++ends; });
    anim.PlayOpen();
    anim.PlayClose();  // no action: nothing
    anim.ResetToStart();
    // Reaches the callback given to Init. PlayOpen alone has not reported an end.
    end();
    EXPECT_EQ(calls, (std::vector<std::string>{"open"}));
    EXPECT_EQ(ends, 1);
}

}  // namespace
