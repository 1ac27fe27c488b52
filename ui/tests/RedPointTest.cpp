// Red points and module-open markers below a panel: begun at a show (inactive
// ones too), ended at the hide, the list refilled on every begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "app/host/ILHelp.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/widgets/RedAndModuleMono.h"

namespace {

using engine::SceneObject;

std::vector<std::string> g_calls;

// The hot side of a badge or marker: records its begins and ends by name.
class Badge : public rt::Instance {
public:
    std::string name;
    void Begin() { g_calls.push_back("Begin " + name); }
    void End() { g_calls.push_back("End " + name); }
};
class Silent : public rt::Instance {};

const rt::Module& HotModule() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("RedPointTests");
        rt::Class<Badge>(m, "RedT.Badge").Method("Begin", &Badge::Begin).Method("End", &Badge::End);
        rt::Class<Silent>(m, "RedT.Silent");
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

class RedPointTest : public enginetest::EngineTest {
protected:
    RedPointTest() {
        zel::IL::Help::Init(HotModule().Types());
        g_calls.clear();
        panelObject = SceneObject::CreateUI("Panel");
        panel = panelObject->AddComponent<BF::RedAndModuleMono>();
    }
    template <class T>
    T* Add(const std::string& name, SceneObject* parent, bool active = true) {
        SceneObject* go = SceneObject::CreateUI(name);
        go->transform()->SetParent(parent->transform(), false);
        go->SetActive(active);
        auto* host = go->AddComponent<T>();
        auto badge = rt::New<Badge>();
        badge->name = name;
        host->SetInstance(rt::Object(badge));
        return host;
    }
    SceneObject* panelObject = nullptr;
    BF::RedAndModuleMono* panel = nullptr;
    testsupport::LogCapture log;
};

TEST_F(RedPointTest, BadgesBelowThePanelBeginAtShowAndEndAtHide) {
    Add<BF::RedPointPrompt>("a", panelObject);
    auto* hidden = Add<BF::RedPointPrompt>("b", panelObject, false);  // an inactive child
    Add<BF::RedPointPrompt>("c", hidden->sceneObject());            // below it
    Add<BF::ModuleOpen>("m", panelObject);

    panel->BeginCheckRedPoint();
    panel->BeginCheckMoudleOpen();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Begin a", "Begin b", "Begin c", "Begin m"}));

    // Shown again without a hide: the list is refilled and begun once more.
    Add<BF::RedPointPrompt>("d", panelObject);
    g_calls.clear();
    panel->BeginCheckRedPoint();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Begin a", "Begin b", "Begin c", "Begin d"}));

    // A badge added after the begin is not ended; a destroyed one is passed over.
    Add<BF::RedPointPrompt>("late", panelObject);
    engine::Object::DestroyImmediate(hidden->sceneObject());
    g_calls.clear();
    panel->EndCheckRedPoint();
    panel->EndCheckMoudleOpen();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"End a", "End d", "End m"}));
    EXPECT_TRUE(panel->RedPointPrompts.empty());
    EXPECT_TRUE(panel->MoudleOpens.empty());

    // Ending twice ends nothing more.
    g_calls.clear();
    panel->EndCheckRedPoint();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(RedPointTest, HotInstanceWithoutBeginIsLoggedAndOthersGoOn) {
    SceneObject* go = SceneObject::CreateUI("quiet");
    go->transform()->SetParent(panelObject->transform(), false);
    go->AddComponent<BF::RedPointPrompt>()->SetInstance(rt::Object(rt::New<Silent>()));
    Add<BF::RedPointPrompt>("after", panelObject);
    panel->BeginCheckRedPoint();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Begin after"}));
    EXPECT_EQ(log.Errors("Begin"), 1u);
}

TEST_F(RedPointTest, PropertyBagIsMadeOnFirstUse) {
    panel->anyObj().SetValue("k", rt::Object(int32_t(7)));
    EXPECT_EQ(panel->anyObj().GetValue("k").As<int32_t>(), 7);
}

}  // namespace
