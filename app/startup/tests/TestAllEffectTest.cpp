/*
 * Walks BF::TestAllEffect through 25 effect prefabs in groups of 10, 10 and 5. The fixture
 * replaces the component's two static hooks, one listing asset paths and one loading templates;
 * load callbacks queue up until Deliver runs them, so a test decides whether a template arrives
 * before or after its group is replaced.
 */
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "app/startup/graphics/TestAllEffect.h"

namespace {

class TestAllEffectTest : public startuptest::StartupTest {
protected:
    TestAllEffectTest() {
        // These 25 paths should be taken; the two added below differ in extension or in folder,
        // and the total of 25 shows that both are left out.
        for (int i = 0; i < 25; ++i) paths.push_back("Assets/Effect/fx" + std::to_string(i) + ".prefab");
        paths.push_back("Assets/Effect/readme.txt");
        paths.push_back("Assets/UI/panel.prefab");
        BF::TestAllEffect::forEachAssetPath = [this](const std::function<void(const std::string&)>& f) {
            for (auto& p : paths) f(p);
        };
        auto* source = engine::SceneObject::Create("Fx");
        tmpl = engine::Template::From(source);
        engine::Object::DestroyImmediate(source);
        // Templates arrive on the next frame.
        BF::TestAllEffect::loadTemplate = [this](const std::string& p, std::function<void(engine::Template*)> done) {
            requested.push_back(p);
            pending.push_back(std::move(done));
        };
    }
    // The hooks are static and capture this fixture, so they are cleared before it goes away.
    ~TestAllEffectTest() override {
        BF::TestAllEffect::forEachAssetPath = nullptr;
        BF::TestAllEffect::loadTemplate = nullptr;
    }
    void Deliver() {
        // The queue is moved out first because a callback may request further templates, which
        // would change the vector during the loop.
        auto now = std::move(pending);
        pending.clear();
        for (auto& d : now) d(tmpl);
    }

    std::vector<std::string> paths, requested;
    std::vector<std::function<void(engine::Template*)>> pending;
    engine::Template* tmpl = nullptr;
};

TEST_F(TestAllEffectTest, GroupsOfTenThenTheRest) {
    auto* go = engine::SceneObject::Create("Preview");
    auto* text = go->AddComponent<engine::Text>();
    auto* fx = go->AddComponent<BF::TestAllEffect>();
    fx->text = text;
    fx->OnBeginStart();
    // The number before the slash is the zero-based index of the group's last effect: 9 for the
    // first ten, 19 for the second.
    EXPECT_EQ(text->text, "9/25");
    EXPECT_EQ(requested.size(), 10u);
    Deliver();
    ASSERT_EQ(fx->loadGroup->objs.size(), 10u);
    EXPECT_TRUE(fx->loadGroup->isDone);
    // Index 3 at x = 1.5 fits a spacing of 0.5 per object.
    EXPECT_FLOAT_EQ(fx->loadGroup->objs[3]->transform()->localPosition().x, 1.5f);
    EXPECT_EQ(fx->loadGroup->objs[3]->transform()->parent(), go->transform());
    Frame();
    EXPECT_EQ(text->text, "9/25");
    fx->Next();
    Frame();
    EXPECT_EQ(text->text, "19/25");
    EXPECT_EQ(requested.size(), 20u);
    fx->Next();  // the second group's templates arrive after it was destroyed: ignored
    Deliver();
    EXPECT_TRUE(fx->loadGroup->objs.empty() || !fx->loadGroup->objs[0]);
    Frame();
    EXPECT_EQ(requested.size(), 25u);  // the last 5
    EXPECT_EQ(text->text, "19/25");
    fx->Next();
    Frame();
    EXPECT_EQ(text->text, "25 完成!");
    EXPECT_FALSE(fx->beginCoroutine);
}

}  // namespace
