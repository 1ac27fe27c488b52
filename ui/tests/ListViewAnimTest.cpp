// The list views' entry animation: per-item delays, the end callback (once,
// also when an item has no set, and for a second request while one plays),
// stopping, and the two hot-fix hooks.
#include <gtest/gtest.h>

#include "ListViewFixture.h"
#include "anim/Variable.h"

namespace listtest {
namespace {

using Group = zel::Animator::PlayListViewAnim::Group;

class ListAnimTest : public ListTest {
protected:
    // The hooks are static and the tests' lambdas capture locals by reference, so a hook left set
    // would reach into a finished test.
    ~ListAnimTest() override {
        Rows::s_Awake = nullptr;
        Rows::s_PlayDefault = nullptr;
        engine::VirtualListViewBase::s_BeginAnim = nullptr;
    }
    // The animation settings and the data are set before the list wakes. `withSets` decides
    // whether the rows carry an animator set, without which there is nothing to wait for.
    Rows* Animated(int items = 30, bool withSets = true) {
        return Make<Rows>(
            [items](Rows& l) {
                l.animData = {0.2f, Group::Single};
                l.SetDataSource(Numbers(items));
            },
            withSets);
    }
    // Frames until `done` or two hundred of them.
    void Until(const std::function<bool()>& done) {
        // The bound turns an animation that never ends into a failed expectation instead of a
        // hanging test.
        for (int i = 0; i < 200 && !done(); ++i) Frame();
    }
    std::vector<std::string> ends;
    // The callback holds its name by value, so it can run long after the call that took it; the
    // order of `ends` is the order of the calls.
    BF::CustomLV<Row, rt::Object>::OnEnd End(std::string name) {
        return [this, name] { ends.push_back(name); };
    }
};

TEST_F(ListAnimTest, SingleGroupDelaysTheShownItemsOneStepApartAndEndsOnce) {
    Rows* list = Animated();
    list->PlayDefault(End("first"));
    ASSERT_TRUE(list->isAnimating());
    auto* steps = list->GetComponent<zel::Animator::PlayAnimatorSets>();
    ASSERT_NE(steps, nullptr);
    // Only shown rows are played: ten rows of 50 fill the 500 high viewport, and one more makes 11
    // of the 30 items.
    const int32_t n = int32_t(steps->animatorSets.Count());
    EXPECT_EQ(n, 11);
    // Delays grow by one step per row, from 0 for the first to 0.2 * 10 = 2 seconds for the last.
    for (int32_t i = 0; i < n; ++i)
        EXPECT_NEAR(steps->animatorDelays->GetValue(i, n), 0.2f * float(i), 1e-5f) << i;
    Until([&] { return !ends.empty(); });
    EXPECT_EQ(ends, (std::vector<std::string>{"first"}));
    EXPECT_FALSE(list->isAnimating());
    EXPECT_TRUE(list->enabled());
    EXPECT_TRUE(scroll->enabled());
    // Extra frames give a repeated end callback the chance to show up.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(ListAnimTest, AnItemWithoutASetEndsTheAnimationAtOnceWithOneEnd) {
    Rows* list = Animated(30, false);
    list->PlayDefault(End("only"));
    // No frame has run since the request, so the callback must have come from within `PlayDefault`
    // itself.
    EXPECT_EQ(ends, (std::vector<std::string>{"only"}));
    EXPECT_FALSE(list->isAnimating());
    EXPECT_TRUE(list->enabled());
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(ListAnimTest, ASecondRequestWhilePlayingEndsAfterTheRunningOne) {
    Rows* list = Animated();
    list->PlayDefault(End("first"));
    // Taken after the first request, so any binding by the second would raise the count.
    const size_t bound = list->BindCount();
    list->PlayDefault(End("second"));
    EXPECT_EQ(list->BindCount(), bound);  // nothing more is played
    EXPECT_TRUE(ends.empty());
    Until([&] { return !ends.empty(); });
    // `Until` stops after the first frame that leaves `ends` non-empty, so finding both names
    // means that both callbacks ran in that frame, the running request's first.
    EXPECT_EQ(ends, (std::vector<std::string>{"first", "second"}));
    // A later request plays anew.
    list->PlayDefault(End("third"));
    EXPECT_TRUE(list->isAnimating());
    Until([&] { return ends.size() == 3; });
    EXPECT_EQ(ends.back(), "third");
}

TEST_F(ListAnimTest, StopAnimEndsAtOnceShowingTheEndAndReleasesWaitingCallers) {
    Rows* list = Animated();
    list->PlayDefault(End("first"));
    list->PlayDefault(End("second"));
    // One frame puts the stop in the middle of the play, well before the last row's delay has
    // passed.
    Frame();
    list->StopAnim();
    EXPECT_FALSE(list->isAnimating());
    EXPECT_TRUE(list->enabled());
    EXPECT_EQ(list->listAnimator()->playingState, 0);
    // Stopping drops the callback of the running play but still calls the one that was waiting
    // behind it.
    EXPECT_EQ(ends, (std::vector<std::string>{"second"}));
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_EQ(ends, (std::vector<std::string>{"second"}));  // the stopped play has no end
}

TEST_F(ListAnimTest, DataChangedDuringTheAnimationIsBoundWhenItEnds) {
    Rows* list = Animated();
    list->PlayDefault(End("first"));
    list->Clear();  // the playing items keep their look; nothing is read out of range
    // The list is emptied, but its 11 rows stay shown until the end of the animation, when the new
    // data is applied and none remain.
    EXPECT_EQ(list->GetShown().size(), 11u);
    Until([&] { return !ends.empty(); });
    EXPECT_FALSE(list->isAnimating());
    EXPECT_TRUE(list->GetShown().empty());
    EXPECT_EQ(list->GetLastVisibleIndex(), -1);
    // Fewer items than fit in the view: just these two are shown and played.
    list->SetDataSource(Numbers(2));
    list->PlayDefault(End("second"));
    Until([&] { return ends.size() == 2; });
    EXPECT_EQ(ends.back(), "second");
    EXPECT_EQ(list->GetShown().size(), 2u);
}

TEST_F(ListAnimTest, HooksReplaceTheSetUpAndTheEntryAnimation) {
    // Without hooks the list's and the default item's sets play nothing when enabled.
    Rows* plain = Make<Rows>(
        [](Rows& l) {
            zel::Animator::AnimatorSet* set = nullptr;
            zel::Animator::AnimatorSet::GetOrCreate<zel::Animator::PlayAnimatorSets>(&l, set);
        },
        true);
    // Waking sets both to 0; the hooked list below, whose set-up is replaced, keeps the item's
    // value at 1.
    EXPECT_EQ(plain->listAnimator()->stateByEnable, 0);
    EXPECT_EQ(plain->DefaultItem()->GetComponent<zel::Animator::AnimatorSet>()->stateByEnable, 0);

    std::vector<std::string> calls;
    Rows::s_Awake = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object> a) -> rt::Object {
            // The first argument is the boxed list; the cast checks that it is the very list type
            // being woken.
            calls.push_back(dynamic_cast<Rows*>(engine::UnboxObject(a[0])) ? "Awake list" : "Awake ?");
            return {};
        },
        "Test", "Awake");
    Rows::s_PlayDefault = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object> a) -> rt::Object {
            calls.push_back("PlayDefault");
            a[1].As<rt::Ref<rt::Delegate>>()->Call();  // the hook ends it at once
            return {};
        },
        "Test", "PlayDefault");
    Rows* hooked = Make<Rows>([](Rows& l) { l.SetDataSource(Numbers(5)); }, true);
    // The hook does nothing but note the call, so no list animator is made.
    EXPECT_EQ(hooked->listAnimator(), nullptr);
    EXPECT_EQ(hooked->DefaultItem()->GetComponent<zel::Animator::AnimatorSet>()->stateByEnable, 1);
    hooked->PlayDefault(End("hooked"));
    EXPECT_FALSE(hooked->isAnimating());
    // `plain` woke before the hook was set and therefore leaves no entry here.
    EXPECT_EQ(calls, (std::vector<std::string>{"Awake list", "PlayDefault"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"hooked"}));

    // The base's BeginAnim hook gets the list and a callback taking the items.
    Rows::s_PlayDefault = nullptr;
    int began = 0;
    engine::VirtualListViewBase::s_BeginAnim = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object> a) -> rt::Object {
            ++began;
            auto items = rt::ListOf<engine::Handle<engine::Component>>::New();
            // The callback is given an empty list in place of the shown rows, so the list must not
            // be left animating.
            a[1].As<rt::Ref<rt::Delegate>>()->Call(items);  // no items: nothing to play
            return {};
        },
        "Test", "BeginAnim");
    hooked->PlayDefault(End("empty"));
    EXPECT_EQ(began, 1);
    EXPECT_FALSE(hooked->isAnimating());
}

}  // namespace
}  // namespace listtest
