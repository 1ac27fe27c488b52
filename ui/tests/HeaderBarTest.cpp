// The header and bottom bars: the part state machine with and without an
// animator set, matching parts to a panel's entries, the bars' camera and
// sorting next to the panel, Escape through the parts, and hot header parts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PanelTestPanels.h"
#include "anim/AnimatorSet.h"
#include "app/host/ILHelp.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/canvas/Canvas.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/panels/HeaderPart.h"
#include "ui/panels/UIHotHeadPart.h"
#include "ui/panels/UIPanelBottom.h"
#include "ui/panels/UIPanelHeader.h"
#include "ui/states/StateRoot.h"

namespace {

using paneltest::Calls;
using zel::Animator::AnimatorSet;

// Every hook appends "type.hook" to the shared Calls() list, with ":partName" added where the hook
// receives an entry. One list for all parts lets a test compare the order of hooks across parts as
// well as their number.
class RecordingPart : public BF::HeaderPart {
public:
    // Answer given by OnEscapeKey. The call is logged whatever the answer, so a test can tell a
    // part that was asked and declined from one that was not asked.
    bool escape = false;
    void OnInit() override { Calls().push_back(type + ".OnInit"); }
    bool OnEscapeKey() override {
        Calls().push_back(type + ".OnEscapeKey");
        return escape;
    }
    void OnRefresh(Header& e) override { Calls().push_back(type + ".OnRefresh:" + e.partName); }
    void OnShow(Header& e) override { Calls().push_back(type + ".OnShow:" + e.partName); }

protected:
    // Takes no entry, so its log text has no ':' part. The table test below depends on this when
    // it cuts out the hook name.
    void OnHide() override { Calls().push_back(type + ".OnHide"); }
};

// Builds a header entry for the part whose type equals `part`. isNeedRefresh keeps its default
// here; the bar test sets it by hand when it wants a refresh.
rt::Ref<BF::PanelHeaderEntry> Entry(const std::string& part, bool active = true) {
    auto e = rt::New<BF::PanelHeaderEntry>();
    e->partName = part;
    e->isActive = active;
    return e;
}

// Holds both bars and their canvases through handles, because some tests destroy a bar or a part
// and a raw pointer would dangle afterwards. Opening a panel does not hand it to the bars yet: the
// tests call Step() for that.
class HeaderBars : public paneltest::PanelTest {
protected:
    // A header bar with parts "gold", "back" and "gem" ("gem" with an
    // animator set) and a bottom bar with a three-state switcher.
    void SetUp() override {
        engine::SceneObject* h = engine::SceneObject::CreateUI("Header");
        h->transform()->SetParent(ui.root->transform(), false);
        headCanvas = h->AddComponent<engine::Canvas>();
        header = h->AddComponent<BF::UIPanelHeader>();
        header->canvas = headCanvas;
        for (const char* name : {"gold", "back", "gem"}) {
            engine::SceneObject* p = engine::SceneObject::CreateUI(name);
            p->transform()->SetParent(h->transform(), false);
            // Only "gem" carries an animator set, which gives the tests one part that animates and
            // two that change state at once. The fixture does not assign part->animatorSet itself;
            // the tests rely on the part picking the set up from its own object.
            if (std::string(name) == "gem") {
                AnimatorSet* set = p->AddComponent<AnimatorSet>();
                set->stateByEnable = 0;
            }
            RecordingPart* part = p->AddComponent<RecordingPart>();
            // The type is the key that entries and FindPart() are matched against, and the prefix
            // of the logged calls. It has to be set before ui.Start(), so that OnInit is logged
            // under the right name.
            part->type = name;
            parts.push_back(part);
        }
        engine::SceneObject* b = engine::SceneObject::CreateUI("Bottom");
        b->transform()->SetParent(ui.root->transform(), false);
        bottomCanvas = b->AddComponent<engine::Canvas>();
        bottom = b->AddComponent<BF::UIPanelBottom>();
        bottom->canvas = bottomCanvas;
        BF::StateRoot* states = b->AddComponent<BF::StateRoot>();
        // Three configs make 0 to 2 the usable states; the bottom bar test asks for 2, the last of
        // them.
        states->States = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(3);
        for (size_t i = 0; i < 3; ++i) states->States[i] = rt::New<BF::SR::StateConfig>();
        bottom->stateRoot = states;
        // The manager must know both bars before ui.Start(), since the tests expect them
        // initialised and inactive without any further call.
        ui.ui->mPanelHeader = header.get();
        ui.ui->mPanelBottom = bottom.get();
        ui.Start();
    }
    // Registers a panel under `type` with the given header entries and shows it without arguments.
    // The bars have not taken it over on return: the tests clear Calls() after Open() and still
    // see the OnShow calls arrive during the next Step().
    paneltest::TestPanel* Open(const std::string& type, std::vector<rt::Ref<BF::PanelHeaderEntry>> entries,
                               int32_t bottomState = -1) {
        // The setup captures the parameters by reference, so it may only run while Open() is still
        // executing. Both AddPanel() and ShowPanel() are called before the function returns.
        ui.AddPanel<paneltest::TestPanel>(type, [&](engine::SceneObject&, paneltest::TestPanel& p) {
            p.headers = rt::ListOf<rt::Ref<BF::PanelHeaderEntry>>::New();
            for (auto& e : entries) p.headers.Add(e);
            p.showBottomState = bottomState;
        });
        ui.ui->ShowPanel(type, rt::Object(), false);
        return ui.Panel<paneltest::TestPanel>(type);
    }
    // Gives null when the bar has no part of that name, and also when the part found is not a
    // RecordingPart.
    RecordingPart* Part(const char* name) { return dynamic_cast<RecordingPart*>(header->FindPart(name)); }
    // Local Z tells whether a part is in place or moved away: Show() puts it at 0, and hiding ends
    // at -10000.
    static float Z(BF::HeaderPart* p) { return p->transform()->localPosition().z; }

    engine::Handle<BF::UIPanelHeader> header;
    engine::Handle<BF::UIPanelBottom> bottom;
    engine::Handle<engine::Canvas> headCanvas, bottomCanvas;
    std::vector<engine::Handle<RecordingPart>> parts;
};

// What the part asked of its animator set during one operation.
struct SetProbe {
    // Brings the set to a known starting point: playingState 0 and timer 0.5. Call() later reads
    // what the operation changed from there, so the probe has to be created right before the
    // operation. A null set is allowed and makes Call() return an empty string.
    explicit SetProbe(AnimatorSet* s) : set(s) {
        if (!set) return;
        set->playingState = 0;
        set->timer = 0.5f;
        set->onBeginAction.AddListener([this] { begun = true; });
    }
    // Names the call from its traces. A begin event wins over playingState, so the order of the
    // checks matters. State 1 without that event means NowToEnd. State 2 is split by the timer:
    // still 0.5 means NowToStart, any other value means ReversePlay.
    std::string Call() const {
        if (!set) return "";
        if (begun) return "BeginPlay";
        if (set->playingState == 1) return "NowToEnd";
        // Comparing floats with == is exact here, because 0.5 has an exact binary form and an
        // untouched timer still holds the very value that was stored.
        if (set->playingState == 2) return set->timer == 0.5f ? "NowToStart" : "ReversePlay";
        return "";
    }
    AnimatorSet* set;
    bool begun = false;
};

// Each row puts a part straight into a state, runs one operation and checks the new state, the
// call on the set, the Z position, the hook and the logged error. Active flag, state and position
// are set again for every row, so a row does not continue from the result of the one before it.
TEST_F(HeaderBars, PartStatesFollowTheTableWithAndWithoutAnAnimatorSet) {
    enum Op { Show, Hide, AnimEnd, Release };
    // One row of the table. Rows with `from` 9 use a state the machine does not know: the state
    // must then stay as it is, and where `error` is given exactly that one error is logged.
    struct Case {
        Op op;
        int32_t from;
        bool withSet;
        int32_t to;
        const char* setCall;
        float z;           // 5: untouched
        const char* hook;  // what the part ran ("" none)
        const char* error;
    };
    // The braces belong to the expected text: these two messages carry "{type}" literally, while
    // the message for Hide further down contains the part's real name.
    const char* showErr = "BF.HeaderPart {type} OnAnimPlayEnd Show error!";
    const char* endErr = "BF.HeaderPart {type} OnAnimPlayEnd state error!";
    // Example: {Show, 3, true, 1, "NowToEnd", 0, "OnRefresh"} shows "gem" while it is still
    // hiding. It returns to state 1, its set is sent to the end, Z goes from 5 to 0, and the part
    // gets OnRefresh. OnShow is expected only from state 0, that is, for a part not shown since
    // its last Release.
    const Case cases[] = {
        {Show, 0, false, 2, "", 0, "OnShow", nullptr},
        {Show, 0, true, 1, "BeginPlay", 0, "OnShow", nullptr},
        {Show, 1, true, 1, "", 0, "OnRefresh", nullptr},
        {Show, 2, false, 2, "", 0, "OnRefresh", nullptr},
        {Show, 3, true, 1, "NowToEnd", 0, "OnRefresh", nullptr},
        {Show, 4, false, 2, "", 0, "OnRefresh", nullptr},
        {Show, 4, true, 1, "BeginPlay", 0, "OnRefresh", nullptr},
        {Show, 9, false, 9, "", 0, "", showErr},
        {Hide, 0, true, 0, "", 5, "", nullptr},
        {Hide, 1, true, 3, "NowToStart", 5, "", nullptr},
        {Hide, 2, true, 3, "ReversePlay", 5, "", nullptr},
        // Without a set a shown part only moves away and stays in state 2.
        {Hide, 2, false, 2, "", -10000, "", nullptr},
        {Hide, 3, true, 3, "", 5, "", nullptr},
        {Hide, 4, false, 4, "", 5, "", nullptr},
        {Hide, 9, false, 9, "", 5, "", "BF.HeaderPart gold Hide state error!"},
        {AnimEnd, 1, true, 2, "", 5, "", nullptr},
        {AnimEnd, 3, true, 4, "", -10000, "", nullptr},
        {AnimEnd, 2, true, 2, "", 5, "", endErr},
        {AnimEnd, 0, false, 0, "", 5, "", endErr},
        {Release, 2, true, 0, "", 5, "OnHide", nullptr},
        {Release, 4, false, 0, "", 5, "OnHide", nullptr},
    };
    for (const Case& c : cases) {
        // The operation prints as its enum number: 0 Show, 1 Hide, 2 AnimEnd, 3 Release. A failure
        // under "op 1 from 2 set" is therefore Hide from state 2 on "gem".
        SCOPED_TRACE("op " + std::to_string(c.op) + " from " + std::to_string(c.from) +
                     (c.withSet ? " set" : ""));
        RecordingPart* part = c.withSet ? Part("gem") : Part("gold");
        ASSERT_NE(part, nullptr);
        // State 0 goes with an inactive object, every other state with an active one. The state is
        // written after the activation, so nothing the activation triggers can replace the row's
        // starting state.
        part->sceneObject()->SetActive(c.from != 0);
        part->state = c.from;
        // 5 is a marker that neither showing (0) nor moving away (-10000) writes, so finding it
        // afterwards proves the operation left the position alone.
        part->transform()->localPosition({0, 0, 5});
        Calls().clear();
        // The log keeps growing over the rows, so errors are compared as differences. Total and
        // matching count must both rise by one, which rules out a second, unexpected error next to
        // the expected one.
        const size_t errors = log.Errors();
        const size_t named = c.error ? log.Errors(c.error) : 0;
        // Created after the preparation, so whatever activating the object did to the set is
        // overwritten before the operation runs.
        SetProbe probe(part->animatorSet.get());
        auto entry = Entry(part->type);
        switch (c.op) {
            case Show:
                part->Show(*entry);
                break;
            case Hide:
                part->Hide();
                break;
            // Raising the event instead of calling the method also proves that the part listens to
            // its set. Without a set there is no event, and the method is called directly.
            case AnimEnd:
                // Through the set's finish event when there is one.
                if (AnimatorSet* s = part->animatorSet.get())
                    s->onFinishAction.Invoke();
                else
                    part->OnAnimPlayEnd();
                break;
            case Release:
                part->Release();
                break;
        }
        EXPECT_EQ(part->state, c.to);
        EXPECT_EQ(probe.Call(), c.setCall);
        EXPECT_FLOAT_EQ(Z(part), c.z);
        std::vector<std::string> hooks;
        // The hook name is the text between '.' and ':'. In "gold.OnShow:gold" these are at 4 and
        // 11, so 11 - 4 - 1 = 6 characters give "OnShow". "gold.OnHide" has no ':'; find() then
        // returns npos, the count becomes huge, and substr() stops at the end of the string.
        for (auto& call : Calls())
            if (call.find("OnShow") != std::string::npos || call.find("OnRefresh") != std::string::npos ||
                call.find("OnHide") != std::string::npos)
                hooks.push_back(call.substr(call.find('.') + 1, call.find(':') - call.find('.') - 1));
        EXPECT_EQ(hooks, std::string(c.hook).empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.hook});
        if (c.error) {
            EXPECT_EQ(log.Errors(c.error), named + 1);
            EXPECT_EQ(log.Errors(), errors + 1);
        } else {
            EXPECT_EQ(log.Errors(), errors);
        }
        // Only this case checks activation, because in the other Show rows the object was already
        // active before the call.
        if (c.op == Show && c.from == 0) {
            EXPECT_TRUE(part->sceneObject()->activeSelf());
        }
        if (c.op == Release) {
            EXPECT_FALSE(part->sceneObject()->activeSelf());
        }
    }
}

TEST_F(HeaderBars, TheBarMatchesPartsByNameAndStaysNextToThePanel) {
    // Init collected the inactive parts too and ran their OnInit.
    EXPECT_EQ(header->headerPart.size(), 3u);
    // State 1 goes with an inactive bar. State 0 means active, which covers both a bar that serves
    // a panel and one that was hidden but not yet ended, as checked further down.
    EXPECT_EQ(header->state(), 1);
    EXPECT_FALSE(header->sceneObject()->activeSelf());
    EXPECT_FALSE(Part("gem")->sceneObject()->activeSelf());

    // "coin" names no part and is ignored; "gem" is not named and hides;
    // an inactive entry hides its part.
    auto* shop = Open("UIShop", {Entry("coin"), Entry("gold"), Entry("back", false)});
    ASSERT_NE(shop, nullptr);
    // Cleared between opening and stepping, so the list holds just what the bar does when it takes
    // the panel over.
    Calls().clear();
    Step();
    EXPECT_EQ(header->state(), 0);
    EXPECT_EQ(header->panel_type(), "UIShop");
    EXPECT_EQ(Part("gold")->state, 2);
    // "back" and "gem" were in state 0 already, and Hide from state 0 changes nothing, so neither
    // of them logs a call.
    EXPECT_EQ(Part("back")->state, 0);
    EXPECT_EQ(Part("gem")->state, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"gold.OnShow:gold"}));

    // On the panel's camera, one sorting order above its head root.
    shop->canvas()->sortingOrder(7);
    header->Show(*shop);
    EXPECT_EQ(headCanvas->sortingOrder(), 8);
    EXPECT_EQ(headCanvas->worldCamera(), shop->canvas()->worldCamera());
    // Without this check the comparison above would also pass with two null cameras.
    ASSERT_NE(headCanvas->worldCamera(), nullptr);
    auto* r = dynamic_cast<engine::RectTransform*>(header->transform());
    EXPECT_EQ(r->anchorMax(), (engine::Vector2{1, 1}));

    // The same panel again through the rule replays nothing.
    Calls().clear();
    Step();
    Step();
    EXPECT_TRUE(Calls().empty());
    // Only entries marked for a refresh, once the panel asks for it.
    shop->headers[1]->isNeedRefresh = true;
    shop->needRefreshHeader = true;
    Step();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"gold.OnRefresh:gold"}));

    // Hide: every part hides, the bar stays active in state 0 serving none.
    header->Hide();
    EXPECT_EQ(header->state(), 0);
    EXPECT_TRUE(header->panel_type().empty());
    EXPECT_TRUE(header->sceneObject()->activeSelf());
    // "gold" has no animator set, so hiding only moves it away and its state stays 2.
    EXPECT_FLOAT_EQ(Z(Part("gold")), -10000.0f);
    // Shown again: the part without animator is back at Z 0 and refreshes.
    Calls().clear();
    header->Show(*shop);
    EXPECT_FLOAT_EQ(Z(Part("gold")), 0.0f);
    // OnRefresh and not OnShow, because the state never left 2 while the part was away.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"gold.OnRefresh:gold"}));
    EXPECT_TRUE(header->isLinkPanel("UIShop"));
    EXPECT_EQ(header->currentPanel(), shop);

    // Ends the hiding that Hide() began: the bar goes to state 1 and its parts are released back
    // to state 0.
    header->OnHideEnd();
    EXPECT_EQ(header->state(), 1);
    // A bar that serves no panel has an empty panel type; the empty name must still not count as
    // linked.
    EXPECT_FALSE(header->isLinkPanel(""));
    EXPECT_EQ(Part("gold")->state, 0);
    header->Restore();
    EXPECT_FALSE(header->sceneObject()->activeSelf());
}

// The bar asks only parts in state 2, in the order of its array, and stops at the first one that
// answers true. "gold" declines so that the key travels on.
TEST_F(HeaderBars, EscapeReachesShownPartsInArrayOrder) {
    Open("UIShop", {Entry("gold"), Entry("back"), Entry("gem")});
    Step();
    Part("gold")->escape = false;
    Part("back")->escape = true;
    Part("gem")->escape = true;
    // "gem" (with a set) is still opening: not asked. A part hidden without
    // animator stays in state 2 and still takes the key.
    Part("back")->Hide();
    EXPECT_EQ(Part("back")->state, 2);
    EXPECT_EQ(Part("gem")->state, 1);
    Calls().clear();
    EXPECT_TRUE(header->OnEscapeKey());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"gold.OnEscapeKey", "back.OnEscapeKey"}));
    Part("back")->escape = false;
    Calls().clear();
    // "gem" would answer true, so a false result shows that it was not asked while still in state
    // 1.
    EXPECT_FALSE(header->OnEscapeKey());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"gold.OnEscapeKey", "back.OnEscapeKey"}));
}

// The counterpart of the header: the panel chooses a switcher state instead of listing parts, and
// the bar sorts one below the panel's canvas instead of one above.
TEST_F(HeaderBars, BottomBarTakesTheStateAndSitsBelowTheBottomRoot) {
    EXPECT_EQ(bottom->state(), 1);
    EXPECT_FALSE(bottom->sceneObject()->activeSelf());
    auto* bag = Open("UIBag", {}, 2);
    Step();
    EXPECT_EQ(bottom->state(), 0);
    EXPECT_EQ(bottom->panel_type(), "UIBag");
    EXPECT_EQ(bottom->stateRoot->CurrentState(), 2);
    bag->canvas()->sortingOrder(7);
    // As with the header, a direct Show() picks up the changed order: 7 - 1 = 6.
    bottom->Show(*bag);
    EXPECT_EQ(bottomCanvas->sortingOrder(), 6);
    EXPECT_EQ(bottomCanvas->worldCamera(), bag->canvas()->worldCamera());
    EXPECT_TRUE(bottom->isLinkPanel("UIBag"));

    ui.ui->HidePanel("UIBag", false);
    // The manager releases the bar during the step after the panel was hidden. Unlike the header
    // after a plain Hide(), the bar is then back in state 1 and inactive.
    Step();
    EXPECT_EQ(bottom->state(), 1);
    EXPECT_TRUE(bottom->panel_type().empty());
    EXPECT_FALSE(bottom->sceneObject()->activeSelf());
    EXPECT_FALSE(bottom->isLinkPanel("UIBag"));

    // Destroyed while the application runs: reported.
    engine::Object::DestroyImmediate(bottom->sceneObject());
    EXPECT_EQ(log.Errors("UIPanelBottom OnDestroy!!!"), 1u);
    Step();  // the manager copes with the bar gone
}

// "gem" is destroyed in state 1, before its animation could finish. Hide() and OnHideEnd() then
// run with one of the parts collected at the start gone, and must still release "gold".
TEST_F(HeaderBars, PartsDestroyedMidAnimationLeaveTheBarWorking) {
    Open("UIShop", {Entry("gold"), Entry("gem")});
    Step();
    ASSERT_EQ(Part("gem")->state, 1);
    engine::Object::DestroyImmediate(Part("gem")->sceneObject());
    header->Hide();
    header->OnHideEnd();
    EXPECT_EQ(Part("gold")->state, 0);
    // A lookup for the destroyed part must give null and not a pointer to the dead object.
    EXPECT_EQ(header->FindPart("gem"), nullptr);
}

// ---- hot header parts

std::vector<std::string> g_hot;

// Logs each call that a hot header part forwards. The methods are reached by their registered
// names only, so the spelling in HotModule() counts, including the lower-case "buy".
class HotGold : public rt::Instance {
public:
    bool escape = true;
    // Tells a live part from an empty handle, so the expected "Init" also proves that the part
    // passed itself along.
    void Init(engine::Handle<engine::Component> part) { g_hot.push_back(part ? "Init" : "Init none"); }
    void Show(rt::Ref<BF::PanelHeaderEntry> e) { g_hot.push_back("Show " + (e ? e->partName : "?")); }
    void Refresh(rt::Ref<BF::PanelHeaderEntry> e) { g_hot.push_back("Refresh " + (e ? e->partName : "?")); }
    void Hide() { g_hot.push_back("Hide"); }
    void OnEvent(const std::string& name) { g_hot.push_back("OnEvent " + name); }
    void buy() { g_hot.push_back("buy"); }
    bool OnEscapeKey() {
        g_hot.push_back("OnEscapeKey");
        return escape;
    }
};
// Has a single method, and that one throws. This covers a failing call and missing methods, such
// as OnEscapeKey, with one type.
class HotPlain : public rt::Instance {
public:
    void Show(rt::Ref<BF::PanelHeaderEntry>) { throw std::runtime_error("no coins"); }
};

// Builds and registers the hot types once per process; the static keeps a later call from adding
// the module to the registry again. A method not listed here does not exist for the hot code, even
// if the class declares it.
const rt::Module& HotModule() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("HeaderBarTests");
        rt::Class<HotGold>(m, "HotH.Gold")
            .Method("Init", &HotGold::Init)
            .Method("Show", &HotGold::Show)
            .Method("Refresh", &HotGold::Refresh)
            .Method("Hide", &HotGold::Hide)
            .Method("OnEvent", &HotGold::OnEvent)
            .Method("buy", &HotGold::buy)
            .Method("OnEscapeKey", &HotGold::OnEscapeKey);
        rt::Class<HotPlain>(m, "HotH.Plain").Method("Show", &HotPlain::Show);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

TEST_F(HeaderBars, HotPartsForwardEveryStepByName) {
    // Hot types are found by name, so they have to be announced before the first part with hot
    // data is built.
    zel::IL::Help::Init(HotModule().Types());
    g_hot.clear();
    // Builds a part after the bar has started, so it runs the part's own start-up itself. Type and
    // data are filled in first, then come OnAfterRestore() and Init(). A null `hotType` leaves the
    // part without any hot data.
    auto make = [&](const char* name, const char* hotType) {
        engine::SceneObject* go = engine::SceneObject::CreateUI(name);
        go->transform()->SetParent(header->transform(), false);
        auto* p = go->AddComponent<BF::UIHotHeadPart>();
        p->type = name;
        if (hotType) {
            p->customizeData = rt::New<zel::CustomizeData>();
            p->customizeData->typeName = hotType;
        }
        p->OnAfterRestore();
        p->Init(header.get());
        return p;
    };
    BF::UIHotHeadPart* gold = make("hotgold", "HotH.Gold");
    EXPECT_EQ(gold->PanelType, "HotH.Gold");
    ASSERT_NE(gold->OnEscapeKey_MethodInfo, nullptr);
    auto e = Entry("hotgold");
    // Outside state 2 the hot method is not asked.
    EXPECT_FALSE(gold->OnEscapeKey());
    gold->Show(*e);
    // The first Show() leads straight to state 2, as there is no animator set; the second finds
    // the part shown and is forwarded as "Refresh".
    gold->Show(*e);
    EXPECT_TRUE(gold->OnEscapeKey());
    gold->OnEvent("tap");
    // The whole text is taken as the method name here. A hot panel's OnFunction differs: it cuts
    // the text at the first bar and passes the rest as an argument.
    gold->OnFunction("buy");
    gold->OnFunction("buy|1");  // no splitting: a method of that name is missing
    // Release reaches the hot object as "Hide", the last call in the expected list.
    gold->Release();
    EXPECT_EQ(g_hot, (std::vector<std::string>{"Init", "Show hotgold", "Refresh hotgold", "OnEscapeKey",
                                               "OnEvent tap", "buy", "Hide"}));
    EXPECT_EQ(log.Errors("buy|1"), 1u);

    // Without "OnEscapeKey": false; a throwing Show is logged and the part shows.
    BF::UIHotHeadPart* plain = make("hotplain", "HotH.Plain");
    EXPECT_EQ(plain->OnEscapeKey_MethodInfo, nullptr);
    plain->Show(*e);
    EXPECT_EQ(plain->state, 2);
    EXPECT_FALSE(plain->OnEscapeKey());
    // Accepts either way of reporting the throw: an exception entry or an error that contains its
    // text.
    EXPECT_GE(log.Count(engine::LogType::Exception) + log.Errors("no coins"), 1u);

    // Without data nothing is forwarded and nothing is logged.
    const size_t errors = log.Errors();
    BF::UIHotHeadPart* none = make("hotnone", nullptr);
    none->Show(*e);
    none->OnFunction("buy");
    EXPECT_EQ(none->refType(), nullptr);
    EXPECT_EQ(log.Errors(), errors);
    // Destroyed: the hot data goes with it.
    engine::Handle<BF::UIHotHeadPart> held(gold);
    engine::Object::DestroyImmediate(gold->sceneObject());
    EXPECT_EQ(held.get(), nullptr);
}

}  // namespace
