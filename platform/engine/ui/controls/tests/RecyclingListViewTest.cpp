// The recycling adapter list: holders made once each and bound on every
// entry into view, the data list's count changes with and without the kept
// scroll velocity, and templates of no size or damaged parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/controls/RecyclingListView.h"
#include "engine/ui/controls/ScrollRect.h"

namespace {

using namespace engine;

// Checks how many row holders a recycling list makes and which rows it binds as it scrolls. The
// adapter counts creations and records the index of each binding; the fixture builds a view, its
// content and an inactive row prefab, and then runs a frame. Tests change the item count or move
// the content, and compare the two records with the rows that fit in 100 units.
struct Holder : ItemViewsHolder {
    int collected = 0;
    void CollectViews() override { ++collected; }
};

class Adapter : public RecyclingAdapter<RecyclingParams, Holder> {
public:
    int made = 0;
    std::vector<int32_t> bound;

protected:
    std::unique_ptr<Holder> CreateViewsHolder(int32_t index) override {
        // Counted before Init, so a holder that fails to initialise and is returned as null counts
        // as well.
        ++made;
        auto h = std::make_unique<Holder>();
        if (!h->Init(Parameters()->itemPrefab.get(), Parameters()->content.get(), index)) return nullptr;
        return h;
    }
    void UpdateViewsHolder(Holder* h) override { bound.push_back(h->ItemIndex); }
};

class RecyclingListTest : public enginetest::EngineTest {
protected:
    static RectTransform* UI(const char* name, Transform* parent, Vector2 size) {
        auto* go = SceneObject::CreateUI(name);
        if (parent) go->transform()->SetParent(parent, false);
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->sizeDelta = size;
        return rt;
    }
    // A 100-high view over rows of `row` height.
    Adapter* Make(float row = 20.0f, float spacing = 0.0f) {
        RectTransform* view = UI("View", nullptr, {100, 100});
        content = UI("Content", view, {100, 0});
        prefab = UI("Row", content, {100, row});
        // The prefab stays hidden under the content; the rows made from it are expected to be
        // active.
        prefab->sceneObject()->SetActive(false);
        scroll = view->sceneObject()->AddComponent<ScrollRect>();
        scroll->content(content);
        scroll->horizontal(false);
        // With no edge limit, a position set by a test is not pulled back.
        scroll->movementType(ScrollRect::MovementType::Unrestricted);
        auto* a = view->sceneObject()->AddComponent<Adapter>();
        // The parameters have to be in place before the frame below, the first one the adapter
        // sees.
        a->_Params = rt::New<RecyclingParams>();
        a->_Params->itemPrefab = Handle<RectTransform>(prefab);
        a->_Params->content = Handle<RectTransform>(content);
        a->_Params->spacing = spacing;
        Frame();
        return a;
    }
    RectTransform* content = nullptr;
    RectTransform* prefab = nullptr;
    ScrollRect* scroll = nullptr;
};

TEST_F(RecyclingListTest, HoldersAreMadeOncePerHolderAndBoundOnEachEntry) {
    Adapter* a = Make();
    SimpleDataList<int> data(a, false);
    data.Reset(std::vector<int>(100, 7));
    // Five rows of 20 fill the view, and row 5 starts exactly at 100; touching the edge counts as
    // shown.
    EXPECT_EQ(a->made, 6);  // rows 0..5 touch the 100-high view
    EXPECT_EQ(a->bound, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    for (auto* h : a->ShownHolders()) {
        EXPECT_EQ(static_cast<Holder*>(h)->collected, 1);
        EXPECT_TRUE(h->root->sceneObject()->activeSelf());
        EXPECT_FLOAT_EQ(h->root->anchoredPosition().y, -20.0f * float(h->ItemIndex));
    }
    EXPECT_FLOAT_EQ(content->sizeDelta().y, 2000.0f);
    a->bound.clear();
    // The view now spans 50 to 150 of the content. Row 1 ends at 40 and is out, row 2 (40 to 60)
    // stays, and row 7 (140 to 160) is the last one in. The two freed holders serve rows 6 and 7,
    // so none is made.
    content->anchoredPosition = Vector2{0, 50};
    Frame();
    EXPECT_EQ(a->bound, (std::vector<int32_t>{6, 7}));  // 0 and 1 left, 6 and 7 entered
    EXPECT_EQ(a->made, 6);
    // A shown row destroyed from outside is made again on the next binding.
    Object::DestroyImmediate(a->ShownHolders()[1]->root->sceneObject());
    a->Refresh();
    EXPECT_EQ(a->ShownHolders().size(), 6u);
    for (auto* h : a->ShownHolders()) EXPECT_TRUE(h->root);
    // Only the holder that lost its root is replaced; the other five are kept.
    EXPECT_EQ(a->made, 7);
}

TEST_F(RecyclingListTest, CountChangesKeepTheScrollVelocityOnlyWhenAsked) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        Adapter* a = Make();
        SimpleDataList<int> data(a, keep);
        data.Reset(std::vector<int>(100, 1));
        // Set after the reset, so that only the Add can clear it.
        scroll->velocity(Vector2{0, 300});
        data.Add(2);
        EXPECT_EQ(a->GetItemsCount(), 101);
        EXPECT_FLOAT_EQ(scroll->velocity().y, keep ? 300.0f : 0.0f);
        data.RemoveAt(500);  // outside: nothing
        data.RemoveAt(-1);
        EXPECT_EQ(data.Count(), 101);
        // The items are 1 and 2, so 0 can only be the default for an index outside the list.
        EXPECT_EQ(data.Get(-1), 0);
    }
}

TEST_F(RecyclingListTest, RowsOfNoSizeAndDamagedSpacingShowWithoutRunningAway) {
    struct Case {
        float row, spacing;
        size_t shown;
    };
    // Rows of no height would all fit in the view at once, so only one is shown. A spacing of -50
    // would make each 20-high row start 30 before the last; it and NaN give the same 6 rows as no
    // spacing.
    const Case cases[] = {
        {0.0f, 0.0f, 1},
        {20.0f, std::numeric_limits<float>::quiet_NaN(), 6},
        {20.0f, -50.0f, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        Adapter* a = Make(c.row, c.spacing);
        // With a million items, a loop that fails to advance past the view would be plain to see.
        a->ResetItems(1000000);
        EXPECT_EQ(a->ShownHolders().size(), c.shown);
        EXPECT_TRUE(std::isfinite(content->sizeDelta().y));
    }
    // No parameters at all: logged, nothing made.
    RectTransform* view = UI("Bare", nullptr, {100, 100});
    auto* bare = view->sceneObject()->AddComponent<Adapter>();
    Frame();
    bare->ResetItems(10);
    EXPECT_EQ(bare->made, 0);
    // One line in total, for the frame and the reset together.
    EXPECT_EQ(Errors("name no content"), 1u);
}

}  // namespace
