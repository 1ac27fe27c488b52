// The update driver's slot list with fake items, and its two modes on
// stepped player frames.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "anim/UpdateFactory.h"
#include "engine/objects/SceneObject.h"

namespace {

std::vector<std::string> g_steps;

struct Item final : zel::Animator::IUpdate {
    std::string name;
    std::function<void()> action;
    explicit Item(std::string n = {}) : name(std::move(n)) {}
    void UpdateNow(float) override {
        g_steps.push_back(name);
        if (action) action();
    }
};

using F = zel::Animator::IUpdateFactory<Item>;

// An enabled component registers, a disabled one leaves.
class Registered final : public engine::Behaviour, public zel::Animator::IUpdate {
public:
    void UpdateNow(float dt) override { g_steps.push_back("set " + std::to_string(dt)); }

protected:
    void OnEnable() override { zel::Animator::IUpdateFactory<Registered>::AddUpdate(this); }
    void OnDisable() override { zel::Animator::IUpdateFactory<Registered>::Remove(this); }
};
using R = zel::Animator::IUpdateFactory<Registered>;

class UpdateFactory : public enginetest::EngineTest {
public:
    UpdateFactory() {
        Reset();
        F::isAutoUpdate = false;  // the slot tests need no driver object
    }
    ~UpdateFactory() override { Reset(); }
    static void Reset() {
        F::DestroyAll();
        R::DestroyAll();
        F::isAutoUpdate = true;
        R::isAutoUpdate = true;
        g_steps.clear();
    }
    std::string Walk() {
        g_steps.clear();
        F::UpdateNow(0.1f);
        std::string s;
        for (auto& n : g_steps) s += n;
        return s;
    }
    testsupport::LogCapture log;
};

TEST_F(UpdateFactory, SlotRules) {
    struct Case {
        const char* name;
        std::function<std::string(UpdateFactory&, std::vector<Item>&)> run;
        std::string expected;
    };
    const Case cases[] = {
        {"a new item takes the emptied slot",
         [](UpdateFactory& t, std::vector<Item>& it) {
             F::AddUpdate(&it[0]), F::AddUpdate(&it[1]), F::AddUpdate(&it[2]);
             F::Remove(&it[1]);
             F::AddUpdate(&it[3]);
             return t.Walk();
         },
         "ADC"},
        {"last emptied, first filled",
         [](UpdateFactory& t, std::vector<Item>& it) {
             for (int i = 0; i < 4; ++i) F::AddUpdate(&it[i]);
             F::Remove(&it[0]), F::Remove(&it[2]);
             F::AddUpdate(&it[4]);  // into C's slot
             return t.Walk();
         },
         "BED"},
        {"Remove returns the count left; an unknown item changes nothing",
         [](UpdateFactory&, std::vector<Item>& it) {
             F::AddUpdate(&it[0]), F::AddUpdate(&it[1]);
             const int a = F::Remove(&it[0]);
             const int b = F::Remove(&it[4]);
             const int c = F::Remove(nullptr);
             F::AddUpdate(nullptr);  // takes no slot and no count
             return std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(F::currentCount) +
                    std::to_string(F::IUpdates.size());
         },
         "11112"},
        {"an item added twice is stepped twice",
         [](UpdateFactory& t, std::vector<Item>& it) {
             F::AddUpdate(&it[0]), F::AddUpdate(&it[0]);
             std::string s = t.Walk();
             F::Remove(&it[0]);
             return s + "," + t.Walk();
         },
         "AA,A"},
        {"during the walk: removed ahead skipped, added ahead stepped, added behind or appended next time",
         [](UpdateFactory& t, std::vector<Item>& it) {
             for (int i = 0; i < 4; ++i) F::AddUpdate(&it[i]);  // A B C D in slots 0..3
             F::Remove(&it[0]);
             F::Remove(&it[3]);  // free slots 0, 3
             it[1].action = [&] {
                 F::Remove(&it[2]);     // C (slot 2, ahead): skipped
                 F::AddUpdate(&it[4]);  // E into slot 2, ahead: stepped now
                 F::AddUpdate(&it[5]);  // F into slot 3, ahead: stepped now
                 F::AddUpdate(&it[6]);  // G into slot 0, behind: next walk
                 F::AddUpdate(&it[7]);  // H appended: next walk
                 it[1].action = nullptr;
             };
             std::string s = t.Walk();
             return s + "," + t.Walk();
         },
         "BEF,GBEFH"},
        {"what an item throws is logged and the walk goes on",
         [](UpdateFactory& t, std::vector<Item>& it) {
             it[0].action = [] { throw std::runtime_error("item broke"); };
             F::AddUpdate(&it[0]), F::AddUpdate(&it[1]);
             std::string s = t.Walk();
             return s + (t.log.Contains("item broke") ? " logged" : "");
         },
         "AB logged"},
        {"an item that empties the driver ends the walk",
         [](UpdateFactory& t, std::vector<Item>& it) {
             it[0].action = [] { F::DestroyAll(); };
             F::AddUpdate(&it[0]), F::AddUpdate(&it[1]), F::AddUpdate(&it[2]);
             std::string s = t.Walk();
             return s + std::to_string(F::currentCount) + std::to_string(F::IUpdates.size());
         },
         "A00"},
    };
    for (const Case& c : cases) {
        Reset();
        F::isAutoUpdate = false;
        log.Clear();
        std::vector<Item> items;
        for (char n = 'A'; n <= 'H'; ++n) items.emplace_back(std::string(1, n));
        EXPECT_EQ(c.run(*this, items), c.expected) << c.name;
    }
}

TEST_F(UpdateFactory, CompactionStartsAtFiftyEmptySlots) {
    std::vector<Item> items(60);
    for (auto& i : items) F::AddUpdate(&i);
    for (int i = 0; i < 49; ++i) F::Remove(&items[static_cast<size_t>(i)]);
    F::UpdateNow(0.1f);
    EXPECT_EQ(F::IUpdates.size(), 60u);
    EXPECT_EQ(F::Emptys.size(), 49u);
    F::Remove(&items[49]);
    F::UpdateNow(0.1f);
    EXPECT_EQ(F::IUpdates.size(), 10u);
    EXPECT_TRUE(F::Emptys.empty());
    EXPECT_EQ(F::IUpdates.front(), &items[50]);  // order kept
    EXPECT_EQ(F::IUpdates.back(), &items[59]);
    EXPECT_EQ(F::currentCount, 10);
}

// A step started from inside an item's step leaves the slots where they are,
// so the outer walk neither skips nor repeats an item; it compacts after.
TEST_F(UpdateFactory, AWalkStartedByAnItemDoesNotCompactUnderTheOuterOne) {
    std::vector<Item> items;
    for (int i = 0; i < 60; ++i) items.emplace_back(std::to_string(i) + " ");
    for (auto& i : items) F::AddUpdate(&i);
    for (int i = 0; i < 50; ++i) F::Remove(&items[static_cast<size_t>(i)]);
    items[50].action = [&] {
        items[50].action = nullptr;
        F::UpdateNow(0.1f);
    };
    g_steps.clear();
    F::UpdateNow(0.1f);
    std::vector<std::string> expected;
    for (int i = 50; i < 60; ++i) expected.push_back(std::to_string(i) + " ");  // outer 50, then inner 50..59
    for (int i = 51; i < 60; ++i) expected.push_back(std::to_string(i) + " ");  // the outer walk goes on
    expected.insert(expected.begin(), "50 ");
    EXPECT_EQ(g_steps, expected);
    EXPECT_EQ(F::IUpdates.size(), 10u);  // compacted once, after the outer walk
    EXPECT_TRUE(F::Emptys.empty());
}

TEST_F(UpdateFactory, AutomaticModeMakesAndRemakesItsObject) {
    engine::SceneObject* go = engine::SceneObject::Create("Set");
    go->AddComponent<Registered>();
    ASSERT_TRUE(R::Updates);
    EXPECT_EQ(R::Updates->name(), "IUpdateFactory.LateUpdate");
    Frame(0.25);
    EXPECT_EQ(g_steps, std::vector<std::string>{"set " + std::to_string(0.25f)});

    engine::Object::DestroyImmediate(R::Updates.get());
    engine::SceneObject::Create("Other")->AddComponent<Registered>();
    EXPECT_TRUE(R::Updates);  // made again

    // Manual mode: no object, none made by registrations, only explicit steps.
    R::SetManualUpdate();
    Frame(0.1);  // the object goes at the end of this frame, without stepping
    EXPECT_FALSE(R::Updates);
    engine::SceneObject::Create("Third")->AddComponent<Registered>();
    EXPECT_FALSE(R::Updates);
    g_steps.clear();
    Frame(0.1);
    EXPECT_TRUE(g_steps.empty());
    R::UpdateNow(0.5f);
    EXPECT_EQ(g_steps.size(), 3u);
    EXPECT_EQ(engine::SceneObject::Find("IUpdateFactory.LateUpdate"), nullptr);
}

TEST_F(UpdateFactory, ADestroyedItemThatWasNotRemovedIsDropped) {
    R::isAutoUpdate = false;
    engine::SceneObject* go = engine::SceneObject::Create("Set");
    Registered* set = go->AddComponent<Registered>();
    R::AddUpdate(set);  // a second registration that no disable undoes
    engine::Object::DestroyImmediate(go);
    EXPECT_EQ(R::currentCount, 1);
    g_steps.clear();
    R::UpdateNow(0.1f);
    EXPECT_TRUE(g_steps.empty());
    EXPECT_EQ(R::currentCount, 0);
}

// Steps log their name; one may destroy another object on its step.
class Destroyer final : public engine::Behaviour, public zel::Animator::IUpdate {
public:
    std::string label;
    engine::SceneObject* victim = nullptr;
    void UpdateNow(float) override {
        g_steps.push_back(label);
        if (victim) engine::Object::DestroyImmediate(std::exchange(victim, nullptr));
    }
};
using D = zel::Animator::IUpdateFactory<Destroyer>;

// Items are looked up only after a destruction since the last walk that found
// them all: an object destroyed between frames or by an earlier item of the
// same walk, without leaving the list, is dropped, never stepped.
TEST_F(UpdateFactory, DestroyedItemsAreDroppedAfterWalksThatFoundAllLive) {
    D::DestroyAll();
    D::isAutoUpdate = false;
    auto make = [](const char* label) {
        engine::SceneObject* go = engine::SceneObject::Create(label);
        auto* d = go->AddComponent<Destroyer>();
        d->label = label;
        D::AddUpdate(d);  // a registration no removal undoes
        D::AddUpdate(d);
        return d;
    };
    Destroyer* a = make("a");
    Destroyer* b = make("b");
    Destroyer* c = make("c");
    auto walk = [] {
        g_steps.clear();
        D::UpdateNow(0.1f);
        std::string s;
        for (auto& n : g_steps) s += n;
        return s;
    };
    EXPECT_EQ(walk(), "aabbcc");
    EXPECT_EQ(walk(), "aabbcc");  // nothing destroyed: no lookups
    // Between frames.
    engine::Object::DestroyImmediate(c->sceneObject());
    EXPECT_EQ(walk(), "aabb");
    EXPECT_EQ(D::currentCount, 4);
    EXPECT_EQ(walk(), "aabb");
    // By an earlier item of the same walk.
    a->victim = b->sceneObject();
    EXPECT_EQ(walk(), "aa");
    EXPECT_EQ(D::currentCount, 2);
    EXPECT_EQ(walk(), "aa");
    engine::Object::DestroyImmediate(a->sceneObject());
    EXPECT_EQ(walk(), "");
    EXPECT_EQ(D::currentCount, 0);
    D::DestroyAll();
    D::isAutoUpdate = true;
}

}  // namespace
