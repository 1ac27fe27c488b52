// List helpers: staggered delays for single and flexible groups, the list's
// own set made afresh, and steps re-based on an item's current position.
#include <gtest/gtest.h>

#include <vector>

#include "AnimFixture.h"
#include "anim/ListAnim.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/layout/LayoutGroup.h"

namespace {

using namespace zel::Animator;
using engine::SceneObject;

class ListAnim : public animtest::AnimTest {
protected:
    // Items laid out `perRow` to a row, 100 apart.
    std::vector<engine::Component*> Items(int count, int perRow) {
        std::vector<engine::Component*> items;
        for (int j = 0; j < count; ++j) {
            auto* go = SceneObject::Create("item");
            auto* rect = go->AddComponent<engine::RectTransform>();
            rect->anchoredPosition({float(100 * (j % perRow)), float(-100 * (j / perRow))});
            items.push_back(rect);
        }
        return items;
    }
    static std::vector<float> Delays(PlayAnimatorSets& s, int count) {
        std::vector<float> d;
        for (int j = 0; j < count; ++j) d.push_back(s.animatorDelays->GetValue(j, count));
        return d;
    }
};

TEST_F(ListAnim, DelaysForSingleAndFlexibleGroups) {
    auto* holder = SceneObject::Create("list");
    auto* grid = holder->AddComponent<engine::GridLayoutGroup>();
    auto* steps = holder->AddComponent<PlayAnimatorSets>();

    PlayListViewAnim::AnimData single(0.2f, PlayListViewAnim::Group::Single);
    EXPECT_EQ(single.childAnimTime, -1.0f);
    auto four = Items(4, 4);
    single.SetDelay(steps, grid, four);
    EXPECT_TRUE(steps->useAnimatorDuration);
    const std::vector<float> singleDelays = Delays(*steps, 4);
    ASSERT_EQ(singleDelays.size(), 4u);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(singleDelays[size_t(j)], 0.2f * float(j), 1e-6f);

    PlayListViewAnim::AnimData flexible(0.2f, PlayListViewAnim::Group::Flexible);
    flexible.childAnimTime = 0.5f;
    auto seven = Items(7, 3);
    flexible.SetDelay(steps, grid, seven);
    EXPECT_FALSE(steps->useAnimatorDuration);
    EXPECT_FLOAT_EQ(steps->duration->value(), 0.5f);
    const std::vector<float> want = {0, 0, 0, 0.2f, 0.2f, 0.2f, 0.4f};
    const std::vector<float> got = Delays(*steps, 7);
    for (size_t j = 0; j < 7; ++j) EXPECT_NEAR(got[j], want[j], 1e-6f) << j;

    // One item: the per-item list needs two values; it starts at once.
    auto one = Items(1, 3);
    flexible.SetDelay(steps, grid, one);
    EXPECT_EQ(steps->animatorDelays->GetValue(0, 1), 0.0f);
    EXPECT_EQ(log.count(), 0u);  // no error for one item

    // Neither vertical nor horizontal (no layout): one item a row.
    flexible.SetDelay(steps, nullptr, seven);
    const std::vector<float> apart = Delays(*steps, 7);
    for (size_t j = 0; j < 7; ++j) EXPECT_NEAR(apart[j], 0.2f * float(j), 1e-6f) << j;
    // A horizontal layout counts the items level with the first.
    auto* row = SceneObject::Create("row")->AddComponent<engine::HorizontalLayoutGroup>();
    flexible.SetDelay(steps, row, seven);
    const std::vector<float> rows = Delays(*steps, 7);
    for (size_t j = 0; j < 7; ++j) EXPECT_NEAR(rows[j], want[j], 1e-6f) << j;

    // A step without a duration variable gets one.
    steps->duration = nullptr;
    flexible.SetDelay(steps, grid, seven);
    ASSERT_TRUE(steps->duration);
    EXPECT_FLOAT_EQ(steps->duration->value(), 0.5f);
}

TEST_F(ListAnim, CheckAnimatorSetRebuildsASetWithoutTheDrivingStep) {
    auto* holder = SceneObject::Create("list");
    auto* self = holder->AddComponent<animtest::Counter>();
    AnimatorSet* old = nullptr;
    AnimatorSet::GetOrCreate<animtest::Probe>(self, old);
    ASSERT_NE(old, nullptr);
    engine::Handle<AnimatorSet> oldHandle(old);
    AnimatorSet* animator = nullptr;
    PlayAnimatorSets* play = nullptr;
    PlayListViewAnim::CheckAnimatorSet(self, animator, play);
    EXPECT_FALSE(oldHandle);                                      // the old set went
    EXPECT_EQ(holder->GetComponent<animtest::Probe>(), nullptr);  // and every step
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(holder->GetComponent<PlayAnimatorSets>(), play);

    // Called again, it keeps what it made.
    AnimatorSet* again = nullptr;
    PlayAnimatorSets* againPlay = nullptr;
    PlayListViewAnim::CheckAnimatorSet(self, again, againPlay);
    EXPECT_EQ(again, animator);
    EXPECT_EQ(againPlay, play);
}

TEST_F(ListAnim, StepsAreRebasedOnTheItemsCurrentPositionAndOthersAreNamed) {
    auto* item = SceneObject::Create("item");
    item->transform()->localPosition({40, 0, 0});
    AnimatorSet* set = nullptr;
    auto* move = AnimatorSet::GetOrCreate<PositionLXMoveStep>(item->AddComponent<animtest::Counter>(), set);
    move->froms = rt::ArrayOf<float>::New(1);
    move->tos = rt::ArrayOf<float>::New(1);
    move->froms.Set(0, 100.0f);
    move->tos.Set(0, 0.0f);
    SetAnimStepTemplator::Set(set);
    EXPECT_FLOAT_EQ(move->froms[0], 140.0f);  // the same travel, ending where the item is
    EXPECT_FLOAT_EQ(move->tos[0], 40.0f);

    auto* other = SceneObject::Create("other");
    AnimatorSet* otherSet = nullptr;
    AnimatorSet::GetOrCreate<PopStep>(other->AddComponent<animtest::Counter>(), otherSet);
    SetAnimStepTemplator::Set(otherSet);
    EXPECT_TRUE(log.Contains("PopStep 类型，没有模版设置!"));
    // The designer-set type text is not what is named: the class is.
    AnimatorSet* renamedSet = nullptr;
    auto* renamed = AnimatorSet::GetOrCreate<PopStep>(
        SceneObject::Create("renamed")->AddComponent<animtest::Counter>(), renamedSet);
    renamed->type_ = "Disguised";
    SetAnimStepTemplator::Set(renamedSet);
    EXPECT_FALSE(log.Contains("Disguised"));
    EXPECT_EQ(log.Count(engine::LogType::Error, "PopStep 类型，没有模版设置!"), 2u);
}

}  // namespace
