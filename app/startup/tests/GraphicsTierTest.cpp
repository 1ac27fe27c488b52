/*
 * Checks what a change of App::activeTier brings about: anti-aliasing, the veto on bloom, the
 * switch to low shaders, the visibility of objects bound to a tier and the camera's format. The
 * valid tiers are 0 to 2, and the reset leaves tier 2 active, so a test sees its first change when
 * it picks a lower one. Settings, vetoes and the shader table are static, so the fixture resets
 * them both before and after each test. It also counts tier events and records each low-shader
 * switch.
 */
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "app/host/App.h"
#include "app/startup/graphics/GraphicsTier.h"
#include "app/startup/graphics/ShaderLevelReplace.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "runtime/Registry.h"

namespace {

using BF::App;
using BF::ShaderLevelReplace;

class GraphicsTierTest : public startuptest::StartupTest {
protected:
    GraphicsTierTest() {
        engine::RenderSettings::Reset();  // tier 2
        ShaderLevelReplace::Reset();
        BF::Bloom::DefaultOpen(true);
        BF::Bloom::enable().RemoveFalse(App::GraphicsKey);
        // The listeners are attached after the resets, so whatever those trigger is not counted.
        link_ = App::onTierChange.Add([this] { ++tierEvents; });
        lowChange_ = [this](bool v) { lowChanges.push_back(v); };
        ShaderLevelReplace::OnLowShaderChange = lowChange_;
    }
    ~GraphicsTierTest() override {
        // The callback captures this fixture, so it must be disconnected before the fixture is
        // gone.
        link_->disconnect();
        ShaderLevelReplace::OnLowShaderChange = nullptr;
        ShaderLevelReplace::Reset();
        BF::Bloom::enable().RemoveFalse(App::GraphicsKey);
        engine::RenderSettings::Reset();
    }
    // The body is empty because the tests only look at a shader's name and identity.
    static engine::Shader* MakeShader(const std::string& name) {
        return engine::Shader::FromSource("Shader \"" + name + "\" { }", name + ".shader");
    }

    int tierEvents = 0;
    std::vector<bool> lowChanges;

private:
    rt::Ref<BF::Ev::IEventLink> link_;
    std::function<void(bool)> lowChange_;
};

// The events column is a running total: it stays at 1 when tier 0 is set twice, and at 3 when 5 is
// refused. Only tier 0 turns on the bloom veto and low shading.
TEST_F(GraphicsTierTest, ATierChangeSwitchesEverythingOnce) {
    struct Step {
        int tier;
        int events;        // total so far
        int samples;
        bool graphicsVeto;
        bool low;
    } steps[] = {
        {0, 1, 0, true, true},
        {0, 1, 0, true, true},  // the same tier does nothing
        {1, 2, 4, false, false},
        {2, 3, 4, false, false},
        {5, 3, 4, false, false},  // not a tier: refused
    };
    for (auto& s : steps) {
        App::activeTier(s.tier);
        EXPECT_EQ(tierEvents, s.events) << s.tier;
        EXPECT_EQ(engine::RenderSettings::antiAliasing(), s.samples) << s.tier;
        EXPECT_EQ(BF::Bloom::enable().HasFalse(App::GraphicsKey), s.graphicsVeto) << s.tier;
        EXPECT_EQ(ShaderLevelReplace::IsLowShader(), s.low) << s.tier;
    }
    EXPECT_EQ(App::activeTier(), 2);
    // Three tier changes give only two switches, because going from 1 to 2 leaves low shading off.
    EXPECT_EQ(lowChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(log.Errors("App.activeTier: 5 is not a graphics tier"), 1u);

    // Settings changed meanwhile by other code stay when the tier is set again unchanged.
    engine::RenderSettings::antiAliasing(8);
    App::activeTier(2);
    EXPECT_EQ(engine::RenderSettings::antiAliasing(), 8);
    EXPECT_EQ(tierEvents, 3);
}

TEST_F(GraphicsTierTest, HotCodeSetsTheTierByName) {
    const rt::PropertyInfo* p = rt::Registry::Instance().FindType("BF.App")->GetProperty("activeTier");
    ASSERT_NE(p, nullptr);
    // The property is static, so an empty object stands in for the target, and the value is passed
    // boxed as int32_t.
    p->SetValue(rt::Object(), rt::Object(int32_t(0)));
    EXPECT_EQ(p->GetValue(rt::Object()).As<int32_t>(), 0);
    EXPECT_EQ(tierEvents, 1);
}

// The default switch and the tier each hold a veto of their own. Lifting one must not lift the
// other, so bloom returns only when both are gone.
TEST_F(GraphicsTierTest, BloomIsOnOnlyWithoutVetoes) {
    BF::Bloom::DefaultOpen(false);
    EXPECT_FALSE(engine::RenderSettings::bloomEnabled());
    BF::Bloom::DefaultOpen(true);
    EXPECT_TRUE(engine::RenderSettings::bloomEnabled());
    App::activeTier(0);
    EXPECT_FALSE(engine::RenderSettings::bloomEnabled());
    BF::Bloom::DefaultOpen(false);
    App::activeTier(1);
    EXPECT_FALSE(engine::RenderSettings::bloomEnabled());  // still vetoed by the default switch
    BF::Bloom::DefaultOpen(true);
    EXPECT_TRUE(engine::RenderSettings::bloomEnabled());
}

TEST_F(GraphicsTierTest, GraphicsTierLevelFollowsEachChange) {
    auto* go = engine::SceneObject::Create("Fx");
    auto* parent = engine::SceneObject::Create("Root");
    go->transform()->SetParent(parent->transform());
    auto* level = go->AddComponent<BF::GraphicsTierLevel>();
    level->minGraphicsTier = 1;
    // The minimum was set after the component had been added, so the check is called by hand to
    // apply it.
    level->OnGraphicsTier();
    EXPECT_TRUE(go->activeSelf());
    // The object is hidden and shown again twice. That works only if the inactive object still
    // hears of tier changes; otherwise it could not come back.
    for (auto [tier, shown] : std::initializer_list<std::pair<int, bool>>{{0, false}, {1, true}, {0, false}, {2, true}}) {
        App::activeTier(tier);
        EXPECT_EQ(go->activeSelf(), shown) << tier;
    }
    // Made while the tier is 0: hidden at once.
    App::activeTier(0);
    auto* late = engine::SceneObject::Create("Late");
    late->AddComponent<BF::GraphicsTierLevel>()->minGraphicsTier = 1;
    late->GetComponent<BF::GraphicsTierLevel>()->OnGraphicsTier();
    EXPECT_FALSE(late->activeSelf());
    engine::Object::DestroyImmediate(go);
    // The count is taken after the destruction but before the next event. If it is the same
    // afterwards, the link went with the object and not during the event.
    int before = App::onTierChange.Count();
    App::activeTier(1);  // the destroyed one was disconnected
    EXPECT_TRUE(late->activeSelf());
    EXPECT_EQ(App::onTierChange.Count(), before);
}

// HDR has a format of its own on tiers 2 and 1. Tier 0, a camera without HDR and a null camera all
// give 0.
TEST_F(GraphicsTierTest, CurrentFormatByTierAndHdr) {
    auto* cam = engine::SceneObject::Create("Cam")->AddComponent<engine::Camera>();
    struct Case {
        int tier;
        bool hdr;
        int format;
    } cases[] = {{2, true, 2}, {1, true, 22}, {0, true, 0}, {2, false, 0}, {1, false, 0}, {0, false, 0}};
    for (auto& c : cases) {
        App::activeTier(c.tier);
        cam->allowHDR = c.hdr;
        EXPECT_EQ(App::GetCurrentFormat(cam), c.format) << c.tier << c.hdr;
    }
    EXPECT_EQ(App::GetCurrentFormat(nullptr), 0);
}

TEST_F(GraphicsTierTest, AlterMaterialSingleAndList) {
    engine::Shader* toon = MakeShader("CharacterToon");
    engine::Shader* toonLow = MakeShader("CharacterToon_Low");
    engine::Shader* shadow = MakeShader("CharacterToonShadow");
    engine::Shader* other = MakeShader("Other");
    // CharacterToonShadow_Low is left out on purpose. Init then logs one error and skips that
    // pair, so only the CharacterToon pair is stored.
    std::map<std::string, engine::Shader*> byName{{"CharacterToon", toon}, {"CharacterToon_Low", toonLow},
                                                  {"CharacterToonShadow", shadow}};
    ShaderLevelReplace::Init([&](std::string_view n) {
        auto it = byName.find(std::string(n));
        return it == byName.end() ? nullptr : it->second;
    });
    EXPECT_EQ(log.Errors("ShaderLevelReplace: shader CharacterToonShadow_Low not found"), 1u);
    EXPECT_EQ(ShaderLevelReplace::ShaderToLow().size(), 1u);

    engine::Material* a = engine::Material::Create(toon, "a");
    engine::Material* b = engine::Material::Create(other, "b");
    ShaderLevelReplace::AlterMaterial(a);
    EXPECT_EQ(a->shader(), toon);  // low shading off: nothing
    App::activeTier(0);
    ShaderLevelReplace::AlterMaterial(a);
    EXPECT_EQ(a->shader(), toonLow);
    App::activeTier(1);
    ShaderLevelReplace::AlterMaterial(a);
    EXPECT_EQ(a->shader(), toonLow);  // the single form never switches back
    // The unrelated material and the null entry must be passed over without stopping the work on
    // the others.
    engine::Material* list[] = {a, b, nullptr};
    ShaderLevelReplace::AlterMaterial(list);
    EXPECT_EQ(a->shader(), toon);  // the list form does
    EXPECT_EQ(b->shader(), other);
    App::activeTier(0);
    ShaderLevelReplace::AlterMaterial(list);
    EXPECT_EQ(a->shader(), toonLow);

    // A second Init (a restart's new shader bundle) replaces the pair.
    engine::Shader* toon2 = MakeShader("CharacterToon");
    // The new shader has the same name but is another object. Material a is on toonLow at this
    // point, so switching back must lead to toon2, not to the toon it started with.
    byName["CharacterToon"] = toon2;
    ShaderLevelReplace::Init([&](std::string_view n) {
        auto it = byName.find(std::string(n));
        return it == byName.end() ? nullptr : it->second;
    });
    // The count stays at 1 because the old pair is dropped, not kept beside the new one.
    EXPECT_EQ(ShaderLevelReplace::ShaderToLow().size(), 1u);
    App::activeTier(1);
    ShaderLevelReplace::AlterMaterial(list);
    EXPECT_EQ(a->shader(), toon2);
}

}  // namespace
