// Hot lists: the order of the calls by name on a hot list and its items,
// silent tries and logged calls for missing methods, no call without stored
// data, hot methods that throw, and the recycling hot list's holders.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ListViewFixture.h"
#include "app/host/ILHelp.h"
#include "ui/widgets/CycloListView.h"
#include "ui/widgets/HotListView.h"

namespace listtest {
namespace {

using engine::Handle;

// Shared by all hot classes below, so the order of calls between a list and its rows can be
// checked in one sequence. The fixture empties it before each test.
std::vector<std::string> g_calls;

class HotList : public rt::Instance {
public:
    void Start() { g_calls.push_back("Start"); }
    void Instantiate(Handle<engine::Component> item) { g_calls.push_back("Instantiate"); }
    // Logs the config of the selected row, which shows that the right item arrived. "?" marks an
    // item that is not a HotListItem.
    void SelectItem(Handle<engine::Component> item) {
        auto* row = dynamic_cast<BF::HotListItem*>(item.get());
        g_calls.push_back("SelectItem " + (row ? row->config().ToString() : std::string("?")));
    }
};
class HotRow : public rt::Instance {
public:
    // Static because the rows are created and bound while the list is being built, before a test
    // could reach a single row object to set a flag on it.
    static inline bool throwing = false;
    void UpdateData(rt::Object config) {
        // Throws before logging, so a failed bind leaves no entry in g_calls.
        if (throwing) throw std::runtime_error("row broke");
        g_calls.push_back("UpdateData " + config.ToString());
    }
    // Deliberately not logged, which keeps the expected sequences to making and binding. The type
    // has no "OnDisable" or "OnDestroy", so those names are missing for every row.
    void OnEnable() {}
    void Ping() { g_calls.push_back("Ping"); }
};
// Registered without methods: an instance is created, yet every call by name misses. This differs
// from having no data, where there is no instance to call at all.
class Bare : public rt::Instance {};
class CycloList : public rt::Instance {
public:
    void Awake() { g_calls.push_back("Awake"); }
    void Start() { g_calls.push_back("Start"); }
};
class CycloRow : public rt::Instance {
public:
    // Checks the type of the argument: a row must get the list's hot instance, not the list
    // component.
    void Init(rt::Object list) { g_calls.push_back(list.Is<rt::Ref<CycloList>>() ? "Init list" : "Init ?"); }
    void UpdateData(rt::Object config) { g_calls.push_back("UpdateData " + config.ToString()); }
};

// Registers the types once for the whole process. The static keeps the fixture, which runs this
// for every test, from adding the same module twice.
const rt::Module& HotModule() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("HotListTests");
        rt::Class<HotList>(m, "LVT.HotList")
            .Method("Start", &HotList::Start)
            .Method("Instantiate", &HotList::Instantiate)
            .Method("SelectItem", &HotList::SelectItem);
        rt::Class<HotRow>(m, "LVT.HotRow")
            .Method("UpdateData", &HotRow::UpdateData)
            .Method("OnEnable", &HotRow::OnEnable)
            .Method("Ping", &HotRow::Ping);
        rt::Class<Bare>(m, "LVT.Bare");
        rt::Class<CycloList>(m, "LVT.CycloList")
            .Method("Awake", &CycloList::Awake)
            .Method("Start", &CycloList::Start);
        rt::Class<CycloRow>(m, "LVT.CycloRow")
            .Method("Init", &CycloRow::Init)
            .Method("UpdateData", &CycloRow::UpdateData);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

// A null type gives no data object at all, which is how the tests build lists and rows without a
// hot object.
rt::Ref<zel::CustomizeData> Data(const char* type) {
    if (!type) return nullptr;
    auto d = rt::New<zel::CustomizeData>();
    d->typeName = type;
    return d;
}

class HotListTest : public ListTest {
protected:
    // The types must be known before any list is built, since creating a list looks them up by
    // name. Log and flag are static and would otherwise carry over from the test before.
    HotListTest() {
        zel::IL::Help::Init(HotModule().Types());
        g_calls.clear();
        HotRow::throwing = false;
    }
    // Resets the flag even when a failed ASSERT leaves a test early.
    ~HotListTest() override { HotRow::throwing = false; }

    // A hot list of `n` items whose data names `listType`, rows `rowType`.
    BF::HotListView* Hot(const char* listType, const char* rowType, int n = 3) {
        return Make<BF::HotListView, BF::HotListItem>(
            [&](BF::HotListView& l) {
                l.customizeData = Data(listType);
                auto* row = static_cast<BF::HotListItem*>(l.defaultItem.get());
                row->customizeData = Data(rowType);
                // The switcher is what a test clicks through SSR(); the click comes back to the
                // list's hot object as "SelectItem".
                row->selectSR = Handle<BF::StateRoot>(Switcher(row->sceneObject()));
                l.SetDataSource(Numbers(n));
            },
            false, {300, 120});
    }
    // Counts error entries whose text contains the name. This is a plain substring match, so a
    // name that is part of a longer one would be counted there as well.
    size_t Missing(const char* method) const {
        size_t n = 0;
        for (auto& e : log.entries())
            if (e.level == engine::LogType::Error && e.text.find(method) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(HotListTest, CallsReachTheHotListAndItsItemsInTheirOrder) {
    BF::HotListView* list = Hot("LVT.HotList", "LVT.HotRow");
    // Three rows fit: each is made (Instantiate) and bound (UpdateData); then the list's Start.
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"Instantiate", "UpdateData item0", "Instantiate", "UpdateData item1",
                                        "Instantiate", "UpdateData item2", "Start"}));
    g_calls.clear();
    // Index 1 is the second visible row, bound to "item1". Nothing but the selection may be
    // called.
    list->GetShown()[1]->SSR()->OnButtonClick();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"SelectItem item1"}));
    EXPECT_EQ(log.Errors(), 0u);  // the rows' missing "OnDisable" and "OnDestroy" are tries
    // Each row has an instance of its own; OnFunction calls by name.
    std::vector<BF::HotListItem*> rows = list->GetShown();
    // Separate addresses mean the rows do not share one hot object, even though their data names
    // the same type.
    EXPECT_NE(rows[0]->instance().RawAddress(), rows[1]->instance().RawAddress());
    g_calls.clear();
    rows[0]->OnFunction("Ping");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Ping"}));
    rows[0]->OnFunction("Pong");
    EXPECT_EQ(Missing("Pong"), 1u);
}

TEST_F(HotListTest, TheHotTileViewLaysOutTilesAndCallsLikeTheList) {
    auto* tiles = Make<BF::HotTileView, BF::HotListItem>(
        [&](BF::HotTileView& l) {
            l.customizeData = Data("LVT.HotList");
            static_cast<BF::HotListItem*>(l.defaultItem.get())->customizeData = Data("LVT.HotRow");
            l.SetDataSource(Numbers(20));
        },
        false, {300, 120}, false, {100, 50});
    EXPECT_EQ(tiles->listType, engine::VirtualListViewBase::ListType::TileFixed);
    EXPECT_EQ(tiles->GetShown().size(), 9u);  // three lines of three touch the 120-high view
    // Tiles of 100 by 50 go three to a line in a width of 300, and 120 / 50 = 2.4 makes a third
    // line partly visible. Nine tiles with two calls each, plus the list's Start, make 19.
    ASSERT_EQ(g_calls.size(), 19u);
    EXPECT_EQ(g_calls.front(), "Instantiate");
    EXPECT_EQ(g_calls[1], "UpdateData item0");
    EXPECT_EQ(g_calls.back(), "Start");
}

// Start and Instantiate are missed on the list, once and once per row; UpdateData is missed once
// on each of the three rows. OnEnable is only tried, so its absence leaves no error.
TEST_F(HotListTest, MissingCallsAreLoggedTriesAreSilentAndNothingHappensWithoutData) {
    Hot("LVT.Bare", "LVT.Bare");
    EXPECT_EQ(Missing("Start"), 1u);
    EXPECT_EQ(Missing("Instantiate"), 3u);
    EXPECT_EQ(Missing("UpdateData"), 3u);
    EXPECT_EQ(Missing("OnEnable"), 0u);

    // A fresh capture, because the first list has already logged its missing methods.
    testsupport::LogCapture quiet;
    BF::HotListView* none = Hot(nullptr, nullptr);
    EXPECT_EQ(quiet.count(), 0u);
    EXPECT_EQ(none->refType(), nullptr);
    EXPECT_EQ(none->GetShown()[0]->refType(), nullptr);
    EXPECT_TRUE(none->GetShown()[0]->instance().IsNull());
}

// Five items, of which three fit. Each failing bind is logged and must not keep the following rows
// from being made.
TEST_F(HotListTest, AHotMethodThatThrowsIsLoggedAndTheListGoesOn) {
    HotRow::throwing = true;
    BF::HotListView* list = Hot("LVT.HotList", "LVT.HotRow", 5);
    EXPECT_EQ(list->GetShown().size(), 3u);
    EXPECT_GE(log.Errors("UpdateData"), 3u);
    HotRow::throwing = false;
    g_calls.clear();
    // Binds the three visible rows again. With throwing off each one logs its call, so a row whose
    // first bind failed can still be used.
    list->SetScrollUpdate();
    EXPECT_EQ(g_calls.size(), 3u);
}

// The recycling hot list: 4 rows of 50 in a 200 viewport.
class CycloTest : public HotListTest {
protected:
    // Builds the list by hand, with the template row placed inside the content. Null for `rowType`
    // gives rows without hot data; the list always has its own.
    BF::CycloListView* Cyclo(const char* rowType, int n) {
        engine::RectTransform* root = UI("Cyclo", nullptr, {300, 200});
        // Kept inactive while the components are wired, so that Awake first runs at the activation
        // below, when _Params and the hot data are complete.
        root->sceneObject()->SetActive(false);
        content = UI("Content", root, {300, 0});
        engine::RectTransform* row = UI("Row", content, {300, 50});
        auto* item = row->sceneObject()->AddComponent<BF::CycloListItem>();
        item->customizeData = Data(rowType);
        scroll = root->sceneObject()->AddComponent<engine::ScrollRect>();
        scroll->content(content);
        scroll->horizontal(false);
        scroll->movementType(engine::ScrollRect::MovementType::Unrestricted);
        scroll->inertia(false);
        auto* list = root->sceneObject()->AddComponent<BF::CycloListView>();
        list->customizeData = Data("LVT.CycloList");
        list->_Params = rt::New<BF::CycloParams>();
        list->_Params->itemPrefab = Handle<engine::RectTransform>(row);
        list->_Params->content = Handle<engine::RectTransform>(content);
        root->sceneObject()->SetActive(true);
        template_ = row;
        std::vector<rt::Object> items = Numbers(n);
        // The data is set after Awake but before the first frame. Frame() then runs the start in
        // which the rows appear.
        list->Data().Reset(items);
        Frame();
        return list;
    }
    engine::RectTransform* template_ = nullptr;
};

TEST_F(CycloTest, HoldersAreMadeOnceAndBoundOnEveryEntryWithTheListsInstance) {
    BF::CycloListView* list = Cyclo("LVT.CycloRow", 20);
    EXPECT_FALSE(template_->sceneObject()->activeSelf());
    EXPECT_TRUE(list->Data().keepVelocityOnCountChange());
    // Awake, then (the data set before the first frame) nothing is shown until Start.
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(g_calls.front(), "Awake");
    std::vector<std::string> expected = {"Awake"};
    // Four rows of 50 fill the 200 viewport, and the list makes one more, so items 0 to 4 are
    // bound before Start is called. Each holder gets Init once, ahead of its first UpdateData.
    for (int i = 0; i < 5; ++i) {
        expected.push_back("Init list");
        expected.push_back("UpdateData item" + std::to_string(i));
    }
    expected.push_back("Start");
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(list->HolderCount(), 5u);
    for (engine::ItemViewsHolder* h : list->ShownHolders()) {
        auto* holder = static_cast<BF::CycloItemViewsHolder*>(h);
        ASSERT_NE(holder->item(), nullptr);
        EXPECT_TRUE(holder->item()->isInit);
        // The item points back to its holder; the two must agree, because holders are reused for
        // other items.
        EXPECT_EQ(holder->item()->holder, holder);
        EXPECT_EQ(holder->item()->config().ToString(), "item" + std::to_string(h->ItemIndex));
    }
    // Scrolling by one row binds the one row that enters; no holder is made.
    g_calls.clear();
    // At offset 60 the view covers 60 to 260. Row 0 ends at 50 and has left, while item 5 starts
    // at 250 and enters, taking over a free holder.
    ScrollTo(60);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"UpdateData item5"}));
    EXPECT_EQ(list->HolderCount(), 5u);
    // The count shrinks under the view: the content comes back, every holder in range is bound
    // again, none out of range.
    g_calls.clear();
    // Two rows are only 100 high, less than the viewport, so the scrolled position no longer fits
    // the content. Both remaining items must be bound to the new data.
    list->Data().Reset(Numbers(2));
    EXPECT_EQ(list->ShownHolders().size(), 2u);
    for (engine::ItemViewsHolder* h : list->ShownHolders()) EXPECT_LT(h->ItemIndex, 2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"UpdateData item0", "UpdateData item1"}));
}

TEST_F(CycloTest, ATemplateWithoutAnItemOrHotInstanceIsLogged) {
    // The rows have an item component but no hot data: this is logged, yet all three are still
    // shown.
    BF::CycloListView* list = Cyclo(nullptr, 3);
    EXPECT_GE(log.Errors("hosts no hot instance"), 1u);
    EXPECT_EQ(list->ShownHolders().size(), 3u);
    reports.clear();
    template_->sceneObject()->GetComponent<BF::CycloListItem>()->enabled(false);
    engine::Object::DestroyImmediate(template_->sceneObject()->GetComponent<BF::CycloListItem>());
    // Three holders exist and 30 items need more, so new ones have to be made from the template,
    // which has lost its item component by now.
    list->Data().Reset(Numbers(30));
    EXPECT_GE(log.Errors("has no CycloListItem"), 1u);
}

}  // namespace
}  // namespace listtest
