// Hot panels: the panel's operations forwarded to the hot object by name,
// with the fallbacks for missing methods, entry points from the asset, and
// the hot object's end with the panel.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PanelTestPanels.h"
#include "app/host/ILHelp.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"
#include "ui/panels/UIHotPanel.h"

namespace {

using State = BF::UIPanelBase::State;
using engine::Handle;

// Calls received by the hot objects, in order. SetUp empties it, so each test starts from an empty
// list.
std::vector<std::string> g_hot;

// Makes an argument readable in the log: "null" for an empty object, the text for a string, and
// "?" for any other type.
std::string Text(const rt::Object& o) { return o.IsNull() ? "null" : o.Is<std::string>() ? o.As<std::string>() : "?"; }

// A hot panel with every forwarded method; its answers come from fields.
class Shop : public rt::Instance {
public:
    bool canHide = true;
    bool escape = false;
    bool throwInShow = false;
    // Static because the panel asks for the cameras during its Init, before a test can get hold of
    // the hot object.
    static inline Handle<engine::Camera> s_extra;
    // Filled through the csObj property. The test has no call of its own for this, so the panel
    // side has to set it.
    Handle<engine::Component> host;

    Handle<engine::Component> csObj() const { return host; }
    void csObj(Handle<engine::Component> h) { host = h; }
    // "Init self" requires csObj to be set before Init runs, and to the same panel that is passed
    // in.
    void Init(Handle<engine::Component> panel) { g_hot.push_back(panel.get() == host.get() ? "Init self" : "Init other"); }
    void Show(rt::Object args) {
        // Throws before logging, so a failed Show leaves no entry in g_hot.
        if (throwInShow) throw std::runtime_error("shop closed");
        g_hot.push_back("Show " + Text(args));
    }
    void Refresh(rt::Object arg) { g_hot.push_back("Refresh " + Text(arg)); }
    void Hide() { g_hot.push_back("Hide"); }
    bool isCanHidePanel() { return canHide; }
    bool OnEscapeKey() {
        g_hot.push_back("OnEscapeKey");
        return escape;
    }
    rt::ListOf<Handle<engine::Camera>> GetOtherCamera() {
        auto list = rt::ListOf<Handle<engine::Camera>>::New();
        // An unset camera is left out, so the list is empty rather than holding an empty handle.
        if (s_extra) list.Add(s_extra);
        return list;
    }
    void OnEvent(const std::string& name) { g_hot.push_back("OnEvent " + name); }
    void buy(const std::string& what) { g_hot.push_back("buy " + what); }
    void ping() { g_hot.push_back("ping"); }
    void Destroy() { g_hot.push_back("Destroy"); }
};
// No methods at all.
class Bare : public rt::Instance {};
// "GetOtherCamera" answers something that is not a list of cameras.
class Odd : public rt::Instance {
public:
    int32_t GetOtherCamera() { return 3; }
};

// Registers the hot types once per process. csObj is a property with a getter and a setter of the
// same C++ name, hence the Overload picks. Bare is registered with no method, which makes every
// forwarded name a miss.
const rt::Module& HotModule() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("HotPanelTests");
        rt::Class<Shop>(m, "HotP.Shop")
            .Field("canHide", &Shop::canHide)
            .Field("escape", &Shop::escape)
            .Field("throwInShow", &Shop::throwInShow)
            .Property("csObj", rt::Overload<>(&Shop::csObj), rt::Overload<Handle<engine::Component>>(&Shop::csObj))
            .Method("Init", &Shop::Init)
            .Method("Show", &Shop::Show)
            .Method("Refresh", &Shop::Refresh)
            .Method("Hide", &Shop::Hide)
            .Method("isCanHidePanel", &Shop::isCanHidePanel)
            .Method("OnEscapeKey", &Shop::OnEscapeKey)
            .Method("GetOtherCamera", &Shop::GetOtherCamera)
            .Method("OnEvent", &Shop::OnEvent)
            .Method("buy", &Shop::buy)
            .Method("ping", &Shop::ping)
            .Method("Destroy", &Shop::Destroy);
        rt::Class<Bare>(m, "HotP.Bare");
        rt::Class<Odd>(m, "HotP.Odd").Method("GetOtherCamera", &Odd::GetOtherCamera);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

class HotPanels : public paneltest::PanelTest {
protected:
    void SetUp() override {
        // The types have to be known before a panel is shown, because its hot object is created
        // from the type name in the data.
        zel::IL::Help::Init(HotModule().Types());
        g_hot.clear();
        ui.Start();
    }
    // A hot panel asset named `type` whose data names `hotType` (none: no data).
    void AddHot(const std::string& type, const char* hotType) {
        // The name is captured as a pointer, by value, so the setup may run after AddHot() has
        // returned. The text itself must live on; the tests pass string literals.
        ui.AddPanel<BF::UIHotPanel>(type, [hotType](engine::SceneObject&, BF::UIHotPanel& p) {
            if (!hotType) return;
            p.customizeData = rt::New<zel::CustomizeData>();
            p.customizeData->typeName = hotType;
        });
    }
    // Without `args` an empty object is passed, which the hot code logs as "null". Also used on an
    // open panel, where the manager refreshes it instead of showing it anew.
    BF::UIHotPanel* Show(const std::string& type, const char* args = nullptr) {
        ui.ui->ShowPanel(type, args ? rt::Object(std::string(args)) : rt::Object(), false);
        return ui.Panel<BF::UIHotPanel>(type);
    }
    // Gives null for a missing panel and for a panel without hot data. Tests that dereference the
    // result need a panel whose data names "HotP.Shop".
    static Shop* HotShop(BF::UIHotPanel* p) {
        rt::Ref<zel::RefType> h = p ? p->refType() : nullptr;
        return h ? h->Instance().As<rt::Ref<Shop>>().get() : nullptr;
    }
};

TEST_F(HotPanels, OperationsGoToTheHotObjectWithTheFallbacksForMissingMethods) {
    AddHot("UIShop", "HotP.Shop");
    BF::UIHotPanel* p = Show("UIShop", "gold");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_hot, (std::vector<std::string>{"Init self", "Show gold"}));
    // The panel is already open, so the new argument arrives as Refresh and Show is not called a
    // second time.
    Show("UIShop", "gems");
    EXPECT_EQ(g_hot.back(), "Refresh gems");

    // The hot object keeps the panel open.
    HotShop(p)->canHide = false;
    ui.ui->HidePanel("UIShop", false);
    EXPECT_EQ(p->state, State::Show);
    // Escape answered false by the hot code: unhandled, the panel stays.
    EXPECT_FALSE(p->OnEscapeKey());
    EXPECT_EQ(g_hot.back(), "OnEscapeKey");
    HotShop(p)->canHide = true;
    ui.ui->HidePanel("UIShop", false);
    EXPECT_EQ(p->state, State::Hide);
    EXPECT_EQ(g_hot.back(), "Hide");

    // A type without any of the methods: the bridge logs the missing "Init",
    // the panel can always hide, and Escape is taken while the panel stays.
    AddHot("UIBare", "HotP.Bare");
    BF::UIHotPanel* bare = Show("UIBare");
    ASSERT_NE(bare, nullptr);
    // Of the missing methods Init is the one reported; the others have a fallback on the panel's
    // side.
    EXPECT_EQ(log.Errors("method:Init not find!"), 1u);
    EXPECT_EQ(bare->state, State::Show);
    EXPECT_TRUE(bare->OnEscapeKey());
    EXPECT_EQ(bare->state, State::Show);
    // With no hot OnEscapeKey the panel's own flag decides: true takes the key without closing the
    // panel, false leaves it unhandled. For "UIShop" the hot answer was used instead.
    bare->useEscapeKey = false;
    EXPECT_FALSE(bare->OnEscapeKey());
    ui.ui->HidePanel("UIBare", false);
    EXPECT_EQ(bare->state, State::Hide);

    // No data: no hot object, and the forwarding does nothing.
    AddHot("UIEmpty", nullptr);
    // The missing "Init" above is already in the log, so only errors from here on are compared.
    const size_t errors = log.Errors();
    BF::UIHotPanel* empty = Show("UIEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->refType(), nullptr);
    EXPECT_TRUE(empty->OnEscapeKey());
    empty->OnFunction("ping");
    EXPECT_EQ(log.Errors(), errors);
}

// "buy|12|gold" calls buy with "12|gold": only the first bar separates, later ones stay in the
// argument. "ping" has no bar and is called without an argument.
TEST_F(HotPanels, EntryPointsSplitTheTextAtTheFirstBar) {
    AddHot("UIShop", "HotP.Shop");
    BF::UIHotPanel* p = Show("UIShop");
    // Drops the Init and Show calls from opening the panel.
    g_hot.clear();
    p->OnFunction("buy|12|gold");
    p->OnFunction("ping");
    p->OnEvent("tap");
    EXPECT_EQ(g_hot, (std::vector<std::string>{"buy 12|gold", "ping", "OnEvent tap"}));
    // The error names only "missing", so the split happens before the lookup.
    p->OnFunction("missing|1");
    EXPECT_EQ(log.Errors("method:missing not find!"), 1u);
}

TEST_F(HotPanels, HotCamerasJoinThePanelsAndOnlyAListCounts) {
    engine::SceneObject* cameraObject = engine::SceneObject::Create("Extra");
    engine::Camera* extra = cameraObject->AddComponent<engine::Camera>();
    // Starts well away from the panel's depth, so the move to 11 can be seen.
    extra->depth(-5.0f);
    // Has to be set before the panel is shown, because the cameras are recorded during Init.
    Shop::s_extra = extra;
    AddHot("UIShop", "HotP.Shop");
    BF::UIHotPanel* p = Show("UIShop");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetOtherCamera(), (std::vector<engine::Camera*>{extra}));
    // Recorded at Init below the panel's own camera, and moved with the panel.
    ASSERT_FALSE(p->cameraPanelDepth.defaultPanelDepth.empty());
    EXPECT_EQ(p->cameraPanelDepth.defaultPanelDepth.front().camera.get(), extra);
    // The extra camera ends up at the panel's own depth of 11, and the canvas at -11 x 100 =
    // -1100.
    EXPECT_EQ(p->depth(), 11);
    EXPECT_FLOAT_EQ(extra->depth(), 11.0f);
    // The pooled canvas stands -depth x 100 away.
    EXPECT_FLOAT_EQ(p->parentCanvas->transform()->localPosition().z, -1100.0f);

    AddHot("UIOdd", "HotP.Odd");
    BF::UIHotPanel* odd = Show("UIOdd");
    ASSERT_NE(odd, nullptr);
    // The method exists and runs but returns an int. The panel treats that as no cameras.
    EXPECT_TRUE(odd->GetOtherCamera().empty());
    // The static would outlive this test, so it is cleared before the camera object is destroyed.
    Shop::s_extra = nullptr;
    engine::Object::DestroyImmediate(cameraObject);
}

// The first Show succeeds and creates the hot object, which then gets the throwing flag. The panel
// is hidden in between so that opening it again calls Show and not Refresh. It must still reach
// state Show.
TEST_F(HotPanels, ThrowingHotMethodsAreLoggedAndThePanelGoesOn) {
    AddHot("UIShop", "HotP.Shop");
    BF::UIHotPanel* p = Show("UIShop");
    ui.ui->HidePanel("UIShop", false);
    HotShop(p)->throwInShow = true;
    Show("UIShop");
    EXPECT_EQ(p->state, State::Show);
    EXPECT_GE(log.Count(engine::LogType::Exception, "shop closed"), 1u);
}

TEST_F(HotPanels, DestroyingThePanelEndsTheHotObject) {
    AddHot("UIShop", "HotP.Shop");
    BF::UIHotPanel* p = Show("UIShop");
    ASSERT_NE(p, nullptr);
    // The handle tells whether the panel is gone; `p` must not be used once DestroyPanel() has
    // run.
    engine::Handle<BF::UIHotPanel> handle(p);
    g_hot.clear();
    EXPECT_TRUE(ui.ui->DestroyPanel("UIShop"));
    Frame();
    EXPECT_FALSE(handle);
    // The panel was still open, so the hot object first gets Hide and then Destroy, each once.
    EXPECT_EQ(g_hot, (std::vector<std::string>{"Hide", "Destroy"}));
    EXPECT_EQ(ui.ui->GetByType("UIShop"), nullptr);
}

}  // namespace
