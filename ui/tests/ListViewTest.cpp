// The virtualising list under the framework's list views: components made
// for the visible range only, bindings on entry into view, positions per
// list type, the animation frame, scrolling to either end, selection, and
// bad input (data changed while bound, wrong templates, destroyed items,
// empty viewports, huge lists).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "ListViewFixture.h"

namespace listtest {
namespace {

using LT = engine::VirtualListViewBase::ListType;

TEST_F(ListTest, AThousandItemsTakeOneComponentPerVisibleRowAndBindEachIndexOncePerEntry) {
    Rows* list = Make<Rows>([](Rows& l) { l.SetDataSource(Numbers(1000)); });
    EXPECT_GE(list->InstantiatedCount(), 11u);
    EXPECT_LE(list->InstantiatedCount(), 12u);
    EXPECT_EQ(list->GetFirstVisibleIndex(), 0);
    EXPECT_EQ(list->GetLastVisibleIndex(), 10);
    EXPECT_FLOAT_EQ(content->sizeDelta().y, 50000.0f);

    Bindings().clear();
    for (float y = 0; y <= 49500; y += 37) ScrollTo(y);
    ScrollTo(49500);
    std::map<int32_t, int> perIndex;
    for (const Bound& b : Bindings()) ++perIndex[b.index];
    EXPECT_EQ(perIndex.size(), 989u);  // items 11 .. 999 entered the view once each
    for (auto& [index, n] : perIndex) EXPECT_EQ(n, 1) << index;
    for (const Bound& b : Bindings()) EXPECT_EQ(b.item, "item" + std::to_string(b.index));
    EXPECT_EQ(list->GetLastVisibleIndex(), 999);
    EXPECT_LE(list->InstantiatedCount(), 12u);
    EXPECT_EQ(size_t(list->instantiated), list->InstantiatedCount());
    EXPECT_EQ(list->GetComponents().size(), list->InstantiatedCount());
}

TEST_F(ListTest, ItemsSitWhereTheirTypeLaysThemOut) {
    struct Case {
        const char* name;
        LT type;
        std::vector<rt::Object> data;
        float spacing;
        std::vector<std::pair<int32_t, engine::Vector2>> at;  // index, anchored position
        float length;
    };
    std::vector<rt::Object> heights = {rt::Object(int32_t(20)), rt::Object(int32_t(80)),
                                       rt::Object(int32_t(40)), rt::Object(int32_t(10))};
    const Case cases[] = {
        {"fixed list",
         LT::ListFixed,
         Numbers(5),
         10,
         {{0, {5, -4}}, {3, {5, -184}}},
         4 + 5 * 50 + 4 * 10 + 6},
        {"measured list", LT::ListVariable, heights, 10, {{1, {5, -34}}, {3, {5, -174}}}, 4 + 150 + 30 + 6},
        {"tiles",
         LT::TileFixed,
         Numbers(7),
         10,
         {{2, {5 + 2 * 90, -4}}, {3, {5, -64}}, {6, {5, -124}}},
         4 + 3 * 50 + 2 * 10 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto setUp = [&](Rows& l) {
            l.listType = c.type;
            auto* lg = l.Content()->sceneObject()->AddComponent<engine::VerticalLayoutGroup>();
            lg->spacing(c.spacing);
            lg->padding(engine::RectOffset{5, 7, 4, 6});
            l.layoutGroup = engine::Handle<engine::LayoutGroup>(lg);
            l.SetDataSource(c.data);
        };
        Rows* list = Make<Rows>(setUp, false, {300, 500}, false,
                                c.type == LT::TileFixed ? engine::Vector2{80, 50} : engine::Vector2{300, 50});
        std::map<int32_t, Row*> byIndex;
        for (Row* r : list->GetShown()) byIndex[r->Index] = r;
        for (auto& [index, pos] : c.at) {
            ASSERT_TRUE(byIndex.count(index)) << index;
            EXPECT_FLOAT_EQ(byIndex[index]->rectTransform()->anchoredPosition().x, pos.x) << index;
            EXPECT_FLOAT_EQ(byIndex[index]->rectTransform()->anchoredPosition().y, pos.y) << index;
        }
        EXPECT_FLOAT_EQ(content->sizeDelta().y, c.length);
        EXPECT_FALSE(list->layoutGroup->enabled());  // the list places, the group lends its settings
    }
}

TEST_F(ListTest, TileAndStaggeredVariableTypesAreRefusedAtInitialisation) {
    for (LT type : {LT::TileVariable, LT::Staggered}) {
        reports.clear();
        Rows* list = Make<Rows>([type](Rows& l) {
            l.listType = type;
            l.SetDataSource(Numbers(5));
        });
        EXPECT_FALSE(list->isValid());
        EXPECT_EQ(list->InstantiatedCount(), 0u);
        EXPECT_EQ(Errors("is not supported"), 1u);
    }
}

TEST_F(ListTest, TileInitRunsOnceAndSetsTheTileType) {
    Tiles* tiles =
        Make<Tiles>([](Tiles& l) { l.SetDataSource(Numbers(9)); }, false, {300, 500}, false, {100, 50});
    EXPECT_EQ(tiles->listType, LT::TileFixed);
    const size_t made = tiles->InstantiatedCount(), bound = tiles->BindCount();
    tiles->Init();
    tiles->Init();
    EXPECT_EQ(tiles->InstantiatedCount(), made);
    EXPECT_EQ(tiles->BindCount(), bound);
    EXPECT_EQ(made, 9u);  // three rows of three
}

TEST_F(ListTest, EndAnimSwitchesBackOnExactlyWhatBeginAnimSwitchedOff) {
    Rows* list = Make<Rows>([](Rows& l) {
        auto* lg = l.Content()->sceneObject()->AddComponent<engine::VerticalLayoutGroup>();
        l.layoutGroup = engine::Handle<engine::LayoutGroup>(lg);
        l.SetDataSource(Numbers(30));
    });
    // The layout group is off already (the list places); the scroll rect is switched off by hand.
    scroll->enabled(false);
    int calls = 0;
    size_t passed = 0;
    list->BeginAnim([&](auto items) {
        ++calls;
        passed = items.size();
    });
    EXPECT_TRUE(list->isAnimating());
    EXPECT_FALSE(list->enabled());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(passed, 11u);
    list->BeginAnim([&](auto) { ++calls; });  // while one runs: nothing
    EXPECT_EQ(calls, 1);
    scroll->enabled(true);  // someone else switches the scroll rect on meanwhile
    scroll->enabled(false);
    list->EndAnim();
    EXPECT_FALSE(list->isAnimating());
    EXPECT_TRUE(list->enabled());
    EXPECT_FALSE(scroll->enabled());
    EXPECT_FALSE(list->layoutGroup->enabled());
    // With the scroll rect on, it is switched off and on again.
    scroll->enabled(true);
    list->BeginAnim({});
    EXPECT_FALSE(scroll->enabled());
    int ended = 0;
    list->EndAnim([&](auto items) { ended += int(items.size()); });
    EXPECT_TRUE(scroll->enabled());
    EXPECT_EQ(ended, 11);
    list->EndAnim([&](auto) { ++ended; });  // not animating: still passes the items
    EXPECT_EQ(ended, 12);
}

TEST_F(ListTest, ScrollToEitherEndMovesOnlyContentThatExceedsTheViewport) {
    struct Case {
        const char* name;
        bool horizontal;
        int items;
        engine::Vector2 bottom;
    };
    const Case cases[] = {
        {"vertical 2000 in 500", false, 40, {0, 1500}},
        {"vertical that fits", false, 8, {0, 0}},
        {"horizontal 2000 in 500", true, 40, {-1500, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows* list =
            Make<Rows>([&](Rows& l) { l.SetDataSource(Numbers(c.items)); }, false,
                       c.horizontal ? engine::Vector2{500, 300} : engine::Vector2{300, 500}, c.horizontal,
                       c.horizontal ? engine::Vector2{50, 300} : engine::Vector2{300, 50});
        Bindings().clear();
        list->ScrollToBottom();
        EXPECT_FLOAT_EQ(content->anchoredPosition().x, c.bottom.x);
        EXPECT_FLOAT_EQ(content->anchoredPosition().y, c.bottom.y);
        EXPECT_EQ(Bindings().size(), list->GetShown().size());  // refreshed in every case
        EXPECT_EQ(list->GetLastVisibleIndex(), c.items - 1);
        list->ScrollToTop();
        EXPECT_FLOAT_EQ(content->anchoredPosition().x, 0);
        EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
        EXPECT_EQ(list->GetFirstVisibleIndex(), 0);
        EXPECT_EQ(list->GetLastVisibleIndex(), std::min(c.items, 11) - 1);
    }
}

TEST_F(ListTest, SelectionFollowsTheSelectedItemThroughRecycling) {
    std::vector<rt::Object> data = Numbers(100);
    std::vector<std::string> selected;
    Rows* list = Make<Rows>([&](Rows& l) {
        l.SetDataSource(data);
        l.OnSelectItem = [&](Row* r) { selected.push_back(r->config().ToString()); };
    });
    auto byIndex = [&](int32_t i) {
        for (Row* r : list->GetShown())
            if (r->Index == i) return r;
        return static_cast<Row*>(nullptr);
    };
    byIndex(3)->SSR()->OnButtonClick();
    for (auto& [i, s] : StatesByIndex(list)) EXPECT_EQ(s, i == 3 ? 1 : 0) << i;
    EXPECT_EQ(list->selectConfig.ToString(), "item3");
    EXPECT_EQ(selected, (std::vector<std::string>{"item3"}));
    // Again: OnSelectItem only.
    byIndex(5)->SSR()->SetCurrentState(1, false);  // a stray state elsewhere stays as it is
    byIndex(3)->SSR()->OnButtonClick();
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_EQ(byIndex(5)->SSR()->CurrentState(), 1);
    byIndex(5)->SSR()->SetCurrentState(0, false);
    // Away and back: the component now bound to item 3 shows 1, every other 0.
    ScrollTo(2000);
    for (auto& [i, s] : StatesByIndex(list)) EXPECT_EQ(s, 0) << i;
    ScrollTo(0);
    for (auto& [i, s] : StatesByIndex(list)) EXPECT_EQ(s, i == 3 ? 1 : 0) << i;
    // References (strings included) compare by identity, copies of one reference are the same
    // item, boxed numbers by value.
    const rt::Object a(std::string("a"));
    const rt::Object copy = a;
    EXPECT_TRUE(BF::SameListItem(a, copy));
    EXPECT_FALSE(BF::SameListItem(a, rt::Object(std::string("a"))));
    EXPECT_TRUE(BF::SameListItem(rt::Object(int32_t(4)), rt::Object(int32_t(4))));
    EXPECT_FALSE(BF::SameListItem(rt::Object(rt::New<BF::SR::StateConfig>()),
                                  rt::Object(rt::New<BF::SR::StateConfig>())));
    EXPECT_FALSE(BF::SameListItem(rt::Object(), rt::Object()));
}

TEST_F(ListTest, BadInputIsLoggedAndNeverReadsOutOfRange) {
    // Data emptied from inside a binding.
    {
        Rows* list = Make<Rows>([](Rows& l) { l.SetDataSource(Numbers(50)); });
        int once = 0;
        Row::onUpdate = [&](Row&) {
            if (once++ == 0) list->Clear();
        };
        list->SetScrollUpdate();
        Row::onUpdate = nullptr;
        EXPECT_EQ(list->GetLastVisibleIndex(), -1);
        EXPECT_TRUE(list->GetShown().empty());
        list->SetDataSource(Numbers(3));
        EXPECT_EQ(list->GetLastVisibleIndex(), 2);
    }
    // A default item that is not of the list's component type.
    {
        reports.clear();
        Rows* list = Make<Rows, Other>([](Rows& l) { l.SetDataSource(Numbers(5)); });
        EXPECT_FALSE(list->isValid());
        EXPECT_EQ(Errors("not an item component of the list's type"), 1u);
    }
    // Components destroyed from outside are made again.
    {
        reports.clear();
        Rows* list = Make<Rows>([](Rows& l) { l.SetDataSource(Numbers(50)); });
        for (Row* r : list->GetShown()) engine::Object::DestroyImmediate(r->sceneObject());
        list->SetScrollUpdate();
        EXPECT_EQ(list->GetShown().size(), 11u);
        EXPECT_EQ(Errors("destroyed from outside"), 1u);
    }
    // A viewport of no size shows one line; a million items stay virtual.
    {
        reports.clear();
        Rows* list = Make<Rows>([](Rows& l) { l.SetDataSource(Numbers(1000000)); }, false, {300, 0});
        EXPECT_EQ(list->GetShown().size(), 1u);
        EXPECT_EQ(Errors("viewport has no size"), 1u);
        list->Viewport()->sizeDelta = engine::Vector2{300, 500};
        ScrollTo(50000000.0f - 500);
        EXPECT_EQ(list->GetLastVisibleIndex(), 999999);
        EXPECT_LE(list->InstantiatedCount(), 12u);
        ScrollTo(1e30f);  // far past the end
        EXPECT_EQ(list->GetLastVisibleIndex(), 999999);
    }
}

}  // namespace
}  // namespace listtest
