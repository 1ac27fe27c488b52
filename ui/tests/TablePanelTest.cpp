// Tabbed panels: which page an opening shows (by index, by type with a
// namespace, the last page or the first), conditions and their fallback,
// per-page arguments, tab clicks, broken page lists, the component form's
// stepped page initialisation, and pages destroyed after the application.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "PanelTestPanels.h"
#include "app/host/ILHelp.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"
#include "ui/widgets/HotTablePanel.h"
#include "ui/widgets/TablePanel.h"

namespace {

using engine::Handle;
using ShowData = BF::TablePanel::ShowData;

// The panels create page instances from type names, so a test never holds one. The instances note
// their calls here instead, in order, and the tests read the sequence or its last entry.
std::vector<std::string> g_calls;
std::map<std::string, bool> g_condition;  // by page letter; missing: true
bool g_throwOnDestroy = false;
bool g_throwOnShow = false;

// A null argument becomes "none", so a show without an argument can be told from one that was
// given a string.
std::string Text(const rt::Object& o) {
    return o.IsNull() ? "none" : o.ToString();
}

// One class per letter: HotPage<'B'> notes itself as "B" and is registered as TPT.PageB. Keys of
// g_condition are therefore the bare letter, while the panel knows the page as PageB.
template <char L>
class HotPage : public rt::Instance {
public:
    static std::string Name() { return std::string(1, L); }
    void Init(Handle<engine::Component>) { g_calls.push_back("Init " + Name()); }
    void Show(rt::Object arg) {
        // Throws before noting, so a failed show leaves no entry in g_calls.
        if (g_throwOnShow) throw std::runtime_error("show broke");
        g_calls.push_back("Show " + Name() + " " + Text(arg));
    }
    void Hide() { g_calls.push_back("Hide " + Name()); }
    bool CheckCondition() {
        auto it = g_condition.find(Name());
        return it == g_condition.end() || it->second;
    }
    void Destroy() {
        if (g_throwOnDestroy) throw std::runtime_error("page broke");
        g_calls.push_back("Destroy " + Name());
    }
};
// The logic behind the hot panel itself. It agrees to each change, so whether a page is shown
// depends on the pages' own conditions in these tests.
class HotTabs : public rt::Instance {
public:
    void Init(Handle<engine::Component>) {}
    void Show(rt::Object) {}
    void Hide() {}
    bool OnPreChange(Handle<engine::Component>) { return true; }
    void OnShowPage(Handle<engine::Component> p) { g_calls.push_back("OnShowPage"); }
    void OnHidePage(Handle<engine::Component> p) { g_calls.push_back("OnHidePage"); }
};

// Binds the methods under string names, since the hot pages are reached through the registered
// type and not through a C++ base class with virtual methods.
template <char L>
void RegPage(rt::ModuleBuilder& m) {
    rt::Class<HotPage<L>>(m, std::string("TPT.Page") + L)
        .Method("Init", &HotPage<L>::Init)
        .Method("Show", &HotPage<L>::Show)
        .Method("Hide", &HotPage<L>::Hide)
        .Method("CheckCondition", &HotPage<L>::CheckCondition)
        .Method("Destroy", &HotPage<L>::Destroy);
}

// The component form: a page whose initialisation takes three steps.
class StepPage : public BF::TablePage {
public:
    void OnShow(rt::Object arg) override { g_calls.push_back("OnShow " + pageType() + " " + Text(arg)); }
    // A coroutine: each co_yield hands control back until the next resume. Step 1 runs on the
    // first resume, step 2 on the second, and the third runs step 3 and ends the routine, so two
    // more resumes are needed after the first.
    rt::Routine OnInit() override {
        g_calls.push_back("step 1 " + pageType());
        co_yield nullptr;
        g_calls.push_back("step 2 " + pageType());
        co_yield nullptr;
        g_calls.push_back("step 3 " + pageType());
    }
};
class CompTabs : public BF::TablePanel {};

const rt::Module& Module() {
    // The static local runs this once per process, although each fixture calls Module(). The
    // module is thus added to the registry a single time, and later tests reuse the same types.
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("TablePanelTests");
        RegPage<'A'>(m);
        RegPage<'B'>(m);
        RegPage<'C'>(m);
        rt::Class<HotTabs>(m, "TPT.Tabs")
            .Method("Init", &HotTabs::Init)
            .Method("Show", &HotTabs::Show)
            .Method("Hide", &HotTabs::Hide)
            .Method("OnPreChange", &HotTabs::OnPreChange)
            .Method("OnShowPage", &HotTabs::OnShowPage)
            .Method("OnHidePage", &HotTabs::OnHidePage);
        engine::ComponentClass<StepPage>(m, "TPT.StepPage").Base<BF::TablePage>();
        engine::ComponentClass<CompTabs>(m, "TPT.CompTabs").Base<BF::TablePanel>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

rt::Ref<zel::CustomizeData> Data(const std::string& type) {
    auto d = rt::New<zel::CustomizeData>();
    d->typeName = type;
    return d;
}

// A page object with a two-state tab under the panel's object.
template <class P>
P* PageObject(engine::SceneObject& panel, const std::string& name) {
    auto* go = engine::SceneObject::CreateUI(name);
    // Page and tab are siblings under the panel, so deactivating a page's object leaves its tab
    // active and clickable.
    go->transform()->SetParent(panel.transform(), false);
    auto* tab = engine::SceneObject::CreateUI(name + "Tab");
    tab->transform()->SetParent(panel.transform(), false);
    auto* sr = tab->AddComponent<BF::StateRoot>();
    // State 0 is the unselected look and state 1 the selected one. The configs stay empty because
    // the tests read only the state index.
    sr->States = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(2);
    for (int i = 0; i < 2; ++i) sr->States.Set(size_t(i), rt::New<BF::SR::StateConfig>());
    P* page = go->AddComponent<P>();
    page->stateRoot = Handle<BF::StateRoot>(sr);
    return page;
}

// Argument i belongs to page i: with {"x", "y", "z"}, page 1 is shown with "y". Without arguments
// d->args is left unset instead of holding an empty array.
rt::Ref<ShowData> Request(std::string page, int32_t index, std::vector<std::string> args = {}) {
    auto d = rt::New<ShowData>();
    d->showPage = std::move(page);
    d->showPageIndex = index;
    if (!args.empty()) {
        d->args = rt::ArrayOf<rt::Object>::New(args.size());
        for (size_t i = 0; i < args.size(); ++i) d->args.Set(i, rt::Object(args[i]));
    }
    return d;
}

class TablePanelTest : public paneltest::PanelTest {
protected:
    TablePanelTest() {
        // The types must be known before a panel opens, because its pages are created from the
        // typeName in their data. The globals outlive a test, so each one starts by resetting
        // them.
        zel::IL::Help::Init(Module().Types());
        g_calls.clear();
        g_condition.clear();
        g_throwOnDestroy = false;
        g_throwOnShow = false;
        ui.Start();
    }
    // A hot tabbed panel with pages A, B, C (and a missing entry after A when asked).
    void AddHotTabs(const std::string& type, bool saveLast = false, bool withHole = false) {
        // Captures by value because the callback fills the panel when it is built, which may be
        // after this function has returned and its parameters are gone.
        ui.AddPanel<BF::HotTablePanel>(type, [=](engine::SceneObject& go, BF::HotTablePanel& p) {
            p.customizeData = Data("TPT.Tabs");
            p.isSaveLastPage = saveLast;
            for (char c : std::string("ABC")) {
                auto* page = PageObject<BF::HotTablePage>(go, std::string("Page") + c);
                page->customizeData = Data(std::string("TPT.Page") + c);
                auto entry = rt::New<BF::HotPageData>();
                entry->Set(page);
                p.PageList.Add(entry);
                // With the hole the list is A, empty, B, C. Once the empty entry at index 1 is
                // removed, B is at 1 and C at 2, as in a list without a hole.
                if (withHole && c == 'A') p.PageList.Add(rt::New<BF::HotPageData>());
            }
        });
    }
    // The default argument is a null object, meaning an opening without a request. The panel then
    // chooses the page by itself.
    BF::HotTablePanel* Open(const std::string& type, rt::Object args = {}) {
        ui.ui->ShowPanel(type, std::move(args), false);
        return ui.Panel<BF::HotTablePanel>(type);
    }
    static std::string Shown(BF::HotTablePanel* p) {
        BF::HotTablePage* page = p ? p->GetShowPage() : nullptr;
        return page ? page->pageType() : "none";
    }
    // One digit per page in list order, so "010" means that only the second tab is selected. It
    // shows both that the right tab is on and that the others are off.
    static std::string Tabs(BF::HotTablePanel* p) {
        std::string s;
        for (size_t i = 0; i < p->GetPageList().Count(); ++i)
            s += std::to_string(p->GetPageList()[i]->Get()->ToggleBtn()->CurrentState());
        return s;
    }
};

TEST_F(TablePanelTest, TheOpeningPicksItsPageByIndexClampedOrByTypeAfterTheLastDot) {
    struct Case {
        const char* name;
        rt::Ref<ShowData> request;
        const char* page;
        const char* tabs;
    };
    // With three pages, index 7 is clamped to 2 and -3 to 0. In the third case the text after the
    // last dot, PageB, decides, and the index 0 beside it does not.
    const Case cases[] = {
        {"index beyond the list", Request("", 7), "PageC", "001"},
        {"negative index", Request("", -3), "PageA", "100"},
        {"type with a namespace", Request("TQ.UI.PageB", 0), "PageB", "010"},
        {"middle index", Request("", 1), "PageB", "010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string type = std::string("Tabs") + c.name;
        AddHotTabs(type);
        BF::HotTablePanel* p = Open(type, rt::Object(c.request));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Shown(p), c.page);
        EXPECT_EQ(Tabs(p), c.tabs);
        EXPECT_EQ(p->CurrentPage(), c.page);
        int active = 0;
        // Counts the page objects that are active. Exactly one means the pages not chosen are
        // really switched off, which the shown page's name alone would not prove.
        for (size_t i = 0; i < p->GetPageList().Count(); ++i)
            active += p->GetPageList()[i]->Get()->sceneObject()->activeSelf();
        EXPECT_EQ(active, 1);
    }
}

TEST_F(TablePanelTest, AHiddenPanelReopensOnItsFirstPageUnlessItSavesTheLast) {
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        const std::string type = save ? "Saving" : "Forgetting";
        AddHotTabs(type, save);
        BF::HotTablePanel* p = Open(type, rt::Object(Request("", 2)));
        EXPECT_EQ(Shown(p), "PageC");
        ui.ui->HidePanel(type, false);
        // Hiding clears the shown page in both cases, so the page seen after reopening was chosen
        // anew. The second opening has no request, which leaves the choice to isSaveLastPage.
        EXPECT_EQ(Shown(p), "none");
        Open(type);
        EXPECT_EQ(Shown(p), save ? "PageC" : "PageA");
    }
}

TEST_F(TablePanelTest, AFailingConditionFallsToTheFirstPageWhoseConditionHolds) {
    AddHotTabs("Tabs");
    // PageB is asked for but refuses. Going through the list from the start, A refuses too and C
    // accepts, so C is shown.
    g_condition = {{"A", false}, {"B", false}, {"C", true}};
    BF::HotTablePanel* p = Open("Tabs", rt::Object(Request("PageB", 0)));
    EXPECT_EQ(Shown(p), "PageC");
    EXPECT_EQ(Tabs(p), "001");
    // When no page accepts, the first one is shown despite its own condition, so the panel is not
    // left without a page.
    g_condition = {{"A", false}, {"B", false}, {"C", false}};
    p->ShowType("PageB", {});
    EXPECT_EQ(Shown(p), "PageA");
    EXPECT_EQ(Tabs(p), "100");
}

TEST_F(TablePanelTest, PagesGetTheirArgumentsUntilTheyAreReleased) {
    AddHotTabs("Tabs");
    BF::HotTablePanel* p = Open("Tabs", rt::Object(Request("", 1, {"x", "y", "z"})));
    EXPECT_EQ(g_calls.back(), "Show B y");
    // An empty argument here does not mean none: page 2 still gets "z", the entry stored for it by
    // the opening request.
    p->ShowType(2, {});
    EXPECT_EQ(g_calls.back(), "Show C z");
    p->ReleaseArg(-1);
    // After the release page 0 gets neither its stored "x" nor the string passed here; its show
    // receives null.
    p->ShowType(0, rt::Object(std::string("ignored")));
    EXPECT_EQ(g_calls.back(), "Show A none");
    // Indices outside: none, and nothing changes.
    const rt::Ref<ShowData> d = Request("", 0, {"x"});
    EXPECT_TRUE(d->GetArg(-1).IsNull());
    EXPECT_TRUE(d->GetArg(1).IsNull());
    d->ReleaseArg(-5);
    d->ReleaseArg(3);
    EXPECT_EQ(Text(d->GetArg()), "x");
    EXPECT_EQ(p->GetToggleByIndex(-1), nullptr);
    EXPECT_EQ(p->GetToggleByIndex(3), nullptr);
    EXPECT_NE(p->GetToggleByIndex(2), nullptr);
}

TEST_F(TablePanelTest, ClickingTheShownTabDoesNothingAndAnotherTabSwitches) {
    AddHotTabs("Tabs");
    BF::HotTablePanel* p = Open("Tabs", rt::Object(Request("", 1)));
    // Drops the notes of the opening, so an empty list proves that the click itself called
    // nothing.
    g_calls.clear();
    p->GetShowPage()->ToggleBtn()->OnButtonClick();
    EXPECT_TRUE(g_calls.empty());
    p->GetPageList()[2]->Get()->ToggleBtn()->OnButtonClick();
    EXPECT_EQ(Shown(p), "PageC");
    EXPECT_EQ(Tabs(p), "001");
    // Searched for instead of compared by position, since the panel's own notes may lie around it.
    // The show of the new page must still be the last call.
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "Hide B"), g_calls.end());
    EXPECT_EQ(g_calls.back(), "Show C none");
}

TEST_F(TablePanelTest, AMissingPageEntryIsRemovedWithItsErrorAndThrowingPagesAreLogged) {
    AddHotTabs("Holey", false, true);
    BF::HotTablePanel* p = Open("Holey");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(log.Errors("Holey Type Page index:1 Null!"), 1u);
    EXPECT_EQ(p->GetPageList().Count(), 3u);
    EXPECT_EQ(Shown(p), "PageA");  // no request and nothing remembered: the first page
    // A page whose show throws is logged and stays shown.
    g_throwOnShow = true;
    // The exception must not leave ShowType. The page was already made current and active, and
    // stays so.
    p->ShowType(2, {});
    g_throwOnShow = false;
    EXPECT_TRUE(log.Contains("show broke"));
    EXPECT_EQ(Shown(p), "PageC");
    EXPECT_TRUE(p->GetShowPage()->sceneObject()->activeSelf());
    // A destroy that throws is logged with the page's name; the instance is still released.
    g_throwOnDestroy = true;
    BF::HotTablePage* b = p->GetPageList()[1]->Get();
    // Destroys only the page component. Its exception has to be caught on the way, or it would end
    // the test here.
    engine::Object::DestroyImmediate(b);
    EXPECT_EQ(log.Errors("tablePage:PageB OnDestroy Error!"), 1u);
    // With the application gone a page's destroy calls nothing.
    g_throwOnDestroy = false;
    g_calls.clear();
    // Fetched before the application goes, so the panel is not needed afterwards to reach the
    // page.
    BF::HotTablePage* c = p->GetPageList()[2]->Get();
    ui.app.reset();
    engine::Object::DestroyImmediate(c);
    EXPECT_TRUE(g_calls.empty());
}

// ---- the component form ------------------------------------------------------

class CompTablePanelTest : public TablePanelTest {
protected:
    // Registers a panel with three pages of one class, told apart by their object names.
    void AddCompTabs(const std::string& type) {
        ui.AddPanel<CompTabs>(type, [](engine::SceneObject& go, CompTabs& p) {
            for (const char* name : {"One", "Two", "Three"}) {
                auto entry = rt::New<BF::PageData>();
                entry->Set(PageObject<StepPage>(go, name));
                p.PageList.Add(entry);
            }
        });
    }
};

TEST_F(CompTablePanelTest, PageSequencesAdvanceOneStepPerFrameAndShowOnlyOnceInited) {
    AddCompTabs("Comp");
    ui.ui->ShowPanel("Comp", rt::Object(Request("Two", 0, {"a", "b", "c"})), false);
    auto* p = ui.Panel<CompTabs>("Comp");
    ASSERT_NE(p, nullptr);
    auto* two = p->Get<StepPage>();
    ASSERT_NE(two, nullptr);
    // Each page's first step ran at initialisation; none is Inited, so none shows yet.
    EXPECT_EQ(
        std::count_if(g_calls.begin(), g_calls.end(), [](auto& s) { return s.rfind("step 1", 0) == 0; }), 3);
    EXPECT_EQ(two->state, BF::TablePage::State::Initing);
    // One frame resumes the routine of each page once. They run in list order, so the last note
    // comes from Three.
    Step();
    EXPECT_EQ(g_calls.back(), "step 2 Three");
    EXPECT_EQ(two->state, BF::TablePage::State::Initing);
    Step();
    EXPECT_EQ(g_calls.back(), "step 3 Three");
    EXPECT_EQ(two->state, BF::TablePage::State::Inited);
    // The routines are dropped once finished; a later frame has nothing left to resume.
    EXPECT_EQ(p->InitsRunning(), 0u);
    g_calls.clear();
    p->Show(std::string("Two"), rt::Object());
    // The whole list is compared: only Two is shown, no initialisation step runs again, and the
    // null argument is replaced by "b", stored for index 1.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"OnShow Two b"}));
    EXPECT_EQ(p->GetPageList()[1]->Get()->state, BF::TablePage::State::Showed);
    // No page of the requested type: every page hidden, nothing shown.
    p->Show(std::string("Four"), rt::Object());
    for (size_t i = 0; i < p->GetPageList().Count(); ++i) {
        BF::TablePage* page = p->GetPageList()[i]->Get();
        EXPECT_FALSE(page->sceneObject()->activeSelf()) << i;
        EXPECT_EQ(page->ToggleBtn()->CurrentState(), 0) << i;
    }
    // The panel also forgets its current page, so it does not keep pointing at Two, which is now
    // hidden.
    EXPECT_EQ(p->Current, nullptr);
}

}  // namespace
