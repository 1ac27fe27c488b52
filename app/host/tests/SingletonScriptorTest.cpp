/*
 * Exercises a component-based singleton inside a real player loop that the tests step by hand. The
 * fixture builds a player over a manual clock, and each Frame advances that clock and steps the
 * player, so destruction and quitting have run before the next checks. Hopper counts its Init
 * calls in a counter that the fixture resets, which keeps the counts separate for each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/host/SingletonScriptor.h"
#include "engine/loop/Application.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"

namespace {

int g_inits = 0;

class Hopper : public BF::SingletonScriptor<Hopper> {
protected:
    void Init() override { ++g_inits; }
};

int CountNamed(const char* name) {
    int n = 0;
    for (auto* t : engine::FindObjectsOfType<engine::Transform>(true)) n += t->name() == name;
    return n;
}

class SingletonScriptorTest : public ::testing::Test {
protected:
    SingletonScriptorTest() : player(std::make_unique<engine::Player>(clock)) { g_inits = 0; }
    // The instance is static and outlives the fixture, so it is released here, after the player is
    // gone, to keep it out of the next test.
    ~SingletonScriptorTest() override {
        player.reset();
        Hopper::ReleaseInstance();
    }
    void Frame() {
        clock.Advance(0.1);
        player->Step();
    }
    // Members are initialised in declaration order, so the clock must stay above the player that
    // is built from it.
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
};

TEST_F(SingletonScriptorTest, CreateInstanceTwiceMakesOneObjectNamedAfterTheType) {
    Hopper::CreateInstance();
    Hopper::CreateInstance();
    ASSERT_NE(Hopper::Instance(), nullptr);
    EXPECT_TRUE(Hopper::isCreate());
    EXPECT_EQ(CountNamed("Hopper"), 1);
    EXPECT_EQ(g_inits, 1);
    EXPECT_TRUE(Hopper::Instance()->sceneObject()->dontDestroyOnLoad());
}

TEST_F(SingletonScriptorTest, ASecondComponentIsNotTheInstanceButItsDestructionClearsIt) {
    Hopper::CreateInstance();
    Hopper* first = Hopper::Instance();
    auto* second = engine::SceneObject::Create("placed")->AddComponent<Hopper>();
    EXPECT_EQ(Hopper::Instance(), first);
    EXPECT_EQ(g_inits, 1);  // no Init for the second

    engine::Object::Destroy(second);
    Frame();
    EXPECT_EQ(Hopper::Instance(), nullptr);
    EXPECT_FALSE(Hopper::isCreate());

    Hopper::CreateInstance();  // a new object, the first one still exists
    EXPECT_NE(Hopper::Instance(), first);
    // The object made first and the new one share the type's name; "placed" is not counted. Init
    // ran for these two only, hence 2 below.
    EXPECT_EQ(CountNamed("Hopper"), 2);
    EXPECT_EQ(g_inits, 2);
}

TEST_F(SingletonScriptorTest, ReleaseDestroysTheObjectAndQuitClears) {
    Hopper::CreateInstance();
    // Taken before the release, because Instance() gives null afterwards and the object could no
    // longer be reached to check that it went.
    engine::Handle<engine::SceneObject> go(Hopper::Instance()->sceneObject());
    Hopper::ReleaseInstance();
    EXPECT_EQ(Hopper::Instance(), nullptr);
    EXPECT_FALSE(Hopper::isCreate());
    Frame();
    EXPECT_FALSE(go);

    Hopper::CreateInstance();
    engine::Application::Quit();
    Frame();
    EXPECT_EQ(Hopper::Instance(), nullptr);
    EXPECT_FALSE(Hopper::isCreate());
}

}  // namespace
